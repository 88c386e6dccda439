// CWatchtowerApp: the state every step of the live-update check shares -- the settings read at
// start (with the installation folder and "EnableBinaryUpgrade", which the buttons and the
// dialog read), the manifest's offer, the two widget lists, the main program's window and the last
// text a worker left for the dialog.
//
// Ownership: the program's main() owns the one instance; the dialog borrows it for its whole
// life. The object owns both widget lists and their records.
// Threads: the user-interface thread, except m_strLastResult: the downloader and the form
// poster write it on their worker threads and then send their completion message, so the
// dialog reads it while handling that message (the worker waits for the handler).
#pragma once

#include <cstdint>
#include <string>

#include "clientcommon/zel_widget_info.h"
#include "platform/win/win_types.h"

namespace watchtower {

inline constexpr std::string_view kManifestFileName = "ZEL_LIVEUPDATE.xml";

class CWatchtowerApp {
public:
    // Fills the settings from the suite's settings (clientcommon/suite_settings.h): server
    // roots, folders, locale and the installed package version. Does not touch the disk.
    void LoadSettings();

    // Creates the live-update folder (with missing parents). False when it cannot be made.
    bool CreateLiveUpdateFolder() const;

    // Server root + manifest file name, and where the manifest is downloaded to.
    std::string ManifestAddress() const { return m_strServerRoot + m_strManifestFileName; }
    std::string ManifestPath() const { return m_strLiveUpdateFolder + m_strManifestFileName; }

    std::string m_strServerRoot;        // "LiveUpdateServerRoot", ends with "/"
    std::string m_strLiveUpdateFolder;  // data folder + "LiveUpdate/"
    std::string m_strManifestFileName{kManifestFileName};
    std::string m_strLocale = "0";        // decimal "Locale" setting
    std::string m_strCountry = "0";       // decimal "Country" setting
    std::string m_strWidgetService;       // "AppWidgetServerRoot"
    std::string m_strWidgetsFolder;       // data folder + "Widgets/"
    std::string m_strPackageVersion;      // installed, "PackageVersion"; empty when missing
    std::string m_strInstallFolder;       // "install", the updaters' folder, ends with "/"
    uint32_t m_nEnableBinaryUpgrade = 0;  // "EnableBinaryUpgrade": the device tab
    std::string m_strOfferedVersion;      // the country's package in the manifest
    std::string m_strReleaseNote;         // that package's note in the user's language
    int m_nFullUpdate = 0;                // 1 when the offered version is newer
    std::string m_strPackageRegion;       // ZELREGION of the last manifest package examined
    clientcommon::CZELWidgetList m_installedWidgets;
    clientcommon::CZELWidgetList m_offeredWidgets;
    platform::HWND m_hMainWindow = 0;  // from "WND:"; 0 without a main program
    std::string m_strLastResult;       // see the threads note above
};

}  // namespace watchtower
