// CTextFileRead: reads a text file line by line, whatever its encoding, as UTF-8.
//
// The encoding comes from the byte-order mark: FF FE UTF-16LE, FE FF UTF-16BE, EF BB BF UTF-8;
// anything else (EF BB followed by another byte included) is 8-bit text in the ANSI code page,
// read from the file's first byte. Lines end at CR, LF or CR LF.
//
// UTF-8 is decoded the way the lists' writers expect: sequences of one to three bytes, the bits
// of the following bytes taken without checking them; a lead byte of a longer sequence, a stray
// continuation byte or a sequence cut off by the end of the file gives U+FFFD.
//
// Threads: one object, one thread.
#pragma once

#include <cstdio>
#include <filesystem>
#include <string>

#include "clientcommon/text_file_base.h"

namespace TEXT_FILE_ENCODER {

class CTextFileRead : public CTextFileBase {
public:
    // Opens `path` for reading and detects its encoding. A file that cannot be opened reads as
    // empty (IsOpen() false, ReadLine false at once).
    explicit CTextFileRead(const std::filesystem::path& path);
    ~CTextFileRead() override;
    CTextFileRead(const CTextFileRead&) = delete;
    CTextFileRead& operator=(const CTextFileRead&) = delete;

    bool IsOpen() const { return m_file != nullptr; }

    // The next line without its terminator, as UTF-8. False at the end of the file (`text` is
    // then empty). A last line without terminator is still a line.
    bool ReadLine(std::string& text);

    // Every line joined with nothing between them (the form the XML readers take: line breaks
    // inside element texts are dropped). False when the file cannot be opened or its text
    // grows beyond `maxBytes` (a list or manifest is never that large; `out` is then empty).
    static bool ReadDocument(const std::filesystem::path& path, std::string& out, size_t maxBytes = kMaxDocumentBytes);

    static constexpr size_t kMaxDocumentBytes = 64u << 20;

    void Close();

private:
    bool nextByte(uint8_t& b);
    bool nextUnit(char16_t& unit);
    bool nextCharacter(char32_t& c);

    std::FILE* m_file = nullptr;
    bool m_lastWasCr = false;  // a LF right after a CR belongs to the same line end
};

}  // namespace TEXT_FILE_ENCODER
