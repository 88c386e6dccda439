// HttpSyncTransport: the engine's transport for one SyncML-over-HTTP session. In HTTP the client
// speaks first and every request gets exactly one response, so the bridge is a rendezvous: an
// HTTP worker thread hands in the body of a POST (Exchange) and waits; the engine's thread takes
// it with Receive, works, and its next Send becomes that POST's response.
//
// Ownership: the session owns the transport; the engine borrows it for SyncProcess and HTTP
// worker threads borrow it for the length of one Exchange.
// Threads: Exchange and Shut may be called from any thread; the ISyncTransport operations
// come from the engine's thread only.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/transport/isync_transport.h"
#include "tools/zelsync/session_clock.h"

class HttpSyncTransport : public ISyncTransport {
public:
    // `idleTimeout` bounds both waits: the engine's for the client's next message and a POST's
    // for the engine's answer. A session whose client went away ends after it. The waits are
    // measured by `clock` (null: the steady clock).
    explicit HttpSyncTransport(std::chrono::milliseconds idleTimeout, std::shared_ptr<SessionClock> clock = nullptr);

    enum class ExchangeOutcome {
        kReply,    // the engine answered; `reply` holds its message
        kBusy,     // another POST of this session is still waiting for its answer
        kClosed,   // the session had ended before the message arrived
        kNoReply,  // the session ended without answering this message
        kTimeout,  // the engine did not answer in time; the session is shut
    };
    struct ExchangeResult {
        ExchangeOutcome outcome = ExchangeOutcome::kClosed;
        std::string reply;
    };

    // Hands one incoming message to the engine and waits for its answer.
    ExchangeResult Exchange(std::string message);
    // Ends the session from outside: a waiting Receive fails at once, a waiting Exchange returns
    // kNoReply, and every later call fails. Idempotent.
    void Shut();
    // True once the session is shut or closed by the engine.
    bool IsShut() const;

    // --- ISyncTransport (the engine's thread) ---
    int Open() override;
    // Answers the waiting POST. 0 when no POST is waiting for an answer.
    int Send(const uint8_t* data, uint32_t length) override;
    // Waits up to the idle timeout for the next POST's body. 0 on timeout, shut, or a message
    // larger than bufferSize.
    int Receive(uint8_t* buffer, uint32_t bufferSize, uint32_t* length) override;
    void Abort() override;
    void Close() override;

private:
    const std::chrono::milliseconds m_idleTimeout;
    const std::shared_ptr<SessionClock> m_clock;
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::optional<std::string> m_inbox;   // a POST body the engine has not taken yet
    std::optional<std::string> m_outbox;  // the engine's answer, not yet picked up
    bool m_awaitingReply = false;         // an Exchange is waiting for its answer
    bool m_shut = false;
};
