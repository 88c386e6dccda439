// Base64 (RFC 4648 alphabet, "=" padding): the one core every Base64 codec of the system is
// built on - the group encoder, the character classes a decoder needs, and whole-value
// encoding and strict decoding. Line layouts and streaming (MIME bodies, the e-mail object,
// credentials) stay with their callers; the arithmetic is here.
//
// Threads: every function is reentrant and keeps no pointer to its arguments.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace platform::text {

inline constexpr std::string_view kBase64Alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// What a character is to a Base64 decoder: 0..63 for a digit, else one of these.
enum Base64Class : uint8_t { kBase64Pad = 0xFD, kBase64Space = 0xFE, kBase64Invalid = 0xFF };

namespace detail {
struct Base64ClassTable {
    uint8_t v[256];
    constexpr Base64ClassTable() : v() {
        for (auto& x : v)
            x = kBase64Invalid;
        for (size_t i = 0; i < kBase64Alphabet.size(); ++i)
            v[static_cast<uint8_t>(kBase64Alphabet[i])] = static_cast<uint8_t>(i);
        v[static_cast<uint8_t>(' ')] = v[static_cast<uint8_t>('\t')] = kBase64Space;
        v[static_cast<uint8_t>('\r')] = v[static_cast<uint8_t>('\n')] = kBase64Space;
        v[static_cast<uint8_t>('=')] = kBase64Pad;
    }
};
inline constexpr Base64ClassTable kBase64Classes;
}  // namespace detail

// The digit value (0..63) of `c`, or kBase64Pad ('='), kBase64Space (space, TAB, CR, LF),
// kBase64Invalid (anything else).
inline uint8_t Base64ClassOf(char c) {
    return detail::kBase64Classes.v[static_cast<uint8_t>(c)];
}

// Encodes `groups` whole groups of 3 bytes from `in` as 4 characters each into `out`.
void EncodeBase64Groups(const uint8_t* in, size_t groups, char* out);
// Encodes the final 1 or 2 bytes of a value as one 4-character group padded with "=".
void EncodeBase64Tail(const uint8_t* in, size_t count, char out[4]);
// Characters of the encoding of `byteCount` bytes, padding included, without line breaks.
constexpr size_t Base64Length(size_t byteCount) {
    return (byteCount + 2) / 3 * 4;
}

// The encoding of `bytes` on one line.
std::string EncodeBase64(std::string_view bytes);

// Whether a decoder skips white space (space, TAB, CR, LF) between digits.
enum class Base64Spaces { kRefused, kSkipped };

// Appends the bytes `text` encodes to `out`. False (out then unspecified) when the text holds
// a character outside the alphabet (or white space it must not), a group cut to one digit, or
// anything after the padding but white space; the final group may leave its padding out.
[[nodiscard]] bool DecodeBase64(std::string_view text, std::string& out, Base64Spaces spaces = Base64Spaces::kRefused);

}  // namespace platform::text
