#include "platform/smllib/utf8_check.h"

#include <cstring>

#include "platform/text/utf8.h"
#include "platform/text/xml_escape.h"

namespace smllib {

namespace {

// True when bytes are all ASCII other than NUL: the common case of the short texts a message
// is made of (LocURIs, CmdIDs, anchors), checked without a character decode.
bool isPlainAscii(std::string_view bytes) {
    const char* p = bytes.data();
    size_t n = bytes.size();
    constexpr uint64_t kLow = 0x0101010101010101ull, kHigh = 0x8080808080808080ull;
    for (; n >= 8; p += 8, n -= 8) {
        uint64_t word = 0;
        std::memcpy(&word, p, sizeof word);
        // High bit set in a byte, or a zero byte (its borrow sets the high bit).
        if (((word | ((word - kLow) & ~word)) & kHigh) != 0)
            return false;
    }
    for (; n > 0; ++p, --n) {
        const auto c = static_cast<uint8_t>(*p);
        if (c == 0 || c >= 0x80)
            return false;
    }
    return true;
}

}  // namespace

bool isValidUtf8(std::string_view bytes) {
    if (isPlainAscii(bytes))
        return true;
    return bytes.find('\0') == std::string_view::npos && platform::text::IsValidUtf8(bytes);
}

size_t xmlSequenceLength(const uint8_t* p, size_t remaining) {
    const std::string_view bytes(reinterpret_cast<const char*>(p), remaining);
    size_t length = 0;
    char32_t c = 0;
    if (p[0] < 0xC0 || !platform::text::DecodeUtf8(bytes, length, c))
        return 0;
    return c == 0xFFFE || c == 0xFFFF ? 0 : length;
}

bool isXmlText(std::string_view bytes) {
    return platform::text::IsXmlText(bytes);
}

}  // namespace smllib
