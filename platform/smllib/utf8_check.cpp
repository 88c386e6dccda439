#include "platform/smllib/utf8_check.h"

#include <cstdint>
#include <cstring>

namespace smllib {

bool isValidUtf8(std::string_view bytes) {
    const auto* p = reinterpret_cast<const uint8_t*>(bytes.data());
    const uint8_t* end = p + bytes.size();
    while (p < end) {
        const uint8_t c = *p;
        if (c >= 0x01 && c < 0x80) {
            ++p;
            continue;
        }
        if (c == 0)
            return false;
        int extra = 0;
        uint32_t cp = 0;
        if ((c & 0xE0) == 0xC0) {
            extra = 1;
            cp = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            extra = 2;
            cp = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            extra = 3;
            cp = c & 0x07;
        } else {
            return false;
        }
        if (end - p <= extra)
            return false;
        for (int i = 1; i <= extra; ++i) {
            if ((p[i] & 0xC0) != 0x80)
                return false;
            cp = (cp << 6) | (p[i] & 0x3F);
        }
        static constexpr uint32_t kMinForLength[4] = {0, 0x80, 0x800, 0x10000};
        if (cp < kMinForLength[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
            return false;
        }
        p += extra + 1;
    }
    return true;
}

size_t xmlSequenceLength(const uint8_t* p, size_t remaining) {
    const uint8_t c = p[0];
    const size_t length = (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : 4;
    if (c < 0xC0 || length > remaining)
        return 0;
    if (!isValidUtf8(std::string_view(reinterpret_cast<const char*>(p), length)))
        return 0;
    // U+FFFE and U+FFFF are EF BF BE and EF BF BF.
    if (length == 3 && c == 0xEF && p[1] == 0xBF && (p[2] & 0xFE) == 0xBE)
        return 0;
    return length;
}

bool isXmlText(std::string_view bytes) {
    const auto* p = reinterpret_cast<const uint8_t*>(bytes.data());
    const size_t size = bytes.size();
    size_t i = 0;
    while (i < size) {
        while (i + 8 <= size) {
            uint64_t word;
            std::memcpy(&word, p + i, sizeof word);
            if (!isPlainXmlWord(word))
                break;
            i += 8;
        }
        if (i >= size)
            break;
        const uint8_t c = p[i];
        if (c >= 0x20 && c < 0x80) {
            ++i;
        } else if (c < 0x20) {
            if (c != '\t' && c != '\n' && c != '\r')
                return false;
            ++i;
        } else {
            const size_t length = xmlSequenceLength(p + i, size - i);
            if (length == 0)
                return false;
            i += length;
        }
    }
    return true;
}

}  // namespace smllib
