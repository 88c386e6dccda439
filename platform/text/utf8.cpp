/*
 * Decodes, validates and encodes UTF-8 under the header's rules. DecodeUtf8 reads one character
 * and rejects overlong forms, surrogates, values past U+10FFFF and cut-short sequences.
 * ValidUtf8Prefix skips ASCII runs eight bytes at a time and hands each other byte to DecodeUtf8.
 * IsValidUtf8 checks that this prefix covers the whole input. AppendUtf8 does the reverse for one
 * scalar value.
 */
#include "platform/text/utf8.h"

#include <cstdint>

namespace platform::text {

bool DecodeUtf8(std::string_view text, size_t& pos, char32_t& codePoint) {
    // Relies on pos < text.size(), so p[0] exists; left counts the bytes from the lead byte on.
    const auto* p = reinterpret_cast<const uint8_t*>(text.data()) + pos;
    const size_t left = text.size() - pos;
    const uint8_t lead = p[0];
    if (lead < 0x80) {
        codePoint = lead;
        ++pos;
        return true;
    }
    size_t length = 0;
    char32_t c = 0;
    // smallest is the lowest value each length may carry, and anything below it is overlong: E0 80
    // 80 builds 0 and fails against 0x800.
    char32_t smallest = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {  // C0 and C1 could only start overlong forms
        length = 2;
        c = lead & 0x1F;
        smallest = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        c = lead & 0x0F;
        smallest = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {  // F5 and above start values past U+10FFFF
        length = 4;
        c = lead & 0x07;
        smallest = 0x10000;
    } else {
        return false;  // a continuation byte, or a lead byte no valid character has
    }
    if (left < length)
        return false;
    // Each continuation byte must match 10xxxxxx and adds six bits: for C3 A9, c starts at 0x03,
    // then (0x03 << 6) | 0x29 = 0xE9.
    for (size_t i = 1; i < length; ++i) {
        if ((p[i] & 0xC0) != 0x80)
            return false;
        c = (c << 6) | (p[i] & 0x3F);
    }
    // ED A0 80 builds 0xD800, a surrogate, and F4 90 80 80 builds 0x110000; both fail here, with
    // pos left unchanged.
    if (c < smallest || !IsUnicodeScalar(c))
        return false;
    codePoint = c;
    pos += length;
    return true;
}

size_t ValidUtf8Prefix(std::string_view text) {
    size_t pos = 0;
    while (pos < text.size()) {
        // Runs of ASCII are the common case: eight bytes at a time.
        while (pos + 8 <= text.size()) {
            uint64_t word = 0;
            for (size_t i = 0; i < 8; ++i)
                word |= uint64_t{static_cast<uint8_t>(text[pos + i])} << (8 * i);
            if ((word & 0x8080808080808080ull) != 0)
                break;
            pos += 8;
        }
        if (pos >= text.size())
            break;
        char32_t ignored = 0;
        // On failure pos stays at the offending byte, so the returned prefix ends just before it.
        if (!DecodeUtf8(text, pos, ignored))
            break;
    }
    return pos;
}

bool IsValidUtf8(std::string_view text) {
    return ValidUtf8Prefix(text) == text.size();
}

void AppendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

}  // namespace platform::text
