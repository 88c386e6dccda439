// Quoted-printable decoding of outside text stays within its room, and encoding any decoded
// bytes decodes back to them.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/common/utility.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<uint8_t> out(size + 1);
    size_t length = size;  // decoding never grows text
    if (CUtility::QPDecode(reinterpret_cast<const char*>(data), size, out.data(), &length, 2) == 0 || length > size) {
        std::abort();
    }
    std::string coded(CUtility::QPEncodeGetRequiredLength(length), '\0');
    size_t codedLength = coded.size();
    if (CUtility::QPEncode2(out.data(), length, coded.data(), &codedLength, 0) == 0) {
        std::abort();
    }
    std::vector<uint8_t> back(codedLength + 1);
    size_t backLength = back.size();
    if (CUtility::QPDecode2(coded.data(), codedLength, back.data(), &backLength, 2) == 0 || backLength != length ||
        !std::equal(out.begin(), out.begin() + length, back.begin())) {
        std::abort();
    }
    return 0;
}
