/*
 * Reads and writes a length-prefixed string format and 32-bit little-endian integers over a byte
 * buffer. ArchiveWriter emits every string as UTF-16 behind the three-byte wide mark, and
 * ArchiveReader parses that prefix, narrow or wide, in stringBytes, which skipString and
 * readString share. Each reader method throws ArchiveEof when bytes run short, and a failed length
 * check also moves the position to the end so any later read fails as well.
 */
#include "include/archive.h"

#include "platform/win/text_codec.h"

namespace zel {

void ArchiveWriter::writeString(std::string_view text) {
    const std::u16string units = platform::Utf8ToUtf16(text);
    const size_t n = units.size();
    m_bytes += "\xFF\xFE\xFF";
    // Lengths 0xFFFE and 0xFFFF cannot use the 16-bit form, since the reader takes them as the
    // wide mark and the 32-bit escape: 3 units give FF FE FF 03, 300 units give FF FE FF FF 2C 01.
    if (n < 0xFF) {
        m_bytes.push_back(static_cast<char>(n));
    } else if (n < 0xFFFE) {
        m_bytes.push_back('\xFF');
        m_bytes.push_back(static_cast<char>(n & 0xFF));
        m_bytes.push_back(static_cast<char>(n >> 8));
    } else {
        m_bytes += "\xFF\xFF\xFF";
        writeUInt32(static_cast<uint32_t>(n));
    }
    for (char16_t u : units) {
        m_bytes.push_back(static_cast<char>(u & 0xFF));
        m_bytes.push_back(static_cast<char>(u >> 8));
    }
}

void ArchiveWriter::writeUInt32(uint32_t value) {
    for (int i = 0; i < 4; ++i) {
        m_bytes.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
    }
}

uint8_t ArchiveReader::byte() {
    if (m_pos >= m_bytes.size()) {
        throw ArchiveEof();
    }
    return static_cast<uint8_t>(m_bytes[m_pos++]);
}

uint16_t ArchiveReader::u16() {
    // lo is read on its own line because the order in which the two operands of | are evaluated is
    // unspecified, and the low byte must come first.
    const uint16_t lo = byte();
    return static_cast<uint16_t>(lo | (byte() << 8));
}

uint32_t ArchiveReader::readUInt32() {
    if (m_bytes.size() - m_pos < 4) {
        m_pos = m_bytes.size();
        throw ArchiveEof();
    }
    const auto* p = reinterpret_cast<const uint8_t*>(m_bytes.data() + m_pos);
    m_pos += 4;
    return uint32_t{p[0]} | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16) | (uint32_t{p[3]} << 24);
}

std::string_view ArchiveReader::stringBytes(bool& wide, uint64_t& length) {
    // The length prefix: a byte, or FF + 16 bits, or FF FFFF + 32 bits; FF FEFF in the 16-bit
    // place is the UTF-16 mark, after which the length prefix follows again.
    wide = false;
    length = 0;
    for (int marks = 0;; ++marks) {
        const uint8_t b = byte();
        if (b < 0xFF) {
            length = b;
            break;
        }
        const uint16_t w = u16();
        if (w == 0xFFFE) {
            if (marks > 0) {
                throw ArchiveEof();  // a second mark is no string this format knows
            }
            wide = true;
            continue;
        }
        length = w < 0xFFFF ? w : readUInt32();
        break;
    }
    const size_t left = m_bytes.size() - m_pos;
    // length is at most 0xFFFFFFFF from any of the three prefix forms, so doubling it in 64 bits
    // cannot overflow.
    const uint64_t bytes = wide ? length * 2 : length;
    if (bytes > left) {
        m_pos = m_bytes.size();
        throw ArchiveEof();
    }
    const std::string_view raw = m_bytes.substr(m_pos, static_cast<size_t>(bytes));
    m_pos += static_cast<size_t>(bytes);
    return raw;
}

void ArchiveReader::skipString() {
    bool wide = false;
    uint64_t length = 0;
    (void)stringBytes(wide, length);
}

std::string ArchiveReader::readString() {
    bool wide = false;
    uint64_t length = 0;
    const std::string_view raw = stringBytes(wide, length);
    if (!wide) {
        return platform::AnsiToUtf8(raw);
    }
    // Identifiers and change keys are ASCII: copy those straight, convert anything else whole.
    const auto* p = reinterpret_cast<const uint8_t*>(raw.data());
    // stringBytes has checked that raw holds 2 * length bytes; the first unit with a nonzero high
    // byte or a low byte of 0x80 and up restarts the conversion from unit 0 through Utf16ToUtf8.
    std::string ascii(static_cast<size_t>(length), '\0');
    for (size_t i = 0; i < ascii.size(); ++i) {
        if (p[2 * i + 1] != 0 || p[2 * i] >= 0x80) {
            std::u16string units(static_cast<size_t>(length), u'\0');
            for (size_t k = 0; k < units.size(); ++k) {
                units[k] = static_cast<char16_t>(p[2 * k] | (p[2 * k + 1] << 8));
            }
            return platform::Utf16ToUtf8(units);
        }
        ascii[i] = static_cast<char>(p[2 * i]);
    }
    return ascii;
}

}  // namespace zel
