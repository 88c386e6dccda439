/*
 * Helpers for the three modes, each working on the application state's lists. The search clears
 * and reads the installed list, then replaces the offered list from the service's reply and writes
 * the new list. Install and remove both read both lists and look a widget up by GUID. Removal
 * deletes the folder before it touches the installed list.
 */
#include "toolbox/core/toolbox_steps.h"

#include <cstdio>

#include "clientcommon/folder_path.h"
#include "clientcommon/widget_list_rules.h"
#include "clientcommon/widget_service.h"
#include "widgetinstall/widget_removal.h"

namespace cobble {

using F = clientcommon::CZELWidgetInfo::Field;

SearchStart PrepareSearch(CCobbleInstallerApp& app) {
    // Cleared first, so a widget that is no longer in the file is not kept from an earlier read.
    app.m_installedWidgets.clear();
    SearchStart start;
    // Only an unparsable list counts as damaged. A missing list is read as empty and is not
    // reported.
    start.damaged = clientcommon::ReadWidgetList(app.InstalledListPath(), clientcommon::ListReader::kToolboxSearch,
                                                 app.m_installedWidgets) == clientcommon::ListReadResult::kUnparsable;
    start.call = clientcommon::PackageWidgetsCall(app.m_strWidgetService, app.m_strPackageVersion, app.m_strLocale);
    return start;
}

bool TakeSearchReply(CCobbleInstallerApp& app, std::string_view reply) {
    app.m_offeredWidgets.clear();
    // A failed parse may have added some entries, so the list is cleared again.
    if (!clientcommon::ParseServiceReply(reply, clientcommon::ValueTrim::kKeep, app.m_offeredWidgets)) {
        // The new list is still written below, so after a reply with no list the new list holds no
        // widgets.
        app.m_offeredWidgets.clear();  // no list in the reply: nothing new
    }
    return clientcommon::WriteNewListAfterSearch(app.m_strWidgetsFolder, app.m_offeredWidgets, app.m_installedWidgets);
}

bool ReadBothLists(CCobbleInstallerApp& app) {
    app.m_installedWidgets.clear();
    app.m_newWidgets.clear();
    // Both lists are read before either result is checked, so each list holds whatever could be
    // read even when the call returns false.
    const auto installed = clientcommon::ReadWidgetList(app.InstalledListPath(), clientcommon::ListReader::kAllChildren,
                                                        app.m_installedWidgets);
    const auto fresh =
        clientcommon::ReadWidgetList(app.NewListPath(), clientcommon::ListReader::kAllChildren, app.m_newWidgets);
    return installed != clientcommon::ListReadResult::kUnparsable && fresh != clientcommon::ListReadResult::kUnparsable;
}

const clientcommon::CZELWidgetInfo* FindByGuid(const clientcommon::CZELWidgetList& list, std::string_view guid) {
    if (guid.empty()) {
        return nullptr;
    }
    // The first match in list order wins, so with a duplicate GUID the later entries are never
    // found. The comparison is exact, so case counts.
    for (const auto& widget : list) {
        if (widget->Get(F::GUID) == guid) {
            return widget.get();
        }
    }
    return nullptr;
}

std::string InstallBytesLabel(uint64_t received, const std::string& size) {
    char text[96];
    // "%.f" rounds to whole kilobytes: 12288 bytes received with SIZE "102400" gives "12 KB/100
    // KB". A SIZE that strtod cannot read counts as 0, which gives "0 KB".
    std::snprintf(text, sizeof text, "%.f KB/%.f KB", static_cast<double>(received) / 1024.0,
                  std::strtod(size.c_str(), nullptr) / 1024.0);
    return text;
}

bool IsZipPackage(std::string_view localPath) {
    return clientcommon::PathExtension(localPath) == "zip";
}

platform::Status RemoveWidget(CCobbleInstallerApp& app, const clientcommon::CZELWidgetInfo& widget,
                              platform::FileSystem& fs) {
    // When the folder cannot be removed, the reason is returned and the installed list is not
    // touched.
    if (platform::Status s = widgetinstall::RemoveWidgetFolder(fs, app.m_strWidgetsFolder, widget.Get(F::GROUP_NAME));
        !s) {
        return s;
    }
    // This runs only after the folder is gone. If the write fails, the folder is removed but the
    // list still names the widget.
    if (!clientcommon::WriteInstalledListAfterRemoval(app.m_strWidgetsFolder, app.m_installedWidgets,
                                                      widget.Get(F::GUID))) {
        return platform::Status::Error("the installed list could not be written");
    }
    return platform::Status::Ok();
}

}  // namespace cobble
