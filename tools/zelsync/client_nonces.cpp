#include "tools/zelsync/client_nonces.h"

#include <random>

#include "syncml/engine/session_auth.h"

std::string ClientNonces::NonceFor(const std::string& client) {
    std::lock_guard lock(m_mutex);
    auto it = m_nonces.find(client);
    if (it != m_nonces.end())
        return it->second;
    std::random_device random;
    std::string bytes(16, '\0');
    for (char& c : bytes)
        c = static_cast<char>(random() & 0xff);
    return m_nonces.emplace(client, authBase64(bytes)).first->second;
}
