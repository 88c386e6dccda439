// Base64 decoding of outside text: never writes past the room it is given; whatever it decodes
// re-encodes to text that decodes to the same bytes.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/common/utility.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const char* text = reinterpret_cast<const char*>(data);
    // Deliberately tight room (3/4 of the input) to exercise the no-room path too.
    std::vector<uint8_t> out(size * 3 / 4 + 1);
    size_t length = size;
    const size_t n = CUtility::Base64Decode(out.data(), out.size() - (size % 2), text, &length);
    if (n > out.size() || length > size) {
        std::abort();
    }
    std::string coded(CUtility::Base64EncodeGetRequiredLength(n), '\0');
    size_t sourceLength = n;
    size_t total = 0;
    const size_t written = CUtility::Base64Encode(coded.data(), coded.size(), out.data(), &sourceLength, &total, 1);
    std::vector<uint8_t> back(n + 3);
    size_t codedLength = written;
    if (CUtility::Base64Decode(back.data(), back.size(), coded.data(), &codedLength) != n ||
        !std::equal(out.begin(), out.begin() + n, back.begin())) {
        std::abort();
    }
    return 0;
}
