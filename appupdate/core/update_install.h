// UpdateInstall: step 2 of the widget update, once every package arrived. For each chosen
// widget, in order: its package (update folder + the file name of FILE_URL) is copied into its
// folder (widgets folder + GROUP_NAME) with the file installer, over the old file, in 1024-byte
// blocks; what cannot be put in place is deferred to "Rebooting.inf". A zipped widget
// (IS_ZIPPED "YES") then has the archive named by EXE_FILENAME unpacked into its folder; once
// every file is copied, the archives are unpacked one after another, on the extractor's worker,
// in the chosen order.
//
// A zipped package is checked whole before it is copied (widgetinstall/package_check.h): a
// refused one is neither copied nor unpacked, and its download is removed. Once every widget is
// done, the installed list is rewritten with the widgets that were updated or deferred (their
// new versions and shortcut images) -- a widget whose package was refused or failed keeps the
// entry of the version its files still are.
//
// Ownership: owned by the update's window; borrows the application state and the file
// system, which outlive it. Threads: the user-interface thread; the hooks run there.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "appupdate/core/tidewater_app.h"
#include "appupdate/core/update_steps.h"
#include "platform/win/file_system.h"
#include "widgetinstall/file_installer.h"
#include "widgetinstall/package_extractor.h"

namespace tidewater {

class UpdateInstall {
public:
    struct Hooks {
        // A file is being copied (the updater's message 1274 with its name).
        std::function<void(const std::string& fileName)> installing;
        // After every block: the bytes copied in this run. The window moves its bar and lets its
        // messages run.
        std::function<void(uint64_t copied)> progress;
        // The copies are done; archives are being unpacked (the progress window shows percent).
        std::function<void()> unpacking;
        // Every widget is done and the installed list rewritten. Called once: from Run when no
        // archive is unpacked, else when the last archive is told.
        std::function<void()> finished;
    };

    UpdateInstall(CTidewaterApp& app, platform::FileSystem& fs, Hooks hooks, platform::HWND extractionProgress = 0);
    ~UpdateInstall();

    // Installs every chosen widget (see above).
    void Run();

    // Parallel to the application's chosen list.
    const std::vector<WidgetResult>& Results() const { return m_results; }
    // Some file waits for the main program's next start.
    bool RebootNeeded() const;

private:
    void installOne(size_t index);
    void extracted(size_t index, const widgetinstall::PackageExtractor::Result& result);
    void finishWhenDone();

    CTidewaterApp& m_app;        // borrowed
    platform::FileSystem& m_fs;  // borrowed
    Hooks m_hooks;
    widgetinstall::CFileInstaller m_installer;
    widgetinstall::PackageExtractor m_extractor;
    std::vector<WidgetResult> m_results;
    std::vector<std::pair<size_t, widgetinstall::PackageExtractor::Job>> m_archives;  // to unpack after the copies
    size_t m_extracting = 0;
    bool m_copying = false;
    bool m_finished = false;
};

}  // namespace tidewater
