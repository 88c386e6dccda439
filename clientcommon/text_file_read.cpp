/*
 * Reads a text file line by line as UTF-8, decoding it by the byte-order mark that the constructor
 * looks for: FF FE gives UTF-16 little-endian, FE FF gives big-endian, EF BB BF gives UTF-8, and
 * anything else is 8-bit text in a code page, read from the first byte. All bytes pass through one
 * buffer that nextByte refills. nextUnit pairs bytes into UTF-16 units and nextCharacter decodes
 * UTF-8. ReadLine builds one line from these, and ReadDocument joins every line under a byte cap.
 * m_lastWasCr lives across ReadLine calls, so a CR LF split between two calls still counts as one
 * break.
 */
#include "clientcommon/text_file_read.h"

#include "platform/win/text_codec.h"

namespace TEXT_FILE_ENCODER {

namespace {
constexpr char16_t kReplacement = 0xFFFD;
constexpr char32_t kEndOfFile = 0xFFFFFFFF;
}  // namespace

CTextFileRead::CTextFileRead(const std::filesystem::path& path) {
    m_file = std::fopen(path.c_str(), "rb");
    if (m_file == nullptr) {
        m_endOfFile = true;
        return;
    }
    uint8_t first = 0;
    uint8_t second = 0;
    // Short-circuit: when the first byte is missing, the second read is skipped and haveTwo is
    // false.
    const bool haveTwo = nextByte(first) && nextByte(second);
    if (haveTwo && first == 0xFF && second == 0xFE) {
        m_encoding = UNI16_LE;
        return;
    }
    if (haveTwo && first == 0xFE && second == 0xFF) {
        m_encoding = UNI16_BE;
        return;
    }
    uint8_t third = 0;
    // Reaches the third byte only after EF BB, so a file that merely starts like the UTF-8 mark
    // has three bytes consumed, and the rewind below covers that.
    if (haveTwo && first == 0xEF && second == 0xBB && nextByte(third) && third == 0xBF) {
        m_encoding = UTF_8;
        return;
    }
    // No mark: 8-bit text from the first byte on.
    m_encoding = ASCII;
    // Rewinding is needed because up to three bytes were consumed. m_endOfFile is reset because
    // probing a short file sets it: for a one-byte file "A" the second read hits the end, and
    // without the reset ReadLine would never return "A".
    std::rewind(m_file);
    m_bufferFill = 0;
    m_bufferPos = 0;
    m_endOfFile = false;
}

CTextFileRead::~CTextFileRead() {
    Close();
}

void CTextFileRead::Close() {
    if (m_file != nullptr) {
        std::fclose(m_file);
        m_file = nullptr;
    }
    // Marks the end too, so IsEof is true after closing and nextByte stops reading.
    m_endOfFile = true;
}

bool CTextFileRead::nextByte(uint8_t& b) {
    // Refills only when the buffer is used up; once a read has returned 0 bytes, or after Close,
    // no further read of the file is tried.
    if (m_bufferPos >= m_bufferFill) {
        if (m_file == nullptr || m_endOfFile) {
            return false;
        }
        m_bufferFill = std::fread(m_buffer, 1, kBufferSize, m_file);
        m_bufferPos = 0;
        if (m_bufferFill == 0) {
            m_endOfFile = true;
            return false;
        }
    }
    b = m_buffer[m_bufferPos++];
    return true;
}

bool CTextFileRead::nextUnit(char16_t& unit) {
    uint8_t a = 0;
    uint8_t b = 0;
    if (!nextByte(a)) {
        return false;
    }
    if (!nextByte(b)) {
        unit = kReplacement;  // an odd byte at the end
        return true;
    }
    // Bytes 41 00 give 0x0041 little-endian and 0x4100 big-endian.
    unit = m_encoding == UNI16_LE ? static_cast<char16_t>(a | (b << 8)) : static_cast<char16_t>((a << 8) | b);
    return true;
}

// One character of a UTF-8 file; kEndOfFile at the end.
bool CTextFileRead::nextCharacter(char32_t& c) {
    uint8_t lead = 0;
    if (!nextByte(lead)) {
        c = kEndOfFile;
        return false;
    }
    int more = 0;
    char32_t value = 0;
    if (lead < 0x80) {
        c = lead;
        return true;
    } else if (lead >= 0xC0 && lead < 0xE0) {
        more = 1;
        value = lead & 0x1F;
    } else if (lead >= 0xE0 && lead < 0xF0) {
        more = 2;
        value = lead & 0x0F;
    } else if (lead >= 0xF0 && lead < 0xF8) {
        // Four-byte sequences (characters beyond U+FFFF) are decoded too, so that every
        // character the writer puts into a list comes back when the list is read.
        more = 3;
        value = lead & 0x07;
    } else {
        c = kReplacement;  // stray continuation byte or a lead byte of an impossible length
        return true;
    }
    // Each following byte adds its low six bits: E2 82 AC gives 0x2, then 0x82, then (0x82 << 6) |
    // 0x2C = 0x20AC.
    for (int i = 0; i < more; ++i) {
        uint8_t next = 0;
        if (!nextByte(next)) {
            c = kReplacement;  // cut off by the end of the file
            return true;
        }
        value = (value << 6) | (next & 0x3F);
    }
    c = value;
    return true;
}

bool CTextFileRead::ReadLine(std::string& text) {
    text.clear();
    if (m_file == nullptr) {
        return false;
    }
    bool any = false;
    if (m_encoding == ASCII) {
        std::string bytes;
        uint8_t b = 0;
        while (nextByte(b)) {
            // A CR ended the previous line, possibly in an earlier call, so the LF right after it
            // belongs to that break.
            if (b == '\n' && m_lastWasCr) {
                m_lastWasCr = false;
                continue;
            }
            m_lastWasCr = false;
            any = true;
            if (b == '\r' || b == '\n') {
                m_lastWasCr = b == '\r';
                break;
            }
            bytes.push_back(static_cast<char>(b));
        }
        // any tells an empty line apart from the end of the file: "a\r\n\r\nb" gives "a", then "",
        // then "b", then false.
        if (!any) {
            return false;
        }
        // Falls back to the ANSI code page when no code page is set or the conversion fails.
        if (m_codePage == 0 || !platform::CodePageToUtf8(bytes, m_codePage, text)) {
            text = platform::AnsiToUtf8(bytes);
        }
        return true;
    }
    std::u16string units;
    for (;;) {
        char32_t c = 0;
        if (m_encoding == UTF_8) {
            if (!nextCharacter(c)) {
                break;
            }
        } else {
            char16_t unit = 0;
            if (!nextUnit(unit)) {
                break;
            }
            c = unit;
        }
        if (c == '\n' && m_lastWasCr) {
            m_lastWasCr = false;
            continue;
        }
        m_lastWasCr = false;
        any = true;
        if (c == '\r' || c == '\n') {
            m_lastWasCr = c == '\r';
            break;
        }
        // Characters beyond U+FFFF become a surrogate pair: U+1F600 minus 0x10000 is 0xF600,
        // giving 0xD83D and 0xDE00. UTF-16 files pass their surrogate units through one by one.
        if (c > 0xFFFF) {
            c -= 0x10000;
            units.push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
            units.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
        } else {
            units.push_back(static_cast<char16_t>(c));
        }
    }
    if (!any) {
        return false;
    }
    text = platform::Utf16ToUtf8(units);
    return true;
}

bool CTextFileRead::ReadDocument(const std::filesystem::path& path, std::string& out, size_t maxBytes) {
    out.clear();
    CTextFileRead file(path);
    if (!file.IsOpen()) {
        return false;
    }
    std::string line;
    while (file.ReadLine(line)) {
        // The cap counts the UTF-8 text collected so far, not bytes on disk. Going over it clears
        // everything and returns false. Line breaks are not kept in out.
        if (out.size() + line.size() > maxBytes) {
            out.clear();
            return false;
        }
        out += line;
    }
    return true;
}

}  // namespace TEXT_FILE_ENCODER
