// Test piece: a simulated phone (the phone simulator's store, SyncML client and OBEX server
// front) at the far end of a socket pair, served on a thread; port() hands out the near end as
// the phone port a session binds, a fresh line each time. bytesUntilUnplug pulls the cable
// after that many bytes to the phone.
#pragma once

#include <sys/socket.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "mailsync/session/phone_session.h"
#include "platform/obex/fd_obex_transport.h"
#include "tools/phonesim/obex_server.h"
#include "tools/phonesim/phone_client.h"
#include "tools/phonesim/phone_obex_backend.h"
#include "tools/phonesim/phone_store.h"

namespace saltmarsh::testing {

namespace fs = std::filesystem;

// A phone keeps when each message arrived; it is part of what tells a message already on the PC
// (the slow sync's duplicate check), so the simulated phones' messages carry one.
inline phonesim::MessageFlags ReceivedAt(int second) {
    phonesim::MessageFlags flags;
    flags.received = "20261214T0900" + std::string(second < 10 ? "0" : "") + std::to_string(second) + "Z";
    return flags;
}

// The messages of one Maildir folder (cur/ and new/).
inline size_t MaildirMessages(const fs::path& folder) {
    size_t n = 0;
    for (const char* sub : {"cur", "new"}) {
        for ([[maybe_unused]] const auto& entry : fs::directory_iterator(folder / sub)) {
            ++n;
        }
    }
    return n;
}

class SimulatedPhone {
public:
    explicit SimulatedPhone(const fs::path& dir, uint32_t maxMsgSize = 4096) {
        EXPECT_TRUE(phonesim::PhoneStore::Open(dir, &m_store).ok());
        phonesim::PhoneClientOptions options;
        options.maxMsgSize = maxMsgSize;
        m_client = std::make_unique<phonesim::PhoneClient>(*m_store, options);
        m_backend = std::make_unique<phonesim::PhoneObexBackend>(*m_client, *m_store);
    }
    ~SimulatedPhone() { hangUp(); }

    // A port for one session: a fresh line each time, as a phone's port is.
    std::unique_ptr<IPhonePort> port() {
        hangUp();
        int fds[2];
        EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
        m_far = std::make_unique<platform::obex::FdObexTransport>(fds[1]);
        m_thread = std::thread([this] {
            phonesim::ObexServer server(*m_backend);
            while (server.Serve(*m_far) == phonesim::ServeEnd::kDisconnected) {
            }
        });
        return std::make_unique<Port>(fds[0], this);
    }
    std::atomic<int> bytesUntilUnplug{-1};  // >= 0: the line breaks after that many bytes to the phone
    phonesim::PhoneStore& store() { return *m_store; }
    // While this answers true, the PC's writes to the phone wait (at most 10 s): a test holds a
    // session at a known point, say after its first stored item, to act on it there.
    std::function<bool()> holdWrites;

private:
    class Port : public IPhonePort {
    public:
        Port(int fd, SimulatedPhone* phone) : m_line(fd), m_phone(phone) {}
        int Bind(int32_t) override { return 1; }
        int GetProperty(const std::string& name, std::string* value) override {
            if (name != "TXMTU") {
                return 0;
            }
            *value = "8192";
            return 1;
        }
        int Write(const uint8_t* data, uint32_t length) override {
            for (int waited = 0; m_phone->holdWrites && m_phone->holdWrites() && waited < 10000; ++waited) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            int left = m_phone->bytesUntilUnplug.load();
            if (left >= 0) {
                if (static_cast<int>(length) > left) {
                    m_line.Shutdown();
                    return 0;
                }
                m_phone->bytesUntilUnplug = left - static_cast<int>(length);
            }
            return m_line.Write(data, length);
        }
        int Read(uint8_t* buffer, uint32_t length) override { return m_line.Read(buffer, length); }

    private:
        platform::obex::FdObexTransport m_line;
        SimulatedPhone* m_phone;
    };

    void hangUp() {
        if (m_thread.joinable()) {
            m_far->Shutdown();
            m_thread.join();
        }
    }

    std::unique_ptr<phonesim::PhoneStore> m_store;
    std::unique_ptr<phonesim::PhoneClient> m_client;
    std::unique_ptr<phonesim::PhoneObexBackend> m_backend;
    std::unique_ptr<platform::obex::FdObexTransport> m_far;
    std::thread m_thread;
};

}  // namespace saltmarsh::testing
