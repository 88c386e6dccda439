/*
 * Picks and runs the route to an updater. UpdaterPath joins the install folder and the executable
 * name, and HandOverOps::Default binds the three operations to the real process check, settings
 * write and process start. HandOverToUpdater asks mainProgramRunning first and then takes one of
 * two branches: it either writes RunUpdate and posts through the link, or starts the updater
 * itself.
 */
#include "updatecheck/core/hand_over.h"

#include "clientcommon/main_program.h"
#include "clientcommon/suite_settings.h"
#include "platform/win/debug_out.h"
#include "platform/win/process_start.h"

namespace watchtower {

std::string UpdaterPath(std::string_view installFolder, PanelKind kind) {
    // Any kind other than kFullUpdate, kDeviceUpdate included, gives the widget updater. No
    // separator is added, so "/opt/zelwork/" gives "/opt/zelwork/zelfull".
    return std::string(installFolder) +
           std::string(kind == PanelKind::kFullUpdate ? kFullUpdaterExe : kWidgetUpdaterExe);
}

HandOverOps HandOverOps::Default() {
    HandOverOps ops;
    ops.mainProgramRunning = [] { return clientcommon::IsMainProgramRunning(); };
    ops.writeRunUpdate = [](std::string_view path) { return clientcommon::WriteRunUpdate(path); };
    // The argument list is empty, so only the path reaches the new process.
    ops.startUpdater = [](const std::string& path) { return platform::StartProcess(path, {}).status; };
    return ops;
}

HandOverResult HandOverToUpdater(const std::string& updaterPath, MainProgramLink& link, const HandOverOps& ops) {
    HandOverResult result;
    if (ops.mainProgramRunning()) {
        if (!ops.writeRunUpdate(updaterPath)) {
            platform::DebugOut("Watchtower: RunUpdate could not be written\r\n");
            result.outcome = HandOverResult::Outcome::kCloseNotAsked;
        } else {
            result.outcome = link.AskCloseForUpdate() ? HandOverResult::Outcome::kMainProgramAsked
                                                      : HandOverResult::Outcome::kCloseNotAsked;
        }
        return result;
    }
    const platform::Status started = ops.startUpdater(updaterPath);
    if (started) {
        result.outcome = HandOverResult::Outcome::kUpdaterStarted;
    } else {
        result.outcome = HandOverResult::Outcome::kUpdaterNotStarted;
        // Only this outcome carries a reason; the other outcomes leave it empty.
        result.reason = started.reason();
    }
    return result;
}

}  // namespace watchtower
