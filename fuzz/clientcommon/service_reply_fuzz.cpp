// The widget web service's reply, in either escaping, parsed as the update programs do; every
// widget that comes out has a name that stays inside the widgets folder.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "clientcommon/folder_path.h"
#include "clientcommon/widget_list_file.h"
#include "clientcommon/widget_service.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace clientcommon;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    for (ValueTrim trim : {ValueTrim::kTrim, ValueTrim::kKeep}) {
        CZELWidgetList list;
        (void)ParseServiceReply(text, trim, list);
        if (list.size() > kMaxWidgets) {
            std::abort();
        }
        for (const auto& w : list) {
            if (!IsSafeFileName(w->Get(CZELWidgetInfo::GROUP_NAME))) {
                std::abort();
            }
            const std::string shortcut = ShortcutPath("/w/", *w);
            if (!shortcut.empty() && shortcut.rfind(WidgetFolder("/w/", *w), 0) != 0) {
                std::abort();
            }
            (void)DecodeShortcutBase64(w->Get(CZELWidgetInfo::SHORTCUT_BINARY));
        }
    }
    return 0;
}
