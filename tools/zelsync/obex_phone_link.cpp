/*
 * Builds the two ends of an OBEX line between the PC's sync session and a phone. Start serves an
 * in-process simulated phone on a thread of its own, over a socket pair or over a Unix socket in a
 * new temporary folder. Connect opens only the PC's end, to an existing socket or character
 * device. Both factories attach m_session to m_pcEnd before handing the link out, so the engine's
 * traffic goes through the guard transport and the ObexSyncTransport onto that descriptor. Finish,
 * which the destructor also runs, takes the line and the listener down, joins the phone thread and
 * removes the folder.
 */
#include "tools/zelsync/obex_phone_link.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace zelsync {

// Both factories construct through here, so the session's packet limit is set before any transport
// is attached.
ObexPhoneLink::ObexPhoneLink(uint16_t packetSize) {
    m_session.SetMaxPacketSize(packetSize);
}

platform::Status ObexPhoneLink::Connect(const std::string& path, uint16_t packetSize,
                                        std::unique_ptr<ObexPhoneLink>* out) {
    std::unique_ptr<ObexPhoneLink> link(new ObexPhoneLink(packetSize));
    struct stat st{};
    // A missing path fails here with errno's text, before the kind of node is looked at.
    if (::stat(path.c_str(), &st) != 0)
        return platform::Status::Error(path + ": " + std::strerror(errno), errno);
    // The node's type decides how it is opened: a socket is connected as a Unix socket, a
    // character device is opened as a serial line, and anything else, such as a regular file, is
    // refused without being opened.
    platform::Status opened = S_ISSOCK(st.st_mode) ? platform::obex::FdObexTransport::ConnectUnix(path, &link->m_pcEnd)
                              : S_ISCHR(st.st_mode)
                                  ? platform::obex::FdObexTransport::OpenSerial(path, &link->m_pcEnd)
                                  : platform::Status::Error(path + " is neither a socket nor a serial line");
    // On failure the half-built link is freed as the function returns, and *out is left untouched.
    if (!opened)
        return opened;
    // The session is given a raw pointer to m_pcEnd, which the same link owns, and only after the
    // open has succeeded.
    link->m_session.SetTransport(link->m_pcEnd.get());
    *out = std::move(link);
    return platform::Status::Ok();
}

platform::Status ObexPhoneLink::Start(ObexLine line, phonesim::PhoneClient& phone, const phonesim::PhoneStore& store,
                                      uint16_t packetSize, std::unique_ptr<ObexPhoneLink>* out) {
    std::unique_ptr<ObexPhoneLink> link(new ObexPhoneLink(packetSize));
    // m_backend is built before m_server because the server is constructed with a reference to it.
    // Both live in the link, so the phone thread reaches them through self.
    link->m_backend.emplace(phone, store);
    link->m_server.emplace(*link->m_backend, phonesim::ObexServerOptions{packetSize});
    if (line == ObexLine::kSocketPair) {
        int fds[2];
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0)
            return platform::Status::Error(std::string("socketpair: ") + std::strerror(errno), errno);
        link->m_pcEnd = std::make_unique<platform::obex::FdObexTransport>(fds[0]);
        link->m_phoneEnd = std::make_unique<platform::obex::FdObexTransport>(fds[1]);
        // The thread captures the raw pointer, not the unique_ptr that is moved into *out. The
        // object itself never moves, and the destructor's Finish joins the thread before the link
        // is freed.
        ObexPhoneLink* self = link.get();
        link->m_phoneThread = std::thread([self] { (void)self->m_server->Serve(*self->m_phoneEnd); });
    } else {
        // A private folder of our own for the socket, so no one else can reach the phone.
        std::string dir = (std::filesystem::temp_directory_path() / "zelsync-obex-XXXXXX").string();
        // mkdtemp fills in the XXXXXX in dir's own buffer, so afterwards dir names the folder it
        // created.
        if (::mkdtemp(dir.data()) == nullptr)
            return platform::Status::Error(std::string("mkdtemp: ") + std::strerror(errno), errno);
        // Recorded at once, so that Finish removes the folder even if a later step fails.
        link->m_socketDir = dir;
        const std::string path = dir + "/phone";
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        // sun_path must keep a terminating zero, so a path that would fill it exactly is refused
        // too. Because addr was zeroed, copying only the characters leaves it terminated.
        if (path.size() >= sizeof addr.sun_path)
            return platform::Status::Error("the socket path " + path + " is too long");
        std::memcpy(addr.sun_path, path.data(), path.size());
        link->m_listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        // A backlog of 1 is enough: only this link's own ConnectUnix below connects to it.
        if (link->m_listener < 0 || ::bind(link->m_listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
            ::listen(link->m_listener, 1) != 0)
            return platform::Status::Error("cannot listen on " + path + ": " + std::strerror(errno), errno);
        ObexPhoneLink* self = link.get();
        link->m_phoneThread = std::thread([self] {
            // accept blocks on the phone thread. m_phoneEnd is set there only once a connection
            // arrives, so it stays empty until then.
            const int fd = ::accept4(self->m_listener, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0)
                return;  // Finish shut the listener down before anyone connected
            self->m_phoneEnd = std::make_unique<platform::obex::FdObexTransport>(fd);
            (void)self->m_server->Serve(*self->m_phoneEnd);
        });
        // Connecting after the thread has started works whichever runs first: listen has already
        // run, so the connection waits in the backlog until accept takes it.
        if (platform::Status s = platform::obex::FdObexTransport::ConnectUnix(path, &link->m_pcEnd); !s)
            return s;  // the destructor ends the phone's thread
    }
    link->m_session.SetTransport(link->m_pcEnd.get());
    *out = std::move(link);
    return platform::Status::Ok();
}

// Numbers each message before the hook sees it, so the first Send passes 1. Without a hook every
// message goes through. A refused message never reaches m_sync, and 0 reports the failure to the
// engine.
int ObexPhoneLink::UnpluggableTransport::Send(const uint8_t* data, uint32_t length) {
    ++m_sent;
    if (m_link.beforeDelivery && !m_link.beforeDelivery(m_sent)) {
        m_link.m_pcEnd->Shutdown();  // the cable is out: both ends see the line go down
        return 0;
    }
    return m_link.m_sync.Send(data, length);
}

// The order matters. The PC's end goes down first, so the phone's Serve sees the line end. The
// listener is shut down so that a pending accept returns. The listener is closed only after the
// join, so the thread never accepts on a closed descriptor.
void ObexPhoneLink::Finish() {
    if (m_pcEnd)
        m_pcEnd->Shutdown();
    if (m_listener >= 0)
        ::shutdown(m_listener, SHUT_RDWR);  // wakes an accept that never got its connection
    if (m_phoneThread.joinable())
        m_phoneThread.join();
    // The listener is reset to -1 and m_socketDir cleared, so a second call skips these steps.
    if (m_listener >= 0) {
        ::close(m_listener);
        m_listener = -1;
    }
    if (!m_socketDir.empty()) {
        std::error_code ec;
        std::filesystem::remove_all(m_socketDir, ec);  // best effort: a temporary folder
        m_socketDir.clear();
    }
}

ObexPhoneLink::~ObexPhoneLink() {
    Finish();
}

}  // namespace zelsync
