/*
 * Keeps one nonce per client name behind a single mutex. NonceFor and Rotate both go through slot,
 * which creates the entry on first use and evicts the client first seen longest ago when the limit
 * is reached.
 */
#include "tools/zelsync/client_nonces.h"

#include "syncml/engine/session_auth.h"

std::string& ClientNonces::slot(const std::string& client) {
    auto it = m_nonces.find(client);
    if (it != m_nonces.end())
        return it->second;
    // m_order holds each stored client exactly once, because a known client returns above.
    // Eviction therefore follows first use, not last use.
    while (m_nonces.size() >= m_maxClients && !m_order.empty()) {
        m_nonces.erase(m_order.front());
        m_order.pop_front();
    }
    m_order.push_back(client);
    return m_nonces.emplace(client, freshNonce()).first->second;
}

std::string ClientNonces::NonceFor(const std::string& client) {
    std::lock_guard lock(m_mutex);
    return slot(client);
}

std::string ClientNonces::Rotate(const std::string& client) {
    std::lock_guard lock(m_mutex);
    std::string& nonce = slot(client);
    // Rotate returns a copy of the new nonce, taken while the lock is held.
    nonce = freshNonce();
    return nonce;
}
