// CTidewaterApp: what every step of the widget update shares -- the settings read at start,
// the folders, the three widget lists (installed, offered by the service, chosen by the user)
// and the last reply the widget service gave.
//
// Ownership: main() owns the one instance; the dialog borrows it for its whole life. The
// object owns the lists and their records (they go with it).
// Threads: the user-interface thread, except m_strLastResult: the form poster writes it on its
// worker and then sends its reply message, so the dialog reads it while handling that message.
#pragma once

#include <string>

#include "clientcommon/zel_widget_info.h"
#include "platform/win/status.h"

namespace tidewater {

// The Linux name of the main program's executable, in the "install" folder.
inline constexpr std::string_view kMainProgramExe = "zelwork";

class CTidewaterApp {
public:
    // Reads the settings (clientcommon/suite_settings.h, widgetinstall/install_location.h).
    void LoadSettings();
    // Creates the update folder (with missing parents). False when it cannot be made.
    bool CreateUpdateFolder() const;

    // The main program the updater starts when it ends: the "install" folder + "zelwork";
    // empty when the installation folder is unknown (nothing is started then).
    std::string MainProgramPath() const;
    // The end of every run (after the dialog, or at once when another updater runs): starts the
    // main program again (MainProgramPath(), no arguments). Failure when it cannot be started.
    [[nodiscard]] platform::Status RestartMainProgram() const;

    std::string m_strLocale = "0";     // decimal "Locale" setting, the service's LCID
    std::string m_strWidgetService;    // "AppWidgetServerRoot"
    std::string m_strWidgetsFolder;    // data folder + "Widgets/"
    std::string m_strPackageVersion;   // "PackageVersion"
    std::string m_strUpdateFolder;     // data folder + "AppUpdate/": where packages are downloaded
    std::string m_strInstallFolder;    // "install", with its trailing "/"
    std::string m_strInstallLocation;  // "InstallLocation": where "Rebooting.inf" lives
    clientcommon::CZELWidgetList m_installedWidgets;
    clientcommon::CZELWidgetList m_offeredWidgets;
    clientcommon::CZELWidgetList m_chosenWidgets;  // copies of the offered widgets being updated
    std::string m_strLastResult;                   // see the threads note above
};

}  // namespace tidewater
