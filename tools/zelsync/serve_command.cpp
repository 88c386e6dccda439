/*
 * Implements `zelsync serve`. It parses and checks the arguments, settles the credential clients
 * must present, clears leftover temporary files from the item folder, and then runs an HTTP server
 * that hands every request to a SessionRouter. The router runs each session through
 * RunServedSession and reports its end. The runner's report reaches the end callback through a
 * map, keyed by session id and client URI, under a mutex. The main thread blocks SIGINT and
 * SIGTERM before the router and server exist, then polls for them every 100 ms while also watching
 * the flag that --once sets. It shuts the router down before stopping the server.
 */
#include "tools/zelsync/serve_command.h"

#include <signal.h>

#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string_view>

#include "platform/common/utility.h"
#include "platform/http/http_server.h"
#include "platform/win/locations.h"
#include "syncml/engine/device_profile.h"
#include "tools/zelsync/session_router.h"

namespace {

// The upper bound of --max-sessions. The parser's error text spells the same limit out as "1..16",
// so the two must change together.
constexpr size_t kToolkitInstanceLimit = 16;

// Accepts only a whole decimal number. from_chars must consume all of text, so "80x" fails, and
// from_chars itself refuses a leading space or '+'. A value above max also fails, for example
// parseNumber("65536", 65535, ...). An empty text fails explicitly.
bool parseNumber(const std::string& text, unsigned long max, unsigned long* value) {
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, *value);
    return ec == std::errc() && ptr == end && !text.empty() && *value <= max;
}

// Prints one line to stdout at once (the session threads print too).
void printLine(const std::string& line) {
    // A function-local static, so one mutex is shared by every caller on every thread. Flushing
    // inside the lock keeps each line whole and prompt when stdout is a pipe.
    static std::mutex mutex;
    std::lock_guard lock(mutex);
    std::fprintf(stdout, "zelsync: %s\n", line.c_str());
    std::fflush(stdout);
}

// Text from a client as it may go into one log line.
std::string printable(std::string text) {
    // Every control byte, tab and newline included, becomes '?', so a client's text cannot start a
    // new log line. Bytes from 0x80 up, as in UTF-8, pass unchanged.
    for (char& c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7f)
            c = '?';
    }
    return text;
}

}  // namespace

// Only names of exactly 15 characters qualify: the nine of ".zelsync-" plus six. For example,
// ".zelsync-a1b2c3" is removed, while ".zelsync-a1b2c3d" stays.
size_t RemoveLeftoverTemporaryFiles(const std::filesystem::path& folder) {
    constexpr std::string_view kPrefix = ".zelsync-";
    size_t removed = 0;
    std::error_code ec;
    // An error from opening or advancing the iterator ends the scan quietly, and the count so far
    // is returned.
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.size() != kPrefix.size() + 6 || name.compare(0, kPrefix.size(), kPrefix) != 0)
            continue;
        std::error_code statError;
        // symlink_status does not follow links, so a symbolic link with a matching name is left
        // alone, as is an entry whose status cannot be read.
        if (!std::filesystem::is_regular_file(it->symlink_status(statError)) || statError)
            continue;
        // remove's error is swallowed, and only files actually removed are counted.
        if (std::filesystem::remove(it->path(), statError))
            ++removed;
    }
    return removed;
}

namespace {

}  // namespace

const char* ServeUsage() {
    return "usage: zelsync serve --listen HOST:PORT --store vcard:DIR --uri NAME [--user USER:PASS]\n"
           "                     [--auth md5|basic] [--once] [--timeout SECONDS] [--max-sessions N]\n"
           "  Serves the vCard folder DIR (one card per file) as the SyncML database NAME over HTTP;\n"
           "  every POST, on any path, is one SyncML message. PORT 0 picks a free port.\n"
           "  --user     the credential clients must present (MD5 digest by default, --auth basic\n"
           "             for plain credentials). Without it clients must present the host's\n"
           "             \"SyncMLCredential\" setting; with neither, serve refuses to start.\n"
           "             A message without them is answered with the challenge alone; after the\n"
           "             first message a session is reached at the RespURI its answers name.\n"
           "             Refused logins make the client's address wait, longer each time.\n"
           "  --once     end after one session; the exit status is 0 when it completed.\n"
           "  --timeout  a session whose client stays silent this long ends (default 120).\n";
}

// Walks the arguments once, so options may come in any order, and a repeated option overrides its
// earlier value. The value lambda consumes the next argument by advancing i, so a flag's value is
// never taken for an option itself.
std::optional<ServeCommandLine> ParseServeCommandLine(const std::vector<std::string>& args, std::string* error) {
    ServeCommandLine line;
    bool haveListen = false;
    bool haveStore = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        const auto value = [&](std::string* out) {
            if (i + 1 >= args.size()) {
                *error = arg + " needs a value";
                return false;
            }
            *out = args[++i];
            return true;
        };
        std::string text;
        if (arg == "--listen") {
            if (!value(&text))
                return std::nullopt;
            // rfind takes the last colon, so the host may itself contain colons: "::1:8080" gives
            // host "::1" and port 8080. ":8080" is refused because colon is 0, and port 0 passes.
            const size_t colon = text.rfind(':');
            unsigned long port = 0;
            if (colon == std::string::npos || colon == 0 || !parseNumber(text.substr(colon + 1), 65535, &port)) {
                *error = "--listen wants HOST:PORT";
                return std::nullopt;
            }
            line.host = text.substr(0, colon);
            line.port = static_cast<uint16_t>(port);
            haveListen = true;
        } else if (arg == "--store") {
            if (!value(&text))
                return std::nullopt;
            constexpr std::string_view kVcard = "vcard:";
            // rfind from position 0 matches only at the start, so it tests the prefix. "vcard:"
            // alone, with no folder, is refused.
            if (text.rfind(kVcard, 0) != 0 || text.size() == kVcard.size()) {
                *error = "--store wants vcard:DIR";
                return std::nullopt;
            }
            line.config.folder = text.substr(kVcard.size());
            // The folder's default type is the vCard 2.1 one, while ServedCoupler still labels
            // each outgoing card by its own VERSION line.
            line.config.mimeType = "text/x-vcard";
            haveStore = true;
        } else if (arg == "--uri") {
            if (!value(&line.config.uri))
                return std::nullopt;
        } else if (arg == "--user") {
            if (!value(&text))
                return std::nullopt;
            // Only a colon is required: "user:" or ":" pass, and the text is kept whole as
            // USER:PASS.
            if (text.find(':') == std::string::npos) {
                *error = "--user wants USER:PASS";
                return std::nullopt;
            }
            line.config.clientCredential = text;
            line.userGiven = true;
        } else if (arg == "--auth") {
            if (!value(&text))
                return std::nullopt;
            if (text == "md5") {
                line.config.authType = kAuthMD5;
            } else if (text == "basic") {
                line.config.authType = kAuthBasic;
            } else {
                *error = "--auth wants md5 or basic";
                return std::nullopt;
            }
        } else if (arg == "--once") {
            line.once = true;
        } else if (arg == "--timeout") {
            unsigned long seconds = 0;
            if (!value(&text))
                return std::nullopt;
            // parseNumber accepts 0, so zero is refused here explicitly. The upper bound is one
            // day in seconds.
            if (!parseNumber(text, 86400, &seconds) || seconds == 0) {
                *error = "--timeout wants 1..86400 seconds";
                return std::nullopt;
            }
            line.idleTimeout = std::chrono::seconds(seconds);
        } else if (arg == "--max-sessions") {
            unsigned long count = 0;
            if (!value(&text))
                return std::nullopt;
            if (!parseNumber(text, kToolkitInstanceLimit, &count) || count == 0) {
                *error = "--max-sessions wants 1..16";
                return std::nullopt;
            }
            line.maxSessions = count;
        } else {
            *error = "unknown argument " + arg;
            return std::nullopt;
        }
    }
    // --uri is checked by its value, so an empty --uri counts as missing. The remaining options
    // keep the defaults of ServeCommandLine.
    if (!haveListen || !haveStore || line.config.uri.empty()) {
        *error = "--listen, --store and --uri are required";
        return std::nullopt;
    }
    return line;
}

int RunServeCommand(int argc, char** argv) {
    // argv[0] is "serve", so the options start at argv[1]. --help anywhere wins over every other
    // argument, even an invalid one.
    std::vector<std::string> args(argv + 1, argv + argc);
    for (const std::string& arg : args) {
        if (arg == "--help" || arg == "-h") {
            std::fputs(ServeUsage(), stdout);
            return 0;
        }
    }
    std::string error;
    std::optional<ServeCommandLine> line = ParseServeCommandLine(args, &error);
    if (!line) {
        std::fprintf(stderr, "zelsync serve: %s\n%s", error.c_str(), ServeUsage());
        return 2;
    }
    std::error_code ec;
    // ec absorbs the error, so a folder that cannot be examined counts as not a folder.
    if (!std::filesystem::is_directory(line->config.folder, ec)) {
        std::fprintf(stderr, "zelsync serve: %s is not a folder\n", line->config.folder.c_str());
        return 2;
    }
    // Without --user, the host's own credential is used instead, and it must have the USER:PASS
    // shape too. A missing or colon-less setting stops serve with status 2 rather than serving
    // without a check.
    if (!line->userGiven) {
        CDeviceProfile host;
        if (!host.LoadOwnCredential() || host.m_strOwnCredential.find(':') == std::string::npos) {
            std::fprintf(stderr,
                         "zelsync serve: no credential to check clients against: give --user USER:PASS "
                         "or set \"SyncMLCredential\" in the host's settings\n");
            return 2;
        }
        line->config.clientCredential = host.m_strOwnCredential;
    }
    if (const size_t leftovers = RemoveLeftoverTemporaryFiles(line->config.folder); leftovers > 0)
        printLine("removed " + std::to_string(leftovers) + " temporary files an interrupted write had left");
    // The coupler keeps its state and change-log files there, per client device.
    if (!platform::EnsureFolder(platform::CommonDataDirectory())) {
        std::fprintf(stderr, "zelsync serve: cannot create the data directory %s\n",
                     platform::CommonDataDirectory().c_str());
        return 1;
    }

    // Signals are taken by this thread alone (sigtimedwait below); every thread started from
    // here on inherits the mask.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    // Created before config is copied below, so the router's options and every session's config
    // hold the same shared table.
    line->config.nonces = std::make_shared<ClientNonces>();
    std::atomic<bool> onceDone{false};
    std::atomic<int> onceResult{0};
    // config and once are copies, so the callbacks below capture fixed values instead of reaching
    // into line.
    const ServeConfig config = line->config;
    const bool once = line->once;
    SessionRouterOptions routerOptions;
    routerOptions.idleTimeout = line->idleTimeout;
    routerOptions.maxSessions = line->maxSessions;
    routerOptions.login.credential = config.clientCredential;
    routerOptions.login.authType = config.authType;
    routerOptions.nonces = config.nonces;
    routerOptions.onLoginRefused = [](const std::string& client, const std::string& remoteAddr) {
        printLine("refused the credentials presented for " + printable(client) + " from " + remoteAddr);
    };
    // The runner leaves each session's report here; the ended callback, which knows why the
    // session ended, prints it.
    std::mutex reportsMutex;
    std::map<std::string, SessionReport> reports;
    // A session is told apart by its SessionID and client URI together. The newline keeps id "1"
    // with URI "2x" apart from id "12" with URI "x".
    const auto reportKey = [](const SessionStart& start) { return start.sessionId + '\n' + start.clientUri; };
    SessionRouter router(
        [&, config](const SessionStart& start, ISyncTransport& transport) {
            SessionReport report;
            const int result = RunServedSession(config, start, transport, &report);
            std::lock_guard lock(reportsMutex);
            reports[reportKey(start)] = report;
            return result;
        },
        [&](const SessionStart& start, int result, SessionEndReason reason) {
            SessionReport report;
            {
                std::lock_guard lock(reportsMutex);
                auto it = reports.find(reportKey(start));
                if (it != reports.end()) {
                    report = std::move(it->second);
                    reports.erase(it);
                }
            }
            if (reason == SessionEndReason::kSuperseded) {
                // A retry under a new SessionID (after our challenge, say): not worth a line
                // unless it had got somewhere.
                if (report.syncType != 0)
                    printLine(FormatSessionReport(report) + " (the client started a new session)");
                return;
            }
            printLine(FormatSessionReport(report));
            // exchange lets only the first session that ends, superseded ones aside, set the
            // --once result.
            if (once && !onceDone.exchange(true))
                onceResult = result;
        },
        routerOptions);

    platform::http::HttpServerOptions httpOptions;
    // A worker per session, and room for the clients that are refused or challenged meanwhile;
    // one client address can hold no more than a few of them.
    httpOptions.workerThreads = routerOptions.maxSessions + 2;
    httpOptions.maxConnectionsPerClient = 4;
    // The engine takes no message larger than its buffers: refuse those before reading them.
    httpOptions.maxBodyBytes = static_cast<size_t>(CDeviceProfile().m_nMaxMsgSize);
    // server is declared after router, so it is destroyed first and its handler, which captures
    // router by reference, never outlives it.
    std::unique_ptr<platform::http::HttpServer> server;
    const platform::Status started = platform::http::HttpServer::Start(
        line->host, line->port,
        [&router](const platform::http::HttpRequest& request) { return router.Handle(request); }, httpOptions, &server);
    if (!started.ok()) {
        std::fprintf(stderr, "zelsync serve: %s\n", started.reason().c_str());
        return 1;
    }
    // Port() gives the port actually bound, which matters when --listen asked for port 0.
    printLine("serving " + config.uri + " from " + config.folder.string() + " at http://" + line->host + ":" +
              std::to_string(server->Port()) + "/");

    int status = 0;
    for (;;) {
        // The 100 ms tick bounds how long a --once result waits to be noticed. On timeout,
        // sigtimedwait returns -1, which matches neither signal.
        const timespec tick{0, 100 * 1000 * 1000};
        const int signal = sigtimedwait(&stopSignals, nullptr, &tick);
        if (signal == SIGINT || signal == SIGTERM) {
            printLine("stopping");
            // With --once, a stop before a session ended counts as a failure (status 1). Without
            // --once, a stop is the normal end (status 0).
            status = once ? 1 : 0;
            break;
        }
        if (onceDone) {
            // A session's result is nonzero on success (FormatSessionReport prints "ok" then), so
            // the exit status inverts it: 0 completed, 1 failed.
            status = onceResult != 0 ? 0 : 1;
            break;
        }
    }
    router.Shutdown();
    server->Stop();
    return status;
}
