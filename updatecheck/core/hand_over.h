// The hand-over to an updater once the user agreed to close the suite: the full-package
// updater ("zelfull", outside the suite's programs) or the widget updater ("tidewater"), both
// in the suite's installation folder. With the main program running, the updater's path is
// left in "Stage\RunUpdate" and the main program is asked to close and start it; otherwise the
// updater is started directly (its path one argv element, no shell).
//
// Threads: the user-interface thread.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "platform/win/status.h"
#include "updatecheck/core/main_program_link.h"
#include "updatecheck/core/panel_content.h"

namespace watchtower {

// The Linux names of the updaters' executables.
inline constexpr std::string_view kFullUpdaterExe = "zelfull";
inline constexpr std::string_view kWidgetUpdaterExe = "tidewater";

// The installation folder (the "install" setting, used as a prefix: it ends with "/") followed
// by the updater of `kind` (kFullUpdate or kWidgetUpdate).
std::string UpdaterPath(std::string_view installFolder, PanelKind kind);

// What the hand-over does to the machine; the defaults are the real ones, tests replace them.
struct HandOverOps {
    // Whether a process "zelwork" runs (clientcommon/main_program.h).
    std::function<bool()> mainProgramRunning;
    // Writes "Stage\RunUpdate" for the current user.
    std::function<bool(std::string_view)> writeRunUpdate;
    // Starts the updater without arguments.
    std::function<platform::Status(const std::string&)> startUpdater;

    static HandOverOps Default();
};

struct HandOverResult {
    enum class Outcome {
        kMainProgramAsked,  // "RunUpdate" written and "ZEL_CLOSE_FROM_UPDATE" posted
        kUpdaterStarted,    // no main program: the updater runs
        kCloseNotAsked,     // the main program runs but could not be asked (tell the user)
        kUpdaterNotStarted  // the updater could not be started (tell the user, with the reason)
    };
    Outcome outcome = Outcome::kUpdaterNotStarted;
    std::string reason;  // kUpdaterNotStarted: why
};

// Hands over to `updaterPath`. "RunUpdate" is written before the main program is asked, so
// it is there when the main program reads it; when it cannot be written the main program is
// not asked (it would close and start nothing).
HandOverResult HandOverToUpdater(const std::string& updaterPath, MainProgramLink& link, const HandOverOps& ops);

}  // namespace watchtower
