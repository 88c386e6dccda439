/*
 * Encodes each byte as two digits, high nibble first, written straight into a string grown once.
 * Decoding reads digit pairs, stops at the first bad pair and may already have appended earlier
 * bytes.
 */
#include "platform/text/hex.h"

namespace platform::text {

void AppendHex(std::string& out, std::string_view bytes, HexDigits digits) {
    const size_t start = out.size();
    // A single resize makes room for every digit, so the loop writes through a raw pointer without
    // reallocation.
    out.resize(start + 2 * bytes.size());
    char* p = out.data() + start;
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        *p++ = HexDigit(b >> 4, digits);
        *p++ = HexDigit(b, digits);
    }
}

std::string ToHex(std::string_view bytes, HexDigits digits) {
    std::string out;
    AppendHex(out, bytes, digits);
    return out;
}

int HexValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

bool AppendFromHex(std::string_view text, std::string& out) {
    if (text.size() % 2 != 0)
        return false;
    out.reserve(out.size() + text.size() / 2);
    for (size_t i = 0; i < text.size(); i += 2) {
        const int hi = HexValue(text[i]);
        const int lo = HexValue(text[i + 1]);
        // Bytes decoded before this point stay appended to out.
        if (hi < 0 || lo < 0)
            return false;
        // For "AB", hi = 10 and lo = 11, giving the byte 0xAB.
        out += static_cast<char>((hi << 4) | lo);
    }
    return true;
}

}  // namespace platform::text
