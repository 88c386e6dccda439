// The package check on any bytes as a zip archive: it decides without crashing, and what it
// accepts declares no more than the limit.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

#include "widgetinstall/package_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string path = "/tmp/zel-package-fuzz-" + std::to_string(::getpid()) + ".zip";
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    const widgetinstall::PackageVerdict verdict = widgetinstall::CheckPackage(path);
    if (verdict.accepted && (verdict.declaredBytes > widgetinstall::kMaxPackageBytes || !verdict.problems.empty())) {
        std::abort();
    }
    return 0;
}
