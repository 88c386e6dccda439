/*
 * Encodes each 3-byte group as one 24-bit number split into two 12-bit halves, and looks each half
 * up in a compile-time table of character pairs. A final 1 or 2 bytes are zero-filled and padded
 * with "=". Decoding shifts 6-bit digit values into an accumulator and emits 3 bytes for every 4
 * digits. It then accepts the leftover 2 or 3 digits, or the padding that completes them.
 */
#include "platform/text/base64.h"

#include <cstring>

namespace platform::text {
namespace {

// Two output characters for every 12-bit value: a group of 3 bytes is two look-ups.
struct PairTable {
    // Entry i holds the characters for the high and low 6 bits of a 12-bit value.
    char v[4096][2];
    constexpr PairTable() : v() {
        for (int i = 0; i < 4096; ++i) {
            v[i][0] = kBase64Alphabet[static_cast<size_t>(i >> 6)];
            v[i][1] = kBase64Alphabet[static_cast<size_t>(i & 63)];
        }
    }
};
constexpr PairTable kPairs;

}  // namespace

void EncodeBase64Groups(const uint8_t* in, size_t groups, char* out) {
    for (size_t g = 0; g < groups; ++g, in += 3, out += 4) {
        // For "foo" (0x66 0x6F 0x6F), n = 0x666F6F. The high half 0x666 gives 25 'Z' and 38 'm',
        // and the low half 0xF6F gives 61 '9' and 47 'v', so the output is "Zm9v".
        const uint32_t n = (uint32_t{in[0]} << 16) | (uint32_t{in[1]} << 8) | in[2];
        std::memcpy(out, kPairs.v[n >> 12], 2);
        std::memcpy(out + 2, kPairs.v[n & 0xFFF], 2);
    }
}

void EncodeBase64Tail(const uint8_t* in, size_t count, char out[4]) {
    // Zero fill makes "f" encode as "ZgAA". The "=" then overwrites the characters that carry only
    // fill, giving "Zg==".
    const uint8_t padded[3] = {in[0], count > 1 ? in[1] : uint8_t{0}, 0};
    EncodeBase64Groups(padded, 1, out);
    out[3] = '=';
    if (count == 1)
        out[2] = '=';
}

std::string EncodeBase64(std::string_view bytes) {
    // Base64Length rounds up to a whole group, so the padded tail always fits.
    std::string out(Base64Length(bytes.size()), '\0');
    const auto* in = reinterpret_cast<const uint8_t*>(bytes.data());
    const size_t groups = bytes.size() / 3;
    EncodeBase64Groups(in, groups, out.data());
    if (const size_t rest = bytes.size() % 3; rest != 0)
        EncodeBase64Tail(in + 3 * groups, rest, out.data() + 4 * groups);
    return out;
}

bool DecodeBase64(std::string_view text, std::string& out, Base64Spaces spaces) {
    // The +2 covers the bytes of an unpadded final group of 2 or 3 digits.
    out.reserve(out.size() + text.size() / 4 * 3 + 2);
    uint32_t acc = 0;
    int have = 0;
    int pads = 0;
    for (const char c : text) {
        const uint8_t v = Base64ClassOf(c);
        if (v == kBase64Space) {
            if (spaces == Base64Spaces::kRefused)
                return false;
            continue;
        }
        if (v == kBase64Invalid)
            return false;
        if (v == kBase64Pad) {
            // Padding completes a group of 2 or 3 digits, and nothing but padding follows it.
            if (have + pads < 2 || have + pads >= 4)
                return false;
            ++pads;
            continue;
        }
        if (pads > 0)
            return false;  // a digit after the padding
        acc = (acc << 6) | v;
        if (++have == 4) {
            out += static_cast<char>(acc >> 16);
            out += static_cast<char>(acc >> 8);
            out += static_cast<char>(acc);
            acc = 0;
            have = 0;
        }
    }
    // One digit carries 6 bits, less than a whole byte.
    if (have == 1)
        return false;
    // Padding is optional, but if present it must fill the group: "Zg=" gives 2 + 1 = 3 and fails.
    if (pads > 0 && have + pads != 4)
        return false;
    if (have >= 2) {
        // This moves the leftover digits to the top of 24 bits. Two digits give 12 bits (one byte)
        // and three give 18 bits (two bytes), so "Zm9" yields "fo".
        acc <<= 6 * (4 - have);
        out += static_cast<char>(acc >> 16);
        if (have == 3)
            out += static_cast<char>(acc >> 8);
    }
    return true;
}

}  // namespace platform::text
