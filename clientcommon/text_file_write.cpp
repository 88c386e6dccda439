/*
 * Converts UTF-8 text to the file's encoding and stages it in a fixed buffer that is handed to an
 * atomic writer whenever it fills. The constructor seeds the buffer with the byte-order mark,
 * Write and WriteEndl append, and Close flushes the rest and commits. After one failed write,
 * later writes are dropped and the commit is skipped.
 */
#include "clientcommon/text_file_write.h"

#include <algorithm>

#include "platform/win/atomic_file.h"
#include "platform/win/text_codec.h"

namespace TEXT_FILE_ENCODER {

CTextFileWrite::CTextFileWrite(const std::filesystem::path& path, TEXTENCODING encoding)
    : m_writer(std::make_unique<platform::AtomicFileWriter>(path)) {
    m_encoding = encoding;
    static constexpr uint8_t kUtf8Mark[] = {0xEF, 0xBB, 0xBF};
    static constexpr uint8_t kLeMark[] = {0xFF, 0xFE};
    static constexpr uint8_t kBeMark[] = {0xFE, 0xFF};
    // The mark goes into the empty buffer before any text, so it is always the first bytes of the
    // file.
    auto put = [this](const uint8_t* mark, size_t n) {
        for (size_t i = 0; i < n; ++i) {
            m_buffer[m_bufferFill++] = mark[i];
        }
    };
    switch (encoding) {
        case UTF_8:
            put(kUtf8Mark, sizeof kUtf8Mark);
            break;
        case UNI16_LE:
            put(kLeMark, sizeof kLeMark);
            break;
        case UNI16_BE:
            put(kBeMark, sizeof kBeMark);
            break;
        case ASCII:
            break;
    }
}

CTextFileWrite::~CTextFileWrite() {
    // A list that cannot be written is not reported to the user; the old file stays.
    (void)Close();
}

void CTextFileWrite::flush() {
    if (m_bufferFill == 0) {
        return;
    }
    // After a failure the buffer is still emptied but no longer written, so Close returns false
    // and never commits.
    if (!m_failed && !m_writer->write(std::string_view(reinterpret_cast<const char*>(m_buffer), m_bufferFill)).ok()) {
        m_failed = true;
    }
    m_bufferFill = 0;
}

void CTextFileWrite::Write(std::string_view text) {
    if (m_closed) {
        return;
    }
    std::string bytes;
    switch (m_encoding) {
        case UTF_8:
            bytes = platform::RepairUtf8(text);
            break;
        case ASCII:
            bytes = platform::Utf8ToAnsi(text);
            break;
        case UNI16_LE:
        // Each UTF-16 unit becomes two bytes in the file's order: U+00E9 gives E9 00 little-endian
        // and 00 E9 big-endian.
        case UNI16_BE: {
            const std::u16string units = platform::Utf8ToUtf16(text);
            bytes.reserve(units.size() * 2);
            for (char16_t u : units) {
                const char lo = static_cast<char>(u & 0xFF);
                const char hi = static_cast<char>(u >> 8);
                bytes.push_back(m_encoding == UNI16_LE ? lo : hi);
                bytes.push_back(m_encoding == UNI16_LE ? hi : lo);
            }
            break;
        }
    }
    std::string_view rest = bytes;
    // Copies as much as fits and flushes a full buffer, so text longer than the buffer goes out in
    // buffer-sized pieces.
    while (!rest.empty()) {
        const size_t n = std::min(rest.size(), kBufferSize - m_bufferFill);
        std::copy_n(rest.data(), n, m_buffer + m_bufferFill);
        m_bufferFill += n;
        rest.remove_prefix(n);
        if (m_bufferFill == kBufferSize) {
            flush();
        }
    }
}

void CTextFileWrite::WriteEndl() {
    Write("\r\n");
}

bool CTextFileWrite::Close() {
    if (m_closed) {
        // Later calls repeat the first result without writing or committing again.
        return m_result;
    }
    flush();
    m_closed = true;
    m_result = !m_failed && m_writer->commit().ok();
    return m_result;
}

}  // namespace TEXT_FILE_ENCODER
