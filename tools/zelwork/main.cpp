// zelwork: the main program's stand-in host. Its top-level window of class
// "Orvane_Kestrel_Main_Class" answers the programs' window messages (host_window.h), the
// connection manager, device list, model catalogue and connection component are served on the
// session bus (suite_host.h) over the phones attached, and commands on stdin drive it as a
// person would (host_console.h). Everything it receives is printed, one line each. At its start
// it first puts in place the files an update deferred to it ("Rebooting.inf").
//
//   zelwork [--catalogue FILE] [--phone LINE[,NAME=VALUE...]]...
//
// Exit status: 0 after "quit" (or the end of stdin with --exit-at-eof); 1 when another host
// runs (the mutex "Orvane_Zelwork") or the components cannot be served; 2 for usage.
#include <unistd.h>

#include <QCoreApplication>
#include <QSocketNotifier>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "platform/win/named_mutex.h"
#include "platform/win/window_messages.h"
#include "tools/zelwork/deferred_replacements.h"
#include "tools/zelwork/host_console.h"
#include "tools/zelwork/host_window.h"
#include "tools/zelwork/suite_host.h"

namespace {

// One line at a time, whichever thread says it.
void say(const std::string& line) {
    static std::mutex mutex;
    std::lock_guard lock(mutex);
    std::fputs((line + "\n").c_str(), stdout);
    std::fflush(stdout);
}

int usage() {
    std::fputs(
        "usage: zelwork [--catalogue FILE] [--phone LINE[,NAME=VALUE...]]... [--exit-at-eof]\n"
        "  LINE is socket:PATH (a `phonesim serve --socket` phone), serial:PATH (a pseudo-terminal or\n"
        "  a device node such as /dev/ttyACM0), or a path of either kind. NAME=VALUE sets a phone's\n"
        "  property (\"IMEI\", \"Model Name\", \"TXMTU\", ...), identity=TEXT its identity string.\n"
        "  Commands on stdin: phones, attach, detach, start, post, send, busy, show, host, objects, call,\n"
        "  dismiss, quit.\n",
        stderr);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    std::string catalogueFile;
    std::vector<std::string> phones;
    bool exitAtEof = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--catalogue" && i + 1 < argc) {
            catalogueFile = argv[++i];
        } else if (arg == "--phone" && i + 1 < argc) {
            phones.push_back(argv[++i]);
        } else if (arg == "--exit-at-eof") {
            exitAtEof = true;
        } else {
            return usage();
        }
    }

    QCoreApplication app(argc, argv);
    platform::NamedMutex mutex = platform::NamedMutex::Create("Orvane_Zelwork");
    if (!mutex.owned()) {
        say(mutex.outcome() == platform::NamedMutex::Outcome::kAlreadyExists
                ? "zelwork: another host runs (the mutex Orvane_Zelwork is held)"
                : "zelwork: cannot take the mutex Orvane_Zelwork: " + mutex.reason());
        return 1;
    }
    zelwork::ApplyDeferredReplacements(say);
    zelwork::SuiteHostOptions options;
    if (!catalogueFile.empty()) {
        if (platform::Status s = zelwork::ModelCatalogue::Load(catalogueFile, &options.catalogue); !s) {
            say("zelwork: " + s.reason());
            return 1;
        }
    }
    options.log = say;
    zelwork::HostWindow window(say);
    std::unique_ptr<zelwork::SuiteHost> host;
    if (platform::Status s = zelwork::SuiteHost::Start(std::move(options), &host); !s) {
        say("zelwork: " + s.reason());
        return 1;
    }
    zelwork::HostConsole console(window, *host, say);
    for (const std::string& phone : phones) {
        if (!console.AttachFromSpec(phone))
            return 1;
    }
    say("zelwork window " + std::to_string(window.handle()));

    // Commands arrive on stdin, read as they come, on this (the window's) thread.
    std::string pending;
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        char chunk[4096];
        const ssize_t n = ::read(STDIN_FILENO, chunk, sizeof chunk);
        if (n <= 0) {
            input.setEnabled(false);  // stdin ended: the host keeps serving unless told otherwise
            if (exitAtEof)
                platform::PostQuitMessage(0);
            return;
        }
        pending.append(chunk, static_cast<size_t>(n));
        for (size_t nl; (nl = pending.find('\n')) != std::string::npos;) {
            const std::string line = pending.substr(0, nl);
            pending.erase(0, nl + 1);
            if (!console.Execute(line)) {
                input.setEnabled(false);
                platform::PostQuitMessage(0);
                return;
            }
        }
    });
    const int code = platform::RunMessageLoop();
    host.reset();  // frees every phone before the window goes
    return code;
}
