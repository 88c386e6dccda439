// Text files of the update programs: the update manifest and the two widget lists are read
// through CTextFileRead, which recognises the encoding by its byte-order mark, and the lists
// are written through CTextFileWrite. Text inside the program is UTF-8 (std::string); the
// encodings below are what the bytes on disk hold.
#pragma once

#include <cstddef>
#include <cstdint>

namespace TEXT_FILE_ENCODER {

class CTextFileBase {
public:
    enum TEXTENCODING {
        ASCII = 0,     // 8-bit text in a code page (the ANSI code page is UTF-8 here)
        UNI16_LE = 1,  // UTF-16 little-endian
        UNI16_BE = 2,  // UTF-16 big-endian
        UTF_8 = 3,
    };

    virtual ~CTextFileBase() = default;

    TEXTENCODING GetEncoding() const { return m_encoding; }
    bool IsEof() const { return m_endOfFile; }
    // Code page of ASCII files; 0 = the system ANSI code page.
    void SetCodePage(int codePage) { m_codePage = codePage; }

protected:
    static constexpr size_t kBufferSize = 1024;

    TEXTENCODING m_encoding = ASCII;
    bool m_endOfFile = false;
    uint8_t m_buffer[kBufferSize] = {};
    size_t m_bufferFill = 0;
    size_t m_bufferPos = 0;
    int m_codePage = 0;
};

}  // namespace TEXT_FILE_ENCODER
