// Registry hive files come from disk and may be torn or edited by hand: parsing never crashes,
// and a hive that parsed is written back to text that parses to the same hive.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/win/registry_hive.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    platform::RegistryHive hive;
    if (!platform::RegistryHive::Parse(std::string_view(reinterpret_cast<const char*>(data), size), hive)) {
        return 0;
    }
    const std::string text = hive.serialize();
    platform::RegistryHive again;
    if (!platform::RegistryHive::Parse(text, again) || again.serialize() != text) {
        std::abort();
    }
    return 0;
}
