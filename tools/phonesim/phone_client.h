// PhoneClient: the phone's SyncML DS 1.2 client over a PhoneStore. The PC is the SyncML
// server and opens every session with a server-alerted Alert; the client answers it, sends
// its own changes of each datastore, applies the PC's, returns the Map of its LUIDs, and ends
// the session when the PC's closing message arrives.
//
// The core knows no transport: Process takes one whole message of the PC and gives zero or one
// whole message back. A transport in front of it (in-process pair, OBEX PUT/GET) only moves
// these bytes.
//
// Ownership: the client borrows the store; the store must outlive the client and must not be
// changed by anyone else while a session runs.
// Threads: one thread at a time (the thread that runs the session); no locking.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "tools/phonesim/phone_client_types.h"
#include "tools/phonesim/phone_store.h"

namespace phonesim {

// What Process did with one message.
enum class ProcessOutcome {
    kReply,    // *reply holds the answer to send
    kNoReply,  // nothing to send (the session ended with the PC's closing message)
    kError,    // the message could not be understood or the session failed; see result().error
};

class PhoneSession;  // one session's state (phone_session.h)

class PhoneClient {
public:
    // `store` is borrowed and must outlive the client.
    PhoneClient(PhoneStore& store, PhoneClientOptions options = {});
    ~PhoneClient();
    PhoneClient(const PhoneClient&) = delete;
    PhoneClient& operator=(const PhoneClient&) = delete;

    // Handles one whole SyncML message of the PC (XML or WBXML, outside input: any bytes are
    // safe). A server-alerted message (Alert 206..210) starts a new session, abandoning any
    // unfinished one. On kReply, *reply is replaced by the encoded answer.
    [[nodiscard]] ProcessOutcome Process(std::string_view message, std::string* reply);

    // The transport broke off: the session ends unfinished (anchors and snapshots unchanged, so
    // the next session is slow; everything already written to the store stays).
    void Abort();

    // The result of the current or last session. Valid until the next Process or Abort.
    const PhoneSessionResult& result() const;
    const PhoneClientOptions& options() const;

private:
    PhoneStore& m_store;  // borrowed; outlives the client
    PhoneClientOptions m_options;
    PhoneSessionResult m_result;
    std::unique_ptr<PhoneSession> m_session;  // the current session; null before the first
};

}  // namespace phonesim
