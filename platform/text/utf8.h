// UTF-8 as text from outside must be: shortest form only (no overlong encodings, which is how
// "/" or "." get past a byte-wise check), no UTF-16 surrogates (U+D800..U+DFFF), nothing above
// U+10FFFF, no sequence cut short. One decoder for the whole system; everything that validates,
// decodes or encodes UTF-8 from outside input goes through it.
//
// Threads: every function is reentrant and keeps no pointer to its arguments.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace platform::text {

// True for a Unicode scalar value: at most U+10FFFF and not a surrogate.
constexpr bool IsUnicodeScalar(char32_t c) {
    return c <= 0x10FFFF && (c < 0xD800 || c > 0xDFFF);
}

// Decodes the character at `pos` into `codePoint` and moves `pos` past it. False (pos and
// codePoint unchanged) when the bytes there are not a well-formed UTF-8 character.
// REQUIRES: pos < text.size().
bool DecodeUtf8(std::string_view text, size_t& pos, char32_t& codePoint);

// True when all of `text` is well-formed UTF-8 (NUL is a character like any other).
bool IsValidUtf8(std::string_view text);

// Bytes of the longest well-formed prefix of `text`.
size_t ValidUtf8Prefix(std::string_view text);

// Appends the UTF-8 form of `codePoint`. REQUIRES: IsUnicodeScalar(codePoint).
void AppendUtf8(std::string& out, char32_t codePoint);

}  // namespace platform::text
