// Base64 on any text: what the strict decoder accepts encodes back to the same bytes and
// decodes again identically; any bytes encode to text the decoder takes back exactly.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/text/base64.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace platform::text;
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    for (const Base64Spaces spaces : {Base64Spaces::kRefused, Base64Spaces::kSkipped}) {
        std::string bytes;
        if (!DecodeBase64(input, bytes, spaces))
            continue;
        if (bytes.size() > size)
            std::abort();
        std::string again;
        if (!DecodeBase64(EncodeBase64(bytes), again) || again != bytes)
            std::abort();
    }
    const std::string text = EncodeBase64(input);
    std::string back;
    if (text.size() != Base64Length(size) || !DecodeBase64(text, back) || back != input)
        std::abort();
    return 0;
}
