// CCobbleInstallerApp: what the toolbox installer's mode shares -- the settings read at start,
// the widgets folder and the two lists' names, the installed, offered and new widget lists,
// the main program's window and the mode from the command line, and the last reply the widget
// service gave.
//
// Ownership: main() owns the one instance; the mode's window borrows it for its whole life. The
// object owns the lists and their records.
// Threads: the user-interface thread, except m_strLastResult: the form poster writes it on its
// worker and then sends its reply message, so the window reads it while handling that message.
#pragma once

#include <string>

#include "clientcommon/widget_list_file.h"
#include "clientcommon/zel_widget_info.h"
#include "toolbox/core/mode_args.h"

namespace cobble {

class CCobbleInstallerApp {
public:
    // Reads the settings (clientcommon/suite_settings.h).
    void LoadSettings();
    // Creates the widgets folder (with missing parents). False when it cannot be made.
    bool CreateWidgetsFolder() const;
    // Takes the mode, the GUID and the main program's window from the command line.
    void TakeArgs(const CobbleArgs& args);

    std::string InstalledListPath() const { return m_strWidgetsFolder + m_strInstalledListName; }
    std::string NewListPath() const { return m_strWidgetsFolder + m_strNewListName; }

    std::string m_strWidgetService;  // "AppWidgetServerRoot"
    std::string m_strLocale = "0";   // decimal "Locale" setting, the service's LCID
    std::string m_strWidgetsFolder;  // data folder + "Widgets/"
    std::string m_strInstalledListName{clientcommon::kInstalledListName};
    std::string m_strNewListName{clientcommon::kNewListName};
    std::string m_strPackageVersion;  // "PackageVersion"
    clientcommon::CZELWidgetList m_installedWidgets;
    clientcommon::CZELWidgetList m_offeredWidgets;
    clientcommon::CZELWidgetList m_newWidgets;  // the new list (install and remove modes)
    platform::HWND m_hMainWindow = 0;           // "WND:"; 0 without a main program
    bool m_bSearchMode = false;
    bool m_bInstallMode = false;
    bool m_bRemoveMode = false;
    std::string m_strGuid;        // "GUID="
    std::string m_strLastResult;  // see the threads note above
};

}  // namespace cobble
