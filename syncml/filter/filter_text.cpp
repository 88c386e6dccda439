#include "syncml/filter/filter_text.h"

#include <limits>

namespace {

// Lower-case partner of one code point, or the code point itself.
char32_t LowerCodePoint(char32_t c) {
    if (c < 0x80) {
        return c >= 'A' && c <= 'Z' ? c + 0x20 : c;
    }
    if (c >= 0xC0 && c <= 0xDE && c != 0xD7) {  // À..Þ except ×
        return c + 0x20;
    }
    if (c >= 0x100 && c <= 0x17F) {  // Latin Extended-A: mostly capital/small pairs
        if (c == 0x130) {
            return U'i';  // İ
        }
        if (c == 0x178) {
            return 0xFF;  // Ÿ → ÿ
        }
        if ((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E)) {
            return (c % 2 == 1) ? c + 1 : c;  // odd code points are the capitals here
        }
        if (c == 0x131 || c == 0x138 || c == 0x149 || c == 0x17F) {
            return c;  // ı, ĸ, ŉ, ſ have no capital in this block
        }
        return (c % 2 == 0) ? c + 1 : c;
    }
    if (c >= 0x391 && c <= 0x3A9 && c != 0x3A2) {  // Greek capitals
        return c + 0x20;
    }
    switch (c) {  // Greek capitals with tonos
        case 0x386:
            return 0x3AC;
        case 0x388:
        case 0x389:
        case 0x38A:
            return c + 0x25;
        case 0x38C:
            return 0x3CC;
        case 0x38E:
        case 0x38F:
            return c + 0x3F;
        default:
            break;
    }
    if (c >= 0x410 && c <= 0x42F) {  // Cyrillic А..Я
        return c + 0x20;
    }
    if (c >= 0x400 && c <= 0x40F) {  // Cyrillic Ѐ..Џ
        return c + 0x50;
    }
    return c;
}

// Decodes the well-formed UTF-8 sequence at `pos` (two or three bytes are all the folded
// ranges need, four are passed through). Returns its length, 0 when the bytes are not one.
size_t DecodeUtf8(std::string_view text, size_t pos, char32_t& out) {
    const auto b0 = static_cast<unsigned char>(text[pos]);
    auto continuation = [&](size_t i) {
        return pos + i < text.size() && (static_cast<unsigned char>(text[pos + i]) & 0xC0) == 0x80;
    };
    if (b0 >= 0xC2 && b0 <= 0xDF && continuation(1)) {
        out = (char32_t{b0} & 0x1F) << 6 | (static_cast<unsigned char>(text[pos + 1]) & 0x3F);
        return 2;
    }
    if (b0 >= 0xE0 && b0 <= 0xEF && continuation(1) && continuation(2)) {
        out = (char32_t{b0} & 0x0F) << 12 | (char32_t{static_cast<unsigned char>(text[pos + 1])} & 0x3F) << 6 |
              (static_cast<unsigned char>(text[pos + 2]) & 0x3F);
        return out >= 0x800 ? 3 : 0;
    }
    return 0;
}

void AppendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

}  // namespace

std::string FilterLowerCase(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    size_t pos = 0;
    while (pos < text.size()) {
        const auto byte = static_cast<unsigned char>(text[pos]);
        if (byte < 0x80) {
            out.push_back(static_cast<char>(LowerCodePoint(byte)));
            ++pos;
            continue;
        }
        char32_t c = 0;
        const size_t length = DecodeUtf8(text, pos, c);
        if (length == 0) {
            out.push_back(text[pos]);  // not a sequence we fold: copied as it stands
            ++pos;
            continue;
        }
        AppendUtf8(out, LowerCodePoint(c));
        pos += length;
    }
    return out;
}

int64_t FilterParseDecimal(std::string_view text) {
    size_t pos = 0;
    while (pos < text.size() && (text[pos] == ' ' || text[pos] == '\t')) {
        ++pos;
    }
    bool negative = false;
    if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
        negative = text[pos] == '-';
        ++pos;
    }
    // Accumulate as a negative number so INT64_MIN is reachable without overflow.
    constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
    int64_t value = 0;
    bool saturated = false;
    for (; pos < text.size() && text[pos] >= '0' && text[pos] <= '9'; ++pos) {
        const int digit = text[pos] - '0';
        if (saturated) {
            continue;
        }
        if (value < (kMin + digit) / 10) {
            saturated = true;
            value = kMin;
            continue;
        }
        value = value * 10 - digit;
    }
    if (negative) {
        return value;
    }
    return value == kMin ? std::numeric_limits<int64_t>::max() : -value;
}

uint32_t FilterParseUnsigned(std::string_view text) {
    const int64_t value = FilterParseDecimal(text);
    if (value < 0) {
        return 0;
    }
    constexpr int64_t kMax = std::numeric_limits<uint32_t>::max();
    return static_cast<uint32_t>(value > kMax ? kMax : value);
}
