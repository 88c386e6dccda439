#include "platform/text/xml_escape.h"

#include <cstdint>
#include <cstring>

#include "platform/text/utf8.h"

namespace platform::text {
namespace {

// Bytes that may need a reference, by rule set: bit 0 text, bit 1 attribute.
struct SpecialTable {
    uint8_t v[256];
    constexpr SpecialTable() : v() {
        for (const char c : {'&', '<', '>', '\r'})
            v[static_cast<uint8_t>(c)] = 3;
        for (const char c : {'"', '\n', '\t'})
            v[static_cast<uint8_t>(c)] = 2;
    }
};
constexpr SpecialTable kSpecial;

constexpr uint64_t kOnes = 0x0101010101010101ull;
constexpr uint64_t kHigh = 0x8080808080808080ull;
// High bit set in each byte of the word that is zero.
constexpr uint64_t zeroBytes(uint64_t w) {
    return ~(((w & ~kHigh) + ~kHigh) | w | ~kHigh);
}
// True when all eight bytes are printable ASCII, TAB, LF or CR: the fast path of the scan.
bool isPlainWord(uint64_t w) {
    if ((w & kHigh) != 0)
        return false;
    // For bytes below 0x80, adding 0x60 leaves the high bit clear exactly for bytes below 0x20.
    const uint64_t controls = ~(w + kOnes * 0x60) & kHigh;
    if (controls == 0)
        return true;
    const uint64_t allowed =
        zeroBytes(w ^ (kOnes * '\t')) | zeroBytes(w ^ (kOnes * '\n')) | zeroBytes(w ^ (kOnes * '\r'));
    return (controls & ~allowed) == 0;
}

}  // namespace

void AppendXmlEscaped(std::string& out, std::string_view text, const XmlEscapeRules& rules) {
    const uint8_t mask = rules.attribute ? 2 : 1;
    size_t run = 0;  // start of the bytes not yet copied
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if ((kSpecial.v[static_cast<uint8_t>(c)] & mask) == 0)
            continue;
        const char* reference = nullptr;
        switch (c) {
            case '&':
                reference = "&amp;";
                break;
            case '<':
                reference = "&lt;";
                break;
            case '>':
                if (rules.everyGreaterThan || (i >= 2 && text[i - 1] == ']' && text[i - 2] == ']'))
                    reference = "&gt;";
                break;
            case '\r':
                reference = "&#13;";
                break;
            case '"':
                reference = "&quot;";
                break;
            case '\n':
                reference = "&#10;";
                break;
            case '\t':
                reference = "&#9;";
                break;
            default:
                break;
        }
        if (reference == nullptr)
            continue;
        out.append(text.substr(run, i - run));
        out += reference;
        run = i + 1;
    }
    out.append(text.substr(run));
}

std::string XmlEscaped(std::string_view text, const XmlEscapeRules& rules) {
    std::string out;
    out.reserve(text.size() + text.size() / 8);
    AppendXmlEscaped(out, text, rules);
    return out;
}

bool IsXmlText(std::string_view text) {
    size_t pos = 0;
    while (pos < text.size()) {
        while (pos + 8 <= text.size()) {
            uint64_t word;
            std::memcpy(&word, text.data() + pos, sizeof word);
            if (!isPlainWord(word))
                break;
            pos += 8;
        }
        if (pos >= text.size())
            break;
        const auto byte = static_cast<uint8_t>(text[pos]);
        if (byte >= 0x20 && byte < 0x80) {
            ++pos;
            continue;
        }
        char32_t c = 0;
        if (!DecodeUtf8(text, pos, c))
            return false;
        if ((c < 0x20 && c != '\t' && c != '\n' && c != '\r') || c == 0xFFFE || c == 0xFFFF)
            return false;
    }
    return true;
}

}  // namespace platform::text
