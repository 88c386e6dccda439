/*
 * Wraps one open descriptor as the byte stream under an OBEX session. The two factories open or
 * connect the descriptor and hand it to the constructor, which records whether it is a socket.
 * That flag decides whether Write uses send with MSG_NOSIGNAL or plain write, and whether Shutdown
 * does anything. Write and Read each loop until every byte has moved, retry on EINTR, and bound
 * each wait with poll using the one timeout; any other failure returns 0.
 */
#include "platform/obex/fd_obex_transport.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace platform::obex {

FdObexTransport::FdObexTransport(int fd, int readTimeoutMs) : m_fd(fd), m_readTimeoutMs(readTimeoutMs) {
    struct stat st{};
    // If fstat fails, the descriptor counts as a non-socket, so Write uses write and Shutdown does
    // nothing.
    m_isSocket = ::fstat(fd, &st) == 0 && S_ISSOCK(st.st_mode);
}

FdObexTransport::~FdObexTransport() {
    if (m_fd >= 0)
        ::close(m_fd);
}

platform::Status FdObexTransport::ConnectUnix(const std::string& path, std::unique_ptr<FdObexTransport>* out) {
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    // sun_path is filled without a terminator of its own. Rejecting a size equal to the array
    // keeps at least one zeroed byte from the value-initialised addr after the path.
    if (path.empty() || path.size() >= sizeof addr.sun_path)
        return platform::Status::Error("the socket path \"" + path + "\" is empty or too long");
    std::memcpy(addr.sun_path, path.data(), path.size());
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return platform::Status::Error(std::string("socket: ") + std::strerror(errno), errno);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        // errno is saved before close, which may overwrite it; the descriptor is closed here
        // because no transport owns it yet.
        const int err = errno;
        ::close(fd);
        return platform::Status::Error("cannot connect to " + path + ": " + std::strerror(err), err);
    }
    *out = std::make_unique<FdObexTransport>(fd);
    return platform::Status::Ok();
}

platform::Status FdObexTransport::OpenSerial(const std::string& path, std::unique_ptr<FdObexTransport>* out) {
    const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return platform::Status::Error("cannot open " + path + ": " + std::strerror(errno), errno);
    termios tio{};
    if (::tcgetattr(fd, &tio) != 0) {
        const int err = errno;
        ::close(fd);
        return platform::Status::Error(path + " is not a serial line: " + std::strerror(err), err);
    }
    ::cfmakeraw(&tio);
    tio.c_cc[VMIN] = 1;
    tio.c_cc[VTIME] = 0;
    if (::tcsetattr(fd, TCSANOW, &tio) != 0) {
        const int err = errno;
        ::close(fd);
        return platform::Status::Error("cannot set " + path + " to raw mode: " + std::strerror(err), err);
    }
    *out = std::make_unique<FdObexTransport>(fd);
    return platform::Status::Ok();
}

int FdObexTransport::Write(const uint8_t* data, uint32_t length) {
    uint32_t done = 0;
    while (done < length) {
        // A socket whose peer is gone must fail the write, not raise SIGPIPE in the process.
        const ssize_t n = m_isSocket ? ::send(m_fd, data + done, length - done, MSG_NOSIGNAL)
                                     : ::write(m_fd, data + done, length - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            // EAGAIN only arises on a non-blocking descriptor. The wait for room reuses the read
            // timeout, and a timeout or a poll error fails the whole write.
            if (errno == EAGAIN) {
                pollfd p{m_fd, POLLOUT, 0};
                if (::poll(&p, 1, m_readTimeoutMs) <= 0)
                    return 0;
                continue;
            }
            return 0;
        }
        done += static_cast<uint32_t>(n);
    }
    return 1;
}

int FdObexTransport::Read(uint8_t* buffer, uint32_t length) {
    uint32_t done = 0;
    while (done < length) {
        pollfd p{m_fd, POLLIN, 0};
        const int ready = ::poll(&p, 1, m_readTimeoutMs);
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            return 0;  // error or no byte within the timeout
        // After poll reports readiness, read may return fewer bytes than asked. The loop asks
        // again for the rest, so the timeout applies to each chunk rather than to the whole read.
        const ssize_t n = ::read(m_fd, buffer + done, length - done);
        if (n < 0) {
            if (errno == EINTR || errno == EAGAIN)
                continue;
            return 0;  // EIO on a pseudo-terminal whose other side closed, ECONNRESET, ...
        }
        if (n == 0)
            return 0;  // the peer closed the stream
        done += static_cast<uint32_t>(n);
    }
    return 1;
}

void FdObexTransport::Shutdown() {
    if (m_isSocket)
        ::shutdown(m_fd, SHUT_RDWR);
}

}  // namespace platform::obex
