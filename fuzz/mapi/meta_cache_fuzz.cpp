// A folder's metadata cache file with arbitrary bytes (damaged on disk): decoding is
// all-or-nothing and never reads outside the input or allocates beyond it.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/mapi/meta_cache.h"

using namespace mapi::detail;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    MetaCache cache;
    if (cache.decode(bytes)) {
        MetaCache again;
        if (!again.decode(cache.encode()) || again.size() != cache.size())
            std::abort();
    } else if (cache.size() != 0) {
        std::abort();
    }
    return 0;
}
