// ObexPhoneLink: the simulated phone reached through OBEX, as the e-mail program reaches a real
// one: the phone's OBEX server front serves on a thread of its own at one end of a byte stream
// (a socket pair, or a Unix socket in a private folder), and the PC's end is an OBEX session with
// the SyncML sync transport over the other end. The engine gets transport().
//
// Or, for a phone served by another process (`phonesim serve`), only the PC's end over that
// phone's line (a Unix socket or a serial node).
//
// Ownership: borrows the phone's client and store, which must outlive the link. The link owns
// both ends of the line and the phone's thread; Finish (or the destructor) ends them.
// Threads: transport() is used by the engine's session thread; the phone's thread only
// touches the client and store until Finish returns.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "platform/obex/fd_obex_transport.h"
#include "platform/obex/obex_session.h"
#include "platform/obex/obex_sync_transport.h"
#include "platform/transport/isync_transport.h"
#include "platform/win/status.h"
#include "tools/phonesim/obex_server.h"
#include "tools/phonesim/phone_obex_backend.h"

namespace zelsync {

enum class ObexLine {
    kSocketPair,  // an anonymous socket pair
    kUnixSocket,  // a listening Unix socket the PC connects to by path
};

class ObexPhoneLink {
public:
    // Starts the phone's side and connects the PC's. `packetSize` is the link's transmit unit
    // ("TXMTU"), used by both ends as their maximum OBEX packet size.
    static platform::Status Start(ObexLine line, phonesim::PhoneClient& phone, const phonesim::PhoneStore& store,
                                  uint16_t packetSize, std::unique_ptr<ObexPhoneLink>* out);
    // Opens the PC's end of the line to a phone served elsewhere: a Unix socket or a serial
    // node (pseudo-terminal, /dev/ttyACM0) at `path`.
    static platform::Status Connect(const std::string& path, uint16_t packetSize, std::unique_ptr<ObexPhoneLink>* out);
    ~ObexPhoneLink();
    ObexPhoneLink(const ObexPhoneLink&) = delete;
    ObexPhoneLink& operator=(const ObexPhoneLink&) = delete;

    // The engine's transport over OBEX.
    ISyncTransport& transport() { return m_guard; }
    // Test hook: called before each of the PC's messages is sent, with its 1-based number;
    // false unplugs the cable there (the line goes down on both ends and Send fails).
    std::function<bool(int messageNumber)> beforeDelivery;

    // Ends the line and waits for the phone's side to finish; the phone's result is final
    // afterwards. Idempotent.
    void Finish();

private:
    // Counts the PC's messages and unplugs the cable when the hook says so.
    class UnpluggableTransport : public ISyncTransport {
    public:
        explicit UnpluggableTransport(ObexPhoneLink& link) : m_link(link) {}
        int Open() override { return m_link.m_sync.Open(); }
        int Send(const uint8_t* data, uint32_t length) override;
        int Receive(uint8_t* buffer, uint32_t bufferSize, uint32_t* length) override {
            return m_link.m_sync.Receive(buffer, bufferSize, length);
        }
        void Abort() override { m_link.m_sync.Abort(); }
        void Close() override { m_link.m_sync.Close(); }

    private:
        ObexPhoneLink& m_link;  // the owner
        int m_sent = 0;
    };

    explicit ObexPhoneLink(uint16_t packetSize);

    std::optional<phonesim::PhoneObexBackend> m_backend;  // the phone's side, when served here
    std::optional<phonesim::ObexServer> m_server;
    std::unique_ptr<platform::obex::FdObexTransport> m_pcEnd;
    std::unique_ptr<platform::obex::FdObexTransport> m_phoneEnd;
    platform::obex::ObexSession m_session;
    platform::obex::ObexSyncTransport m_sync{m_session};
    UnpluggableTransport m_guard{*this};
    std::thread m_phoneThread;
    int m_listener = -1;
    std::string m_socketDir;
};

}  // namespace zelsync
