// A snapshot of the running processes, as Toolhelp gives one: every process visible in /proc
// with its parent and the file name of its executable ("zelwork" for /opt/zelwork/bin/zelwork).
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "platform/win/status.h"

namespace platform {

struct ProcessEntry {
    pid_t pid = 0;
    pid_t parentPid = 0;
    // The executable's file name: from /proc/<pid>/exe when readable (the user's own processes),
    // else the file name of argv[0], else the kernel's short name (kernel threads).
    std::string exeName;
};

// Every process at the time of the call, in pid order. Processes that end while the snapshot
// is taken are left out. Fails only when /proc cannot be read.
[[nodiscard]] Status TakeProcessSnapshot(std::vector<ProcessEntry>& out);

// The pids of the running processes whose exeName equals `exeName` exactly (case-sensitive).
// Empty when none, or when no snapshot could be taken.
std::vector<pid_t> FindProcessesByExeName(std::string_view exeName);

// The entry of one process from a given /proc folder (tests point it at a fake tree); false
// when the process is gone or the folder holds no process.
bool ReadProcessEntry(const std::filesystem::path& procPidFolder, ProcessEntry& out);

}  // namespace platform
