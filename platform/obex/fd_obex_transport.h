// FdObexTransport: IObexTransport over one file descriptor: a connected Unix or TCP socket, one
// end of a socket pair, or a serial line (a pseudo-terminal or a device node such as
// /dev/ttyACM0, the node a USB phone's modem port gets on Linux), set to raw mode.
//
// Ownership: the transport owns its descriptor and closes it when destroyed.
// Threads: one thread at a time; Shutdown may be called from another thread to break a
// blocked Read off.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/obex/iobex_transport.h"
#include "platform/win/status.h"

namespace platform::obex {

class FdObexTransport : public IObexTransport {
public:
    // How long a Read waits for each next chunk of bytes before it fails; a negative value
    // waits for ever. A phone may think for a while over a large SyncML message.
    static constexpr int kDefaultReadTimeoutMs = 60000;

    // Takes ownership of `fd` (a connected stream).
    explicit FdObexTransport(int fd, int readTimeoutMs = kDefaultReadTimeoutMs);
    ~FdObexTransport() override;
    FdObexTransport(const FdObexTransport&) = delete;
    FdObexTransport& operator=(const FdObexTransport&) = delete;

    // Connects to a Unix stream socket at `path`.
    static platform::Status ConnectUnix(const std::string& path, std::unique_ptr<FdObexTransport>* out);
    // Opens a serial line (pseudo-terminal or device node) and puts it in raw 8-bit mode.
    static platform::Status OpenSerial(const std::string& path, std::unique_ptr<FdObexTransport>* out);

    int Write(const uint8_t* data, uint32_t length) override;
    int Read(uint8_t* buffer, uint32_t length) override;

    // Shuts the stream down for both directions (the peer sees it close; a blocked Read here
    // returns 0). The descriptor stays open until destruction.
    void Shutdown();

    int fd() const { return m_fd; }

private:
    int m_fd;
    int m_readTimeoutMs;
    bool m_isSocket = false;
};

}  // namespace platform::obex
