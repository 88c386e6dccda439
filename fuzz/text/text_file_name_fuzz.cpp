// Any bytes as a name from outside: a name found safe is one path component that means only
// itself - joined to a folder it names a direct child of that folder, and it is valid UTF-8
// without control characters.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/text/file_name.h"
#include "platform/text/utf8.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace platform::text;
    const std::string_view name(reinterpret_cast<const char*>(data), size);
    if (!IsSafeFileName(name))
        return 0;
    const std::filesystem::path folder = "/srv/store";
    const std::filesystem::path joined = folder / std::string(name);
    if (joined.parent_path() != folder || joined.filename() != std::string(name))
        std::abort();
    if (joined.lexically_normal().parent_path() != folder)
        std::abort();
    if (!IsValidUtf8(name) || name.find('\0') != std::string_view::npos)
        std::abort();
    for (const char c : name) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            std::abort();
    }
    return 0;
}
