// mockserver: the mock update server on a loopback port, for trying the update programs by hand.
//
//   mockserver [--listen HOST:PORT] [--scenario FILE] [--root FOLDER]
//
// --scenario reads the directives of ParseScenario (tools/mockserver/mock_update_server.h);
// --root serves every file below FOLDER by its relative path. Prints the address it listens on
// and serves until interrupted (Ctrl+C or SIGTERM).
#include <signal.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "tools/mockserver/mock_update_server.h"

namespace {

int usage() {
    std::fprintf(stderr, "usage: mockserver [--listen HOST:PORT] [--scenario FILE] [--root FOLDER]\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    std::string host = "127.0.0.1";
    int port = 0;
    mockserver::Scenario scenario;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (i + 1 >= argc) {
            return usage();
        }
        const std::string value = argv[++i];
        if (arg == "--listen") {
            const size_t colon = value.rfind(':');
            if (colon == std::string::npos) {
                return usage();
            }
            host = value.substr(0, colon);
            port = std::atoi(value.c_str() + colon + 1);
        } else if (arg == "--scenario") {
            std::ifstream in(value);
            if (!in) {
                std::fprintf(stderr, "mockserver: cannot read %s\n", value.c_str());
                return 1;
            }
            std::ostringstream text;
            text << in.rdbuf();
            const std::string base = std::filesystem::path(value).parent_path().string();
            if (auto s = mockserver::ParseScenario(text.str(), base.empty() ? "." : base, scenario); !s.ok()) {
                std::fprintf(stderr, "mockserver: %s\n", s.reason().c_str());
                return 1;
            }
        } else if (arg == "--root") {
            if (auto s = mockserver::ParseScenario("dir / " + value, ".", scenario); !s.ok()) {
                std::fprintf(stderr, "mockserver: %s\n", s.reason().c_str());
                return 1;
            }
        } else {
            return usage();
        }
    }
    // Block the stop signals before the server's threads start, then wait for one.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    std::unique_ptr<mockserver::MockUpdateServer> server;
    if (auto s = mockserver::MockUpdateServer::Start(host, port, std::move(scenario), server); !s.ok()) {
        std::fprintf(stderr, "mockserver: %s\n", s.reason().c_str());
        return 1;
    }
    std::printf("mockserver listening on %s/\n", server->baseUrl().c_str());
    std::fflush(stdout);
    int signal = 0;
    sigwait(&stopSignals, &signal);
    server->stop();
    return 0;
}
