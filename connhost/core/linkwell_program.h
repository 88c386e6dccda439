// The connection object host program, start to end: the start line in the debugger output and
// the crash handler, the road of LinkwellHost with the host's connection component and the
// session bus, and, once the object is handed over, the message loop until the component says
// Quit, the process gets SIGTERM (or SIGINT), or the component leaves the bus (an object nobody
// can reach is not kept serving). Then the object is withdrawn and the end line written.
//
// Needs a QCoreApplication. Threads: the main thread, the only one the program runs on.
#pragma once

#include <string>

namespace linkwell {

// Runs the program for `commandLine` (the words after the program's name, joined); returns the
// process's exit code, which is 0 on every path.
int RunLinkwell(const std::string& commandLine);

}  // namespace linkwell
