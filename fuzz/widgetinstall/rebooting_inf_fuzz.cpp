// "Rebooting.inf" from any bytes: the deferred replacements read back the same after the file
// is written again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "widgetinstall/rebooting_inf.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using widgetinstall::RebootingInf;
    const RebootingInf first = RebootingInf::Parse(std::string_view(reinterpret_cast<const char*>(data), size));
    const RebootingInf second = RebootingInf::Parse(first.Text());
    const auto a = first.Replacements();
    const auto b = second.Replacements();
    if (a.size() != b.size()) {
        std::abort();
    }
    for (size_t i = 0; i < a.size(); ++i) {
        if (a[i].section != b[i].section || a[i].source != b[i].source || a[i].destination != b[i].destination) {
            std::abort();
        }
    }
    return 0;
}
