/*
 * Runs phonesim serve. It parses the options, opens the phone store and builds a PhoneClient, a
 * PhoneObexBackend and an ObexServer on top of that store. It then sets up a line: either a
 * listening Unix socket, serving each accepted connection in turn, or a pseudo-terminal whose
 * other side this process also holds open. Each connection's transport is wrapped in an
 * AtCommandFront, and ObexServer::Serve runs on it until that connection ends. A summary line
 * built from the client's session result is then printed.
 */
#include "tools/phonesim/obex_serve_command.h"

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "platform/obex/fd_obex_transport.h"
#include "tools/phonesim/at_command_front.h"
#include "tools/phonesim/obex_server.h"
#include "tools/phonesim/phone_client.h"
#include "tools/phonesim/phone_obex_backend.h"
#include "tools/phonesim/phone_store.h"

namespace phonesim {
namespace {

// Prints serve's own synopsis, which includes --model, and returns 2.
int usage() {
    std::fputs(
        "usage: phonesim serve DIR (--socket PATH | --pty [LINK]) [--max-packet BYTES] [--once] [--model NAME]\n"
        "  Serves the phone's OBEX front (sync target \"SYNCML-SYNC\", \"Email-Folder Info for Sync\")\n"
        "  on a Unix socket, or on a new pseudo-terminal whose line is printed (and linked at LINK).\n"
        "  AT commands between OBEX packets are answered as a modem port does (AT+GMM: NAME, ZX-1\n"
        "  unless given; see at_command_front.h) and printed.\n"
        "  --once ends after the first connection; otherwise it serves until killed.\n",
        stderr);
    return 2;
}

int fail(const std::string& text) {
    std::fprintf(stderr, "phonesim serve: %s\n", text.c_str());
    return 1;
}

// The final return covers a value outside the listed enumerators.
const char* outcomeText(SessionOutcome outcome) {
    switch (outcome) {
        case SessionOutcome::kNone:
            return "no SyncML session";
        case SessionOutcome::kRunning:
            return "running";
        case SessionOutcome::kCompleted:
            return "completed";
        case SessionOutcome::kFailed:
            return "failed";
        case SessionOutcome::kAborted:
            return "aborted";
    }
    return "?";
}

// For example: "connection ended (disconnect): SyncML session completed, 3 messages in, 3 out".
// The server's last error, when there is one, is appended after "; ".
void report(const ObexServer& server, ServeEnd end, const PhoneClient& client) {
    const PhoneSessionResult& r = client.result();
    std::printf("connection ended (%s): SyncML session %s, %d messages in, %d out%s%s\n",
                end == ServeEnd::kDisconnected ? "disconnect"
                : end == ServeEnd::kLinkClosed ? "line closed"
                                               : "protocol error",
                outcomeText(r.outcome), r.messagesIn, r.messagesOut, server.lastError().empty() ? "" : "; ",
                server.lastError().c_str());
    std::fflush(stdout);
}

// The modem port's AT commands, printed as they are answered.
AtCommandFront modemPort(IObexTransport& line, const AtIdentity& identity) {
    // Each answered AT command is echoed to stdout and flushed at once. The handler's second
    // argument is ignored.
    AtCommandFront front(line, identity);
    front.onCommand = [](const std::string& command, const std::string&) {
        std::printf("AT command: %s\n", command.c_str());
        std::fflush(stdout);
    };
    return front;
}

int serveSocket(ObexServer& server, const PhoneClient& client, const std::string& path, bool once,
                const AtIdentity& identity) {
    // sun_path must hold the path and a terminating NUL. addr is zero-initialised and the length
    // check leaves at least one byte free, so the memcpy result stays terminated.
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    if (path.empty() || path.size() >= sizeof addr.sun_path)
        return fail("the socket path is empty or too long");
    std::memcpy(addr.sun_path, path.data(), path.size());
    struct stat st{};
    // lstat judges a symlink at the path as itself. Only an existing socket is removed before
    // bind; any other file makes serve refuse.
    if (::lstat(path.c_str(), &st) == 0) {
        if (!S_ISSOCK(st.st_mode))
            return fail(path + " exists and is not a socket");
        ::unlink(path.c_str());  // a socket left by an earlier run
    }
    // The backlog is 4. Each accepted connection is served to its end before the next accept, so
    // only one host is served at a time.
    const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listener < 0 || ::bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::listen(listener, 4) != 0)
        return fail("cannot listen on " + path + ": " + std::strerror(errno));
    std::printf("serving on %s\n", path.c_str());
    std::fflush(stdout);
    for (;;) {
        const int fd = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        // An interrupted accept is retried. Any other error closes the listener and returns 1,
        // leaving the socket file in place.
        if (fd < 0) {
            if (errno == EINTR)
                continue;
            ::close(listener);
            return fail(std::string("accept: ") + std::strerror(errno));
        }
        // The transport and the AT front are made anew for each connection and live only for one
        // pass of the loop.
        platform::obex::FdObexTransport line(fd);
        AtCommandFront front = modemPort(line, identity);
        const ServeEnd end = server.Serve(front);
        report(server, end, client);
        // Without --once the loop is left only through an accept failure. So the close and unlink
        // below run only after a --once connection.
        if (once)
            break;
    }
    ::close(listener);
    ::unlink(path.c_str());
    return 0;
}

int servePty(ObexServer& server, const PhoneClient& client, const std::string& link, bool once,
             const AtIdentity& identity) {
    // posix_openpt, grantpt and unlockpt are called in the order needed before the other side can
    // be opened. ptsname then gives that side's path.
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0)
        return fail(std::string("cannot make a pseudo-terminal: ") + std::strerror(errno));
    const std::string line = ::ptsname(master);
    // Our own hold on the line keeps it up between the host's opens, so each connection simply
    // follows the last one on the same stream.
    const int hold = ::open(line.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    // Raw mode turns off echo, line editing and character translation, so binary OBEX bytes pass
    // through unchanged.
    termios tio{};
    if (hold < 0 || ::tcgetattr(hold, &tio) != 0)
        return fail("cannot open " + line + ": " + std::strerror(errno));
    ::cfmakeraw(&tio);
    (void)::tcsetattr(hold, TCSANOW, &tio);  // the host sets raw mode itself as well
    // Any existing file at LINK is replaced by the symlink, and the link is removed again when
    // serving ends.
    if (!link.empty()) {
        ::unlink(link.c_str());
        if (::symlink(line.c_str(), link.c_str()) != 0)
            return fail("cannot link " + link + " to " + line + ": " + std::strerror(errno));
    }
    std::printf("serving on %s\n", line.c_str());
    std::fflush(stdout);
    // Unlike the socket case, a single transport and front on the master descriptor serve every
    // connection.
    platform::obex::FdObexTransport phoneSide(master, -1);
    AtCommandFront front = modemPort(phoneSide, identity);
    for (;;) {
        const ServeEnd end = server.Serve(front);
        report(server, end, client);
        // Without --once, a disconnect or a protocol error starts a new Serve on the same line. A
        // closed line always ends serving.
        if (once || end == ServeEnd::kLinkClosed)
            break;
    }
    // Closing the line drops what the host has not read yet (a pseudo-terminal hands written
    // bytes on to the other side a little later, so "nothing pending" proves nothing): let go of
    // our own hold and wait, bounded, until the host has closed its end too.
    ::close(hold);
    // This waits at most 300 polls of 10 ms, about 3 seconds, for the master to report POLLHUP.
    // The master reports it once no one holds the other side open.
    for (int waited = 0; waited < 300; ++waited) {
        pollfd hangup{phoneSide.fd(), POLLHUP, 0};
        if (::poll(&hangup, 1, 10) > 0 && (hangup.revents & POLLHUP) != 0)
            break;
    }
    if (!link.empty())
        ::unlink(link.c_str());
    return 0;
}

}  // namespace

// args[0] is DIR and the options start after it. An option that needs a value but has none falls
// through to usage.
int RunObexServeCommand(const std::vector<std::string>& args) {
    if (args.empty())
        return usage();
    std::string socketPath;
    std::string ptyLink;
    bool pty = false;
    bool once = false;
    ObexServerOptions options;
    AtIdentity identity;
    for (size_t i = 1; i < args.size(); ++i) {
        const std::string& arg = args[i];
        const bool hasValue = i + 1 < args.size();
        if (arg == "--socket" && hasValue) {
            socketPath = args[++i];
        } else if (arg == "--pty") {
            pty = true;
            // --pty takes the next argument as LINK unless it starts with "--". So "--pty --once"
            // serves without a link.
            if (hasValue && args[i + 1].rfind("--", 0) != 0)
                ptyLink = args[++i];
        } else if (arg == "--model" && hasValue) {
            identity.model = args[++i];
        } else if (arg == "--once") {
            once = true;
        } else if (arg == "--max-packet" && hasValue) {
            // Any text strtol reads as 0 is refused by the range check. The 255 to 65535 range
            // fits in uint16_t, so the cast keeps the value.
            const long size = std::strtol(args[++i].c_str(), nullptr, 10);
            if (size < 255 || size > 65535)
                return fail("--max-packet wants 255..65535 bytes");
            options.maxPacketSize = static_cast<uint16_t>(size);
        } else {
            return usage();
        }
    }
    // This is true when neither or both of --socket and --pty were given. For example, no --socket
    // and no --pty gives true == true.
    if (socketPath.empty() == !pty)
        return usage();  // exactly one line
    std::unique_ptr<PhoneStore> store;
    if (platform::Status s = PhoneStore::Open(args[0], &store); !s)
        return fail(s.reason());
    // The client and the backend refer to the store. All four objects live in this frame until
    // serving returns.
    PhoneClient client(*store);
    PhoneObexBackend backend(client, *store);
    ObexServer server(backend, options);
    return pty ? servePty(server, client, ptyLink, once, identity)
               : serveSocket(server, client, socketPath, once, identity);
}

}  // namespace phonesim
