// Zip entry names: an accepted name, appended to a folder, never leads out of it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string_view>

#include "clientcommon/zip_entry_name.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace clientcommon;
    const std::string_view name(reinterpret_cast<const char*>(data), size);
    // Only refused names are skipped; a name with any other verdict must stay inside the folder.
    if (CheckZipEntryName(name) == ZipNameVerdict::kRefused) {
        return 0;
    }
    const std::filesystem::path base("/target");
    // lexically_normal folds ".." without touching the disk: "a/../../x" becomes "/x", whose
    // relative form "../x" aborts.
    const std::filesystem::path joined = (base / std::string(name)).lexically_normal();
    const std::string rel = joined.lexically_relative(base).generic_string();
    // A result that names the folder itself or its parent also aborts, as does a NUL or backslash
    // in an accepted name.
    if (rel.empty() || rel == "." || rel == ".." || rel.rfind("../", 0) == 0 ||
        name.find('\0') != std::string_view::npos || name.find('\\') != std::string_view::npos) {
        std::abort();
    }
    return 0;
}
