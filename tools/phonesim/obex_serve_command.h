// `phonesim serve`: the phone on a line, as a USB phone's OBEX port would be: its OBEX server
// front (SyncML sync target, folder description) served on a Unix socket or a pseudo-terminal.
#pragma once

#include <string>
#include <vector>

namespace phonesim {

// args: DIR and the options after `serve`. Exit status: 0 after the last served connection
// (with --once) or never (it serves until killed); 1 for a store or line that cannot be set
// up; 2 for usage.
int RunObexServeCommand(const std::vector<std::string>& args);

}  // namespace phonesim
