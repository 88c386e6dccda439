// Whether the suite's main program is running: a process whose executable file name is exactly
// "zelwork" (the Linux name of the main program's executable; the comparison is case-sensitive).
#pragma once

#include <string_view>
#include <vector>

#include "platform/win/process_snapshot.h"

namespace clientcommon {

inline constexpr std::string_view kMainProgramExe = "zelwork";

// Takes a snapshot of the running processes. False, with a trace, when none can be taken.
bool IsMainProgramRunning();
// The same test over a given snapshot (an empty one traces and gives false).
bool IsMainProgramRunningIn(const std::vector<platform::ProcessEntry>& processes);

}  // namespace clientcommon
