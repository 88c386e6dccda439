// Strict UTF-8 on any bytes: the validator, the decoder and a reference decoder written from the
// standard's table of well-formed sequences agree; what decodes encodes back to the same bytes.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/text/utf8.h"

namespace {

// Length of the well-formed sequence at p (Unicode, table 3-7), or 0.
size_t referenceLength(const uint8_t* p, size_t left) {
    // in(i, lo, hi) is true only when byte i lies within left and in [lo, hi], so a sequence cut
    // off by the end of the input gives 0.
    const auto in = [&](size_t i, uint8_t lo, uint8_t hi) { return i < left && p[i] >= lo && p[i] <= hi; };
    if (p[0] <= 0x7F)
        return 1;
    if (p[0] >= 0xC2 && p[0] <= 0xDF)
        return in(1, 0x80, 0xBF) ? 2 : 0;
    // The narrowed second-byte ranges for E0, ED, F0 and F4 reject overlong forms, surrogates and
    // values past the last code point: E0 80 80 gives 0, E0 A0 80 gives 3, ED A0 80 gives 0.
    if (p[0] == 0xE0)
        return in(1, 0xA0, 0xBF) && in(2, 0x80, 0xBF) ? 3 : 0;
    if ((p[0] >= 0xE1 && p[0] <= 0xEC) || p[0] == 0xEE || p[0] == 0xEF)
        return in(1, 0x80, 0xBF) && in(2, 0x80, 0xBF) ? 3 : 0;
    if (p[0] == 0xED)
        return in(1, 0x80, 0x9F) && in(2, 0x80, 0xBF) ? 3 : 0;
    if (p[0] == 0xF0)
        return in(1, 0x90, 0xBF) && in(2, 0x80, 0xBF) && in(3, 0x80, 0xBF) ? 4 : 0;
    if (p[0] >= 0xF1 && p[0] <= 0xF3)
        return in(1, 0x80, 0xBF) && in(2, 0x80, 0xBF) && in(3, 0x80, 0xBF) ? 4 : 0;
    if (p[0] == 0xF4)
        return in(1, 0x80, 0x8F) && in(2, 0x80, 0xBF) && in(3, 0x80, 0xBF) ? 4 : 0;
    // Lone continuation bytes 80..BF, C0, C1 and F5..FF all land here.
    return 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    size_t referencePrefix = 0;
    // Sums well-formed sequences from the start and stops at the first ill-formed one; for 41 C3
    // A9 FF the prefix is 3.
    while (referencePrefix < size) {
        const size_t n = referenceLength(data + referencePrefix, size - referencePrefix);
        if (n == 0)
            break;
        referencePrefix += n;
    }
    if (platform::text::ValidUtf8Prefix(text) != referencePrefix)
        std::abort();
    if (platform::text::IsValidUtf8(text) != (referencePrefix == size))
        std::abort();
    std::string again;
    size_t pos = 0;
    while (pos < referencePrefix) {
        char32_t c = 0;
        const size_t before = pos;
        if (!platform::text::DecodeUtf8(text, pos, c) || !platform::text::IsUnicodeScalar(c))
            std::abort();
        // Each decode step must consume exactly the reference length; this also aborts a decoder
        // that returns true without advancing, which would otherwise loop forever.
        if (pos - before != referenceLength(data + before, size - before))
            std::abort();
        platform::text::AppendUtf8(again, c);
    }
    if (again != text.substr(0, referencePrefix))
        std::abort();
    return 0;
}
