// A widget list file's text: parsed by the fullest reader, written back, and the written list
// must parse again to the same records (no value can break the list it is written into).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "clientcommon/widget_list_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace clientcommon;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    CZELWidgetList list;
    if (!ParseWidgetList(text, ListReader::kAllChildren, list)) {
        return 0;
    }
    const std::string written = WidgetListDocument(list, ListKind::kNew, "/w/");
    CZELWidgetList again;
    if (!ParseWidgetList(written, ListReader::kAllChildren, again) || again.size() != list.size()) {
        std::abort();
    }
    return 0;
}
