// DevInf documents (XML or WBXML), as carried inside Put and Results.
#include "fuzz_codec.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    smllib::fuzz::checkDevInf(std::string_view(reinterpret_cast<const char*>(data), size));
    return 0;
}
