// The archive form of the settings, change-log and state files: length-prefixed strings and
// 32-bit little-endian integers, back to back, with no header.
//
// A string is written as the mark FF FE FF (UTF-16 follows), its length in UTF-16 code units
// (one byte below 255; else FF and a 16-bit length below 0xFFFE; else FF, FF FF and a 32-bit
// length), then the UTF-16LE code units without terminator. A reader also takes a length
// without the mark; the characters are then single bytes of the ANSI code page (UTF-8 here).
//
// Reading past the end throws ArchiveEof, which never leaves the component that reads: its
// loader catches it and stops there, keeping what it read before.
#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace zel {

class ArchiveEof : public std::runtime_error {
public:
    ArchiveEof() : std::runtime_error("archive end of file") {}
};

// Appends to a byte buffer owned by the caller, which must outlive the writer.
class ArchiveWriter {
public:
    explicit ArchiveWriter(std::string& bytes) : m_bytes(bytes) {}
    // `text` is UTF-8; written as UTF-16LE with the mark.
    void writeString(std::string_view text);
    void writeUInt32(uint32_t value);
    void writeInt32(int32_t value) { writeUInt32(static_cast<uint32_t>(value)); }

private:
    std::string& m_bytes;
};

// Reads from bytes owned by the caller, which must outlive the reader.
class ArchiveReader {
public:
    explicit ArchiveReader(std::string_view bytes) : m_bytes(bytes) {}
    // Returns UTF-8. Throws ArchiveEof when the string (or its length) runs past the end; a
    // declared length larger than the bytes left is the same error, never an allocation.
    std::string readString();
    // Steps over a string as readString would read it, without decoding it (same failures).
    void skipString();
    uint32_t readUInt32();
    int32_t readInt32() { return static_cast<int32_t>(readUInt32()); }

    bool atEnd() const { return m_pos >= m_bytes.size(); }
    size_t position() const { return m_pos; }

private:
    uint8_t byte();
    uint16_t u16();
    // The raw bytes of the next string (UTF-16LE when `wide`), `length` in characters.
    std::string_view stringBytes(bool& wide, uint64_t& length);
    std::string_view m_bytes;
    size_t m_pos = 0;
};

}  // namespace zel
