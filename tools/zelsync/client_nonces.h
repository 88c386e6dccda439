// ClientNonces: the MD5 nonce each client device is to use next. A client answers our
// challenge in its next message, and SyncML clients often open a new session for it, so the
// nonce must outlive the session that issued it. Every accepted login uses its nonce up
// (Rotate): the session's 212 announces the next one, so a captured digest opens nothing more.
// Kept in memory for the life of the server: a restart issues fresh ones (the client then needs
// one more round trip). At most a bounded number of devices are remembered (device names come
// from anyone who posts a message); the device first seen longest ago is forgotten first, and
// only costs that device one more round trip.
//
// Threads: any thread.
#pragma once

#include <cstddef>
#include <deque>
#include <map>
#include <mutex>
#include <string>

class ClientNonces {
public:
    explicit ClientNonces(size_t maxClients = 4096) : m_maxClients(maxClients) {}

    // The Base64 nonce for `client`, made from 16 random bytes on first use.
    std::string NonceFor(const std::string& client);
    // Gives `client` a fresh nonce and returns it.
    std::string Rotate(const std::string& client);

private:
    std::string& slot(const std::string& client);  // REQUIRES: m_mutex held

    const size_t m_maxClients;
    std::mutex m_mutex;
    std::map<std::string, std::string> m_nonces;
    std::deque<std::string> m_order;  // clients by first use
};
