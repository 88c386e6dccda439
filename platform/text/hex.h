// Hexadecimal text of bytes (entry identifiers as GUIDs, digests as change keys, tokens) and
// back: one encoder and one strict decoder for the whole system.
//
// Threads: every function is reentrant and keeps no pointer to its arguments.
#pragma once

#include <string>
#include <string_view>

namespace platform::text {

enum class HexDigits { kUpper, kLower };

// The digit of `value` & 15. Touches no memory but a constant table, so signal handlers may
// use it.
constexpr char HexDigit(unsigned value, HexDigits digits = HexDigits::kUpper) {
    return (digits == HexDigits::kUpper ? "0123456789ABCDEF" : "0123456789abcdef")[value & 15];
}

// Appends two digits per byte of `bytes`.
void AppendHex(std::string& out, std::string_view bytes, HexDigits digits = HexDigits::kUpper);
std::string ToHex(std::string_view bytes, HexDigits digits = HexDigits::kUpper);

// The value (0..15) of a hex digit of either case, -1 for any other character.
int HexValue(char c);

// Appends the bytes `text` spells. False (out then unspecified) for an odd length or a
// character that is not a hex digit.
[[nodiscard]] bool AppendFromHex(std::string_view text, std::string& out);

}  // namespace platform::text
