// SyncML messages in XML, as a phone or a SyncML client posts them.
#include "fuzz_codec.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    smllib::fuzz::checkMessage(std::string_view(reinterpret_cast<const char*>(data), size));
    return 0;
}
