// `zelsync serve`: the engine as a SyncML server over HTTP for a folder of items.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "tools/zelsync/served_session.h"

// The command line of `zelsync serve`, parsed.
struct ServeCommandLine {
    std::string host;    // --listen HOST:PORT
    uint16_t port = 0;   //   0: any free port (the chosen one is printed)
    ServeConfig config;  // --store vcard:DIR, --uri NAME, --user USER:PASS, --auth md5|basic
    bool userGiven = false;
    bool once = false;                      // --once
    std::chrono::seconds idleTimeout{120};  // --timeout SECONDS
    size_t maxSessions = 8;                 // --max-sessions N (at most 16: toolkit instances)
};

// Parses the arguments after "serve". On error the result is empty and *error says why.
std::optional<ServeCommandLine> ParseServeCommandLine(const std::vector<std::string>& args, std::string* error);

// Removes from the item folder the temporary files a write cut short (a kill) left behind:
// ".zelsync-" and six characters (CFileFolderAction's), regular files only. None can be in use
// before the first session, so serve does this at start. Returns how many were removed.
size_t RemoveLeftoverTemporaryFiles(const std::filesystem::path& folder);

// The usage text of `zelsync serve`.
const char* ServeUsage();

// Runs the subcommand with the arguments after "zelsync" (argv[0] is "serve"). Returns the
// exit status: 0 after a stop by SIGINT/SIGTERM; with --once the session's result (0 completed,
// 1 failed); 2 for a usage error, 1 when the server cannot start.
int RunServeCommand(int argc, char** argv);
