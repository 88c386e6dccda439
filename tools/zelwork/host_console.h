// HostConsole: the host's command line, driven as a person would drive the main program:
//
//   phones                              the attached phones
//   attach LINE [NAME=VALUE...]         a phone on LINE (socket:PATH, serial:PATH, or a path);
//                                       NAME=VALUE sets a property, identity=TEXT the identity
//   detach ID                           the phone goes, as a cable pulled
//   start PROGRAM [ARG...]              starts a child program with "WND:<this window>" last
//   post HWND MESSAGE [WPARAM [LPARAM]] posts a message (a registered name such as
//                                       ZELM_POSTOWEB, WM_APP, or a number)
//   send HWND MESSAGE [WPARAM [LPARAM]] sends one and prints the answer
//   busy on|off                         another program holds the phone (ZEL_SYNC_ENABLE)
//   show on|off                         the answer to a child's WM_APP
//   host CONNECTION [CLASS]             starts a connection object host (linkwell, beside this
//                                       program) for CONNECTION, making CLASS ({...}; the probe
//                                       class unless given)
//   objects                             objects the connection object hosts handed over
//   call CONNECTION                     asks the object of CONNECTION where it lives (Describe)
//   dismiss CONNECTION                  tells the connection object host of CONNECTION to quit
//   quit                                ends the host
// Words are separated by blanks; "double quotes" keep blanks in one word.
//
// Threads: the host's main thread.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "tools/zelwork/host_window.h"
#include "tools/zelwork/suite_host.h"

namespace zelwork {

// The words of one command line.
std::vector<std::string> SplitCommand(const std::string& line);

class HostConsole {
public:
    // Borrows the window and the host, which outlive the console.
    HostConsole(HostWindow& window, SuiteHost& host, std::function<void(const std::string&)> say)
        : m_window(window), m_host(host), m_say(std::move(say)) {}

    // Runs one command line; what it has to say goes to `say`. False after "quit".
    bool Execute(const std::string& line);

    // Attaches a phone from "LINE[,NAME=VALUE...]" (the --phone form of the command line).
    bool AttachFromSpec(const std::string& spec);

private:
    bool attach(const std::string& line, const std::vector<std::string>& settings);
    void message(bool send, const std::vector<std::string>& words);
    void startObjectHost(const std::vector<std::string>& words);
    void callObject(const std::string& command, const std::string& word);

    HostWindow& m_window;  // borrowed
    SuiteHost& m_host;     // borrowed
    std::function<void(const std::string&)> m_say;
};

}  // namespace zelwork
