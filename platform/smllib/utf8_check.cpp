#include "platform/smllib/utf8_check.h"

#include "platform/text/utf8.h"
#include "platform/text/xml_escape.h"

namespace smllib {

bool isValidUtf8(std::string_view bytes) {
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
