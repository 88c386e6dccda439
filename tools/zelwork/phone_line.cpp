/*
 * Opens and drives a phone's line, a Unix stream socket or a raw serial terminal, in non-blocking
 * mode. An eventfd beside the line lets Shutdown break off a wait from another thread. Write and
 * Read loop over the non-blocking call and wait through waitFor, which polls the line together
 * with the eventfd until a deadline; both end early once Shutdown ran. A socket whose peer hung up
 * is reconnected before the next write.
 */
#include "tools/zelwork/phone_line.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

namespace zelwork {
namespace {

// Reads errno when called, so callers build the status before close can change errno.
platform::Status sysError(const std::string& what) {
    return platform::Status::Error(what + ": " + std::strerror(errno), errno);
}

platform::Status connectUnix(const std::string& path, int* fd) {
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    // sun_path needs room for the terminating zero that the zeroed address supplies, hence >=.
    if (path.empty() || path.size() >= sizeof addr.sun_path)
        return platform::Status::Error("the socket path " + path + " is empty or too long");
    std::memcpy(addr.sun_path, path.data(), path.size());
    const int s = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (s < 0)
        return sysError("socket");
    // On a non-blocking socket, connect may report EINPROGRESS; that is accepted as opened without
    // waiting for the connection to finish.
    if (::connect(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 && errno != EINPROGRESS) {
        platform::Status failed = sysError("cannot connect to " + path);
        ::close(s);
        return failed;
    }
    *fd = s;
    return platform::Status::Ok();
}

platform::Status openSerial(const std::string& path, int* fd) {
    const int s = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
    if (s < 0)
        return sysError("cannot open " + path);
    termios tio{};
    // tcgetattr failing is how a path that is not a terminal is told apart.
    if (::tcgetattr(s, &tio) != 0) {
        platform::Status failed = sysError(path + " is not a serial line");
        ::close(s);
        return failed;
    }
    ::cfmakeraw(&tio);  // 8 bits, no echo, no line editing, no CR/LF translation
    // CLOCAL ignores the modem control lines and CREAD enables the receiver.
    tio.c_cflag |= CLOCAL | CREAD;
    if (::tcsetattr(s, TCSANOW, &tio) != 0) {
        platform::Status failed = sysError("cannot set " + path + " to raw mode");
        ::close(s);
        return failed;
    }
    *fd = s;
    return platform::Status::Ok();
}

// Clamped at 0 so a passed deadline makes poll return at once; a negative poll timeout would wait
// without limit.
int remainingMs(std::chrono::steady_clock::time_point deadline) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
    return left < 0 ? 0 : static_cast<int>(left);
}

}  // namespace

// Prefixes are checked first, and "pty:" is another name for serial. A bare path is classed by
// stat: a socket file gives kUnixSocket, a character device such as a tty gives kSerial, and
// anything else fails. "socket:" with nothing after it fails as having no path.
platform::Status ParseLineSpec(const std::string& text, LineSpec* spec) {
    auto after = [&](const char* prefix) { return text.substr(std::strlen(prefix)); };
    if (text.rfind("socket:", 0) == 0) {
        *spec = {LineKind::kUnixSocket, after("socket:")};
    } else if (text.rfind("serial:", 0) == 0) {
        *spec = {LineKind::kSerial, after("serial:")};
    } else if (text.rfind("pty:", 0) == 0) {
        *spec = {LineKind::kSerial, after("pty:")};
    } else {
        struct stat st {};
        if (::stat(text.c_str(), &st) != 0)
            return sysError(text);
        if (!S_ISSOCK(st.st_mode) && !S_ISCHR(st.st_mode))
            return platform::Status::Error(text + " is neither a socket nor a serial line");
        *spec = {S_ISSOCK(st.st_mode) ? LineKind::kUnixSocket : LineKind::kSerial, text};
    }
    if (spec->path.empty())
        return platform::Status::Error("no path in \"" + text + "\"");
    return platform::Status::Ok();
}

platform::Status PhoneLine::Open(const LineSpec& spec, std::unique_ptr<PhoneLine>* out) {
    int fd = -1;
    platform::Status opened =
        spec.kind == LineKind::kUnixSocket ? connectUnix(spec.path, &fd) : openSerial(spec.path, &fd);
    if (!opened)
        return opened;
    // The PhoneLine does not own fd yet, so a failed eventfd must close it here.
    const int wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (wake < 0) {
        platform::Status failed = sysError("eventfd");
        ::close(fd);
        return failed;
    }
    out->reset(new PhoneLine(spec, fd, wake));
    return platform::Status::Ok();
}

PhoneLine::~PhoneLine() {
    if (m_fd >= 0)
        ::close(m_fd);
    ::close(m_wake);
}

void PhoneLine::Shutdown() {
    // The flag is set before the write, so a waiter woken by the eventfd already sees it.
    m_shutdown.store(true);
    const uint64_t one = 1;
    (void)!::write(m_wake, &one, sizeof one);  // a full counter still wakes the poll
}

// Returns false on shutdown, a closed line, a timeout, a poll error or any activity on the
// eventfd; it returns true only when the line itself reported events. EINTR retries with the full
// timeout again.
bool PhoneLine::waitFor(short events, int timeoutMs, short* revents) {
    for (;;) {
        if (m_shutdown.load() || m_fd < 0)
            return false;
        pollfd fds[2] = {{m_fd, events, 0}, {m_wake, POLLIN, 0}};
        const int n = ::poll(fds, 2, timeoutMs);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0 || fds[1].revents != 0 || m_shutdown.load())
            return false;
        *revents = fds[0].revents;
        return true;
    }
}

// Only sockets reconnect, and a zero-timeout poll for POLLRDHUP tells whether the peer closed. If
// reconnecting fails, m_fd stays -1 and later reads and waits report the line closed.
platform::Status PhoneLine::reconnectIfHungUp() {
    if (m_spec.kind != LineKind::kUnixSocket || m_fd < 0)
        return platform::Status::Ok();
    pollfd p{m_fd, POLLRDHUP, 0};
    if (::poll(&p, 1, 0) <= 0 || (p.revents & (POLLRDHUP | POLLHUP | POLLERR)) == 0)
        return platform::Status::Ok();
    // The phone ended its last connection; what it left unread belongs to that one.
    ::close(m_fd);
    m_fd = -1;
    return connectUnix(m_spec.path, &m_fd);
}

platform::Status PhoneLine::Write(const uint8_t* data, size_t length, int timeoutMs) {
    if (m_shutdown.load())
        return platform::Status::Error("the phone was detached");
    if (platform::Status s = reconnectIfHungUp(); !s)
        return s;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    size_t done = 0;
    while (done < length) {
        // MSG_NOSIGNAL keeps a closed socket from raising SIGPIPE; serial lines use write.
        const ssize_t n = m_spec.kind == LineKind::kUnixSocket ? ::send(m_fd, data + done, length - done, MSG_NOSIGNAL)
                                                               : ::write(m_fd, data + done, length - done);
        if (n > 0) {
            done += static_cast<size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        // Only EAGAIN/EWOULDBLOCK or a zero-byte write lead to waiting for room. Any other error
        // ends the write, possibly with part of the data already sent.
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK)
            return sysError("writing to the phone");
        short revents = 0;
        if (!waitFor(POLLOUT, remainingMs(deadline), &revents))
            return platform::Status::Error("the phone took no bytes in time");
        if ((revents & (POLLERR | POLLHUP)) != 0)
            return platform::Status::Error("the phone's line went down");
    }
    return platform::Status::Ok();
}

// max 0 returns kData without touching the line. One deadline spans every retry: with 500 ms given
// and 300 spent waiting, the next wait gets 200.
PhoneLine::ReadEnd PhoneLine::Read(size_t max, int timeoutMs, std::vector<uint8_t>* out) {
    out->clear();
    if (max == 0)
        return ReadEnd::kData;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        if (m_shutdown.load() || m_fd < 0)
            return ReadEnd::kClosed;
        out->resize(max);
        const ssize_t n = ::read(m_fd, out->data(), max);
        if (n > 0) {
            out->resize(static_cast<size_t>(n));
            return ReadEnd::kData;
        }
        out->clear();
        if (n == 0)
            return ReadEnd::kClosed;  // the phone closed its end
        if (errno == EINTR)
            continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK)
            return ReadEnd::kClosed;
        short revents = 0;
        const int left = remainingMs(deadline);
        if (!waitFor(POLLIN, left, &revents))
            return m_shutdown.load() ? ReadEnd::kClosed : ReadEnd::kTimedOut;
        // POLLIN together with a hang-up loops to read the last bytes; only a hang-up with nothing
        // readable ends as closed.
        if ((revents & POLLIN) == 0 && (revents & (POLLERR | POLLHUP)) != 0)
            return ReadEnd::kClosed;
    }
}

}  // namespace zelwork
