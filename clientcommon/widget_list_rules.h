// How the update programs rewrite the widget lists after an update, an install, a removal and a
// search (the list files: widget_list_file.h). Each function writes the files itself and
// returns false when a list could not be written (the programs do not report it; the old file
// stays). User-interface thread.
#pragma once

#include <string>

#include "clientcommon/zel_widget_info.h"

namespace clientcommon {

// Application updater, once the packages are downloaded: every installed record whose
// GROUP_NAME equals that of an updated widget takes the update's GUID, GROUP_NAME,
// GROUP_VERSION, CRC, SIZE, FILE_URL (as its downloaded file), SHORTCUT_IMAGE,
// SHORTCUT_BINARY, WIDTH, HEIGHT, tooltip and release-note texts and IS_ZIPPED, and gets its
// shortcut image written; then the whole installed list is written in its order.
bool WriteInstalledListAfterUpdate(const std::string& widgetsFolder, CZELWidgetList& installed,
                                   const CZELWidgetList& updated);

// Toolbox installer, after installing `widget` from `localFile`: the installed list becomes
// every record with another GUID followed by the widget (its EXEC_URL from the local file);
// the new list every record with another GUID.
bool WriteListsAfterInstall(const std::string& widgetsFolder, const CZELWidgetList& installed,
                            const CZELWidgetList& newList, const CZELWidgetInfo& widget, const std::string& localFile);

// Toolbox installer, after removing the widget `guid`: the installed list without it.
bool WriteInstalledListAfterRemoval(const std::string& widgetsFolder, const CZELWidgetList& installed,
                                    const std::string& guid);

// Toolbox installer's search: marks every offered widget whose GROUP_NAME equals an installed
// one (exact, case-sensitive) with m_nInstalled = 1, and writes the unmarked ones, in reply
// order, as the new list, creating each one's folder and writing its shortcut image.
bool WriteNewListAfterSearch(const std::string& widgetsFolder, CZELWidgetList& offered,
                             const CZELWidgetList& installed);

}  // namespace clientcommon
