// Starting other programs: the main program, an updater, a child program with "WND:<handle>",
// and the shell's "open" for documents and addresses. No shell ever parses a command line here:
// arguments travel as argv elements, so nothing in a path or an address can become a command.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/win/status.h"

namespace platform {

struct ProcessStartOptions {
    // Working folder of the new process; empty keeps the caller's.
    std::filesystem::path workingDirectory;
};

struct ProcessStartResult {
    Status status;   // failure: the program could not be found or executed
    pid_t pid = -1;  // the new process, when started
};

// Starts `program` with `args` as argv[1..] and returns once the program is running (exec
// succeeded) or has failed to start. A `program` without "/" is looked up in PATH. The new
// process is detached, as a Windows process whose handle was closed at once: it runs in a
// session of its own, is never a zombie of the caller and outlives it. Any thread.
[[nodiscard]] ProcessStartResult StartProcess(const std::filesystem::path& program,
                                              const std::vector<std::string>& args,
                                              const ProcessStartOptions& options = {});

// The shell's default action for `target` (ShellExecute's "open"): an executable file is
// started directly; anything else (a document, a folder, an address) goes to xdg-open, which
// picks the user's application. Success means the program or xdg-open started; what the opened
// application does later is not seen. Targets that are empty or start with "-" are refused
// (they would read as options).
[[nodiscard]] Status ShellOpen(const std::string& target);

// Finds `name` in the folders of $PATH; empty when absent. A name with "/" is returned as is
// when it is an executable file.
std::filesystem::path FindExecutable(const std::string& name);

}  // namespace platform
