/*
 * Implements the HTTP rendezvous with one mutex, one condition variable and two one-message slots.
 * Exchange fills the inbox and waits for the outbox, Receive empties the inbox, and Send fills the
 * outbox. m_awaitingReply marks a waiting POST, so Send answers only that POST and a second
 * Exchange is refused as busy. Every wait is bounded by the idle timeout, measured on the session
 * clock.
 */
#include "tools/zelsync/http_sync_transport.h"

#include <cstring>
#include <utility>

HttpSyncTransport::HttpSyncTransport(std::chrono::milliseconds idleTimeout, std::shared_ptr<SessionClock> clock)
    : m_idleTimeout(idleTimeout), m_clock(clock != nullptr ? std::move(clock) : SessionClock::Steady()) {}

HttpSyncTransport::ExchangeResult HttpSyncTransport::Exchange(std::string message) {
    std::unique_lock lock(m_mutex);
    if (m_shut)
        return {ExchangeOutcome::kClosed, {}};
    // An inbox the engine has not taken also counts as busy: a second POST would overwrite a
    // message nobody has read.
    if (m_awaitingReply || m_inbox)
        return {ExchangeOutcome::kBusy, {}};
    m_inbox = std::move(message);
    m_awaitingReply = true;
    m_changed.notify_all();
    const bool answered = m_clock->WaitUntil(m_changed, lock, m_clock->Now() + m_idleTimeout,
                                             [this] { return m_outbox.has_value() || m_shut; });
    m_awaitingReply = false;
    // A reply that arrived is returned even when the session was shut during the same wait.
    if (m_outbox) {
        ExchangeResult result{ExchangeOutcome::kReply, std::move(*m_outbox)};
        m_outbox.reset();
        return result;
    }
    // Drops a message the engine never took, so Receive cannot pick up a message whose POST has
    // gone and the next Exchange is not refused as busy.
    m_inbox.reset();
    if (!answered) {
        // The engine is stuck or gone; the client has been waiting too long already. Without an
        // answer to this message the session cannot go on.
        m_shut = true;
        m_changed.notify_all();
        return {ExchangeOutcome::kTimeout, {}};
    }
    return {ExchangeOutcome::kNoReply, {}};
}

void HttpSyncTransport::Shut() {
    std::lock_guard lock(m_mutex);
    m_shut = true;
    m_changed.notify_all();
}

bool HttpSyncTransport::IsShut() const {
    std::lock_guard lock(m_mutex);
    return m_shut;
}

int HttpSyncTransport::Open() {
    std::lock_guard lock(m_mutex);
    return m_shut ? 0 : 1;
}

int HttpSyncTransport::Send(const uint8_t* data, uint32_t length) {
    std::lock_guard lock(m_mutex);
    // Also refused while the engine has not yet taken the POST, or while an earlier answer is
    // still waiting to be picked up.
    if (m_shut || !m_awaitingReply || m_inbox || m_outbox)
        return 0;  // nobody asked: over HTTP a server cannot speak on its own
    m_outbox = std::string(reinterpret_cast<const char*>(data), length);
    m_changed.notify_all();
    return 1;
}

int HttpSyncTransport::Receive(uint8_t* buffer, uint32_t bufferSize, uint32_t* length) {
    std::unique_lock lock(m_mutex);
    if (!m_clock->WaitUntil(m_changed, lock, m_clock->Now() + m_idleTimeout,
                            [this] { return m_inbox.has_value() || m_shut; }))
        return 0;
    if (m_shut || m_inbox->size() > bufferSize)
        return 0;
    std::memcpy(buffer, m_inbox->data(), m_inbox->size());
    *length = static_cast<uint32_t>(m_inbox->size());
    m_inbox.reset();
    return 1;
}

// Abort and Close both end the session as Shut does, so a waiting Exchange returns kNoReply.
void HttpSyncTransport::Abort() {
    Shut();
}

void HttpSyncTransport::Close() {
    Shut();
}
