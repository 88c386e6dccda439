// ClientNonces: the MD5 nonce each client device is to use next. A client answers our
// challenge in its next message, and SyncML clients often open a new session for it, so the
// nonce must outlive the session that issued it. Kept in memory for the life of the server:
// a restart issues fresh ones (the client then needs one more round trip).
//
// Threads: any thread.
#pragma once

#include <map>
#include <mutex>
#include <string>

class ClientNonces {
public:
    // The Base64 nonce for `client`, made from 16 random bytes on first use.
    std::string NonceFor(const std::string& client);

private:
    std::mutex m_mutex;
    std::map<std::string, std::string> m_nonces;
};
