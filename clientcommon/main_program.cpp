/*
 * Decides whether the main program runs by scanning a snapshot of processes for one whose
 * executable name equals kMainProgramExe exactly. Taking the snapshot is kept apart from the scan,
 * so the scan can also run on a list the caller supplies.
 */
#include "clientcommon/main_program.h"

#include "platform/win/debug_out.h"

namespace clientcommon {

bool IsMainProgramRunning() {
    std::vector<platform::ProcessEntry> processes;
    if (!platform::TakeProcessSnapshot(processes).ok()) {
        platform::DebugOut("CreateToolhelp32Snapshot (of processes)");
        return false;
    }
    return IsMainProgramRunningIn(processes);
}

bool IsMainProgramRunningIn(const std::vector<platform::ProcessEntry>& processes) {
    if (processes.empty()) {
        platform::DebugOut("Process32First");
        return false;
    }
    for (const platform::ProcessEntry& p : processes) {
        if (p.exeName == kMainProgramExe) {
            return true;
        }
    }
    return false;
}

}  // namespace clientcommon
