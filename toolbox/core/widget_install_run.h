// WidgetInstallRun: install mode once a new widget's package has arrived in its folder. A
// ".zip" package (extension exactly "zip") is checked whole and unpacked into the widget's
// folder (widgetinstall/package_extractor.h); then both lists are rewritten -- the installed
// list with the widget (replacing an entry of the same GUID), the new list without it. A
// package that is refused or does not come out whole is removed again and the lists stay as
// they were, so the widget is neither half installed nor listed as installed.
//
// Ownership: owned by the install window; borrows the application state and the file system,
// which outlive it. Threads: the user-interface thread; `done` runs there (from PackageArrived
// itself when there is nothing to unpack).
#pragma once

#include <functional>
#include <string>

#include "clientcommon/zel_widget_info.h"
#include "platform/win/file_system.h"
#include "toolbox/core/cobble_app.h"
#include "widgetinstall/package_extractor.h"

namespace cobble {

class WidgetInstallRun {
public:
    enum class Outcome { kInstalled, kRefused, kFailed };
    using Done = std::function<void(Outcome outcome, const std::string& reason)>;

    // `widget` is copied; `progress` (0: none) shows the unpacking in percent.
    WidgetInstallRun(CCobbleInstallerApp& app, const clientcommon::CZELWidgetInfo& widget, Done done,
                     platform::HWND progress = 0, platform::FileSystem& fs = platform::DefaultFileSystem());

    // The package arrived at `localFile`.
    void PackageArrived(const std::string& localFile);

private:
    void finish(const widgetinstall::PackageExtractor::Result& result);

    CCobbleInstallerApp& m_app;  // borrowed
    clientcommon::CZELWidgetInfo m_widget;
    Done m_done;
    platform::FileSystem& m_fs;  // borrowed
    std::string m_localFile;
    widgetinstall::PackageExtractor m_extractor;
};

}  // namespace cobble
