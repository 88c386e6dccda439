// The toolbox installer's rules for its three modes: what the search asks and writes, how the
// install and remove modes read the lists and find the widget, where a package goes and how
// its byte count reads, and the removal itself.
//
// Threads: the user-interface thread (the application state's owner).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "clientcommon/service_call.h"
#include "platform/win/file_system.h"
#include "toolbox/core/cobble_app.h"

namespace cobble {

// Search: reads the installed list (the search reader) into app.m_installedWidgets. `damaged`
// when the list exists but does not parse ("INVALID XML!"; the search goes on with what was
// read). The call asks for every widget of the installed package.
struct SearchStart {
    bool damaged = false;
    clientcommon::ServiceCall call;
};
SearchStart PrepareSearch(CCobbleInstallerApp& app);

// The service's reply: its widgets, values as they stand, become app.m_offeredWidgets; the
// ones not installed (by exact GROUP_NAME) are written as the new list, each with its folder
// and shortcut image. False when the new list could not be written.
bool TakeSearchReply(CCobbleInstallerApp& app, std::string_view reply);

// Install and remove: reads both lists with all 13 children (a missing list is empty). False
// when one exists but does not parse.
bool ReadBothLists(CCobbleInstallerApp& app);

// The record of `list` with this GUID; nullptr when none (an empty GUID matches nothing).
const clientcommon::CZELWidgetInfo* FindByGuid(const clientcommon::CZELWidgetList& list, std::string_view guid);

// "%.f KB/%.f KB": the bytes received and the widget's SIZE, each divided by 1024.
std::string InstallBytesLabel(uint64_t received, const std::string& size);

// A package is unpacked when its extension is exactly "zip" ("clock.ZIP" is not).
bool IsZipPackage(std::string_view localPath);

// Remove: the widget's folder (widgets folder + GROUP_NAME) with everything in it, then the
// installed list without it. Nothing is removed when the name is not a widget folder's name;
// when the folder is only partly removed the list keeps the widget, so removing it again
// finishes the work.
[[nodiscard]] platform::Status RemoveWidget(CCobbleInstallerApp& app, const clientcommon::CZELWidgetInfo& widget,
                                            platform::FileSystem& fs);

}  // namespace cobble
