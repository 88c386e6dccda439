// UTF-8 validation for text that crosses the codec boundary (WBXML strings in, XML text out).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace smllib {

// True when bytes are well-formed UTF-8 (no overlongs, no surrogates, at most U+10FFFF) and
// hold no NUL byte.
bool isValidUtf8(std::string_view bytes);

// True when bytes are valid UTF-8 made only of characters XML 1.0 can carry (no control
// characters other than tab, line feed and carriage return; no U+FFFE or U+FFFF).
bool isXmlText(std::string_view bytes);

namespace word {
constexpr uint64_t kOnes = 0x0101010101010101ull;
constexpr uint64_t kHigh = 0x8080808080808080ull;
// High bit set in each byte of the word that is zero.
inline uint64_t zeroBytes(uint64_t w) {
    return ~(((w & ~kHigh) + ~kHigh) | w | ~kHigh);
}
}  // namespace word

// True when the word holds the byte value b.
inline bool wordHasByte(uint64_t w, uint8_t b) {
    return word::zeroBytes(w ^ (word::kOnes * b)) != 0;
}

// True when the eight bytes (read from memory in host order) are printable ASCII or tab, line
// feed, carriage return: the fast path of text scanning.
inline bool isPlainXmlWord(uint64_t w) {
    using namespace word;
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
// Length (2..4) of the valid multi-byte UTF-8 character XML can carry at p, or 0 when the
// bytes there (at most `remaining`) are not one.
size_t xmlSequenceLength(const uint8_t* p, size_t remaining);

}  // namespace smllib
