/*
 * Turns the last dot-separated part of a version into a three-character build code, reading its
 * pieces with WToI, a number reader that works like _wtoi.
 */
#include "clientcommon/display_version.h"

#include <climits>

#include "platform/win/text_codec.h"

namespace clientcommon {

int WToI(std::u16string_view text) {
    size_t i = 0;
    // Blank, tab, newline, vertical tab, form feed and carriage return are skipped, the same set
    // isspace takes.
    while (i < text.size() && (text[i] == u' ' || (text[i] >= u'\t' && text[i] <= u'\r'))) {
        ++i;
    }
    bool negative = false;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) {
        negative = text[i] == u'-';
        ++i;
    }
    long long value = 0;
    while (i < text.size() && text[i] >= u'0' && text[i] <= u'9') {
        value = value * 10 + (text[i] - u'0');
        // The value is clamped to INT_MAX + 1, so a negative number ends at INT_MIN and a positive
        // one is cut to INT_MAX below.
        if (value > INT_MAX) {
            value = static_cast<long long>(INT_MAX) + 1;
        }
        ++i;
    }
    if (negative) {
        value = -value;
    }
    if (value > INT_MAX) {
        return INT_MAX;
    }
    return static_cast<int>(value);
}

namespace {

std::u16string_view piece(std::u16string_view tail, size_t from, size_t count) {
    // A piece that starts beyond the tail is empty, and WToI reads it as 0.
    return from >= tail.size() ? std::u16string_view() : tail.substr(from, count);
}

bool printable(long code) {
    return code >= 0x20 && code != 0x7F && !(code >= 0x80 && code < 0xA0);
}

}  // namespace

std::string DisplayVersion(std::string_view version) {
    const size_t dot = version.rfind('.');
    if (dot == std::string_view::npos) {
        return std::string(version);
    }
    const std::string head(version.substr(0, dot));
    const std::u16string tail = platform::Utf8ToUtf16(version.substr(dot + 1));
    // For "4.2.21231", Y is 2 and gives 'B', M is 12 and gives 'L', and D is 31 and gives 55 + 31
    // = 'V', so the result is "4.2 BLV".
    const long y = WToI(piece(tail, 0, 1));
    const long m = WToI(piece(tail, 1, 2));
    const long d = WToI(piece(tail, 3, 2));
    std::u16string code;
    const long first = 64 + y;
    const long second = 64 + m;
    if (d < 0 || !printable(first) || !printable(second)) {
        return head + " VERR";
    }
    code.push_back(static_cast<char16_t>(first));
    code.push_back(static_cast<char16_t>(second));
    // Below 10, D becomes a digit, and 10 to 15 become 'A' to 'F'; past 15, 55 + D continues the
    // same letters, so 16 is 'G'.
    if (d < 16) {
        code.push_back(static_cast<char16_t>(d < 10 ? u'0' + d : u'A' + (d - 10)));
    } else if (printable(55 + d)) {
        code.push_back(static_cast<char16_t>(55 + d));
    } else {
        return head + " VERR";
    }
    return head + " " + platform::Utf16ToUtf8(code);
}

}  // namespace clientcommon
