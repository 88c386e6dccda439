// LoginGate: the check `zelsync serve` makes of a message's SyncHdr credentials before any
// other work is spent on the message, and the answer to a message that fails it.
//
// Credentials are those of the engine (Cred in the SyncHdr, basic or MD5 digest with the
// client's current nonce). Refusals are counted per client address: after a few in a row each
// further attempt from that address must wait, longer every time (up to a cap), and is refused
// unchecked until then - a password cannot be guessed at network speed. An accepted login
// clears the count.
//
// The answer to a message without (acceptable) credentials is built from its header alone: a
// SyncML message whose only command is the Status of the client's SyncHdr, 407 or 401 with the
// challenge (credential type, and for MD5 the nonce to use).
//
// Ownership: the gate owns its failure table; the clock is shared.
// Threads: any thread; calls are serialised inside.
#pragma once

#include <chrono>
#include <cstddef>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/smllib/sml_elements.h"
#include "tools/zelsync/session_clock.h"

struct LoginGateOptions {
    std::string credential;  // "user:password" a client must present
    char authType = 'M';     // kAuthMD5 or kAuthBasic: what the challenge asks for
    // Refusals in a row from one address that cost nothing; each one after that makes the
    // address wait twice as long as the one before (1 s first), at most maxDelay.
    int freeFailures = 5;
    std::chrono::seconds maxDelay{60};
    // Addresses remembered at most (the oldest refusal is forgotten first).
    size_t maxAddresses = 4096;
};

enum class LoginOutcome {
    kAccepted,   // the credential matches
    kMissing,    // no Cred: answer 407 with the challenge
    kRefused,    // a Cred that does not match: answer 401 with the challenge
    kThrottled,  // the address must wait (retryAfter); nothing was checked
};

struct LoginResult {
    LoginOutcome outcome = LoginOutcome::kMissing;
    std::string nonce;                  // kAccepted with MD5: the nonce the digest was made with
    std::chrono::seconds retryAfter{};  // kThrottled: how long the address must wait
};

class LoginGate {
public:
    LoginGate(LoginGateOptions options, std::shared_ptr<SessionClock> clock);

    // Checks `header`'s Cred. An MD5 digest is accepted when it was made with any of `nonces`
    // (the client's current nonce; for a running session also the one it logged in with).
    // A refusal counts against `remoteAddr`; an acceptance clears its count.
    LoginResult Check(const SmlSyncHdr_t& header, const std::string& remoteAddr,
                      const std::vector<std::string>& nonces);

    // The SyncML answer (in `encoding`) to the message whose header is `header`: the Status
    // of that SyncHdr with `code` (401 or 407) and the challenge with `nonce` (MD5 only).
    // Empty when it cannot be encoded.
    std::string ChallengeReply(const SmlSyncHdr_t& header, int code, const std::string& nonce,
                               SmlEncoding_t encoding) const;

    char authType() const { return m_options.authType; }

private:
    struct Failures {
        int count = 0;
        SessionClock::TimePoint waitUntil{};
        SessionClock::TimePoint last{};
    };
    void refused(const std::string& remoteAddr, SessionClock::TimePoint now);

    const LoginGateOptions m_options;
    const std::shared_ptr<SessionClock> m_clock;
    std::mutex m_mutex;
    std::map<std::string, Failures> m_failures;  // by client address
};
