// Hex on any text: what decodes re-encodes (either case) to text that decodes to the same
// bytes; any bytes round-trip.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/text/hex.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace platform::text;
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    std::string bytes;
    if (AppendFromHex(input, bytes)) {
        for (const HexDigits digits : {HexDigits::kUpper, HexDigits::kLower}) {
            std::string again;
            if (!AppendFromHex(ToHex(bytes, digits), again) || again != bytes)
                std::abort();
        }
    }
    std::string back;
    if (!AppendFromHex(ToHex(input), back) || back != input)
        std::abort();
    return 0;
}
