/*
 * Tracks which port holds one phone (0 meaning none) and a first-come queue of ports waiting for
 * it. Give passes the phone straight to the head of the queue and runs its grant with true, while
 * Cancel, Drop and Clear end waits by running their grants with false.
 */
#include "tools/zelwork/port_lock.h"

#include <algorithm>
#include <utility>

namespace zelwork {

bool PortLock::TryTake(PortId port) {
    if (m_holder == port)
        return true;
    if (m_holder != 0 || !m_waiters.empty())
        return false;  // a free phone still goes to the ports already in line
    m_holder = port;
    return true;
}

void PortLock::Wait(PortId port, Grant grant) {
    m_waiters.push_back({port, std::move(grant)});
}

bool PortLock::Give(PortId port) {
    // Port 0 is refused because 0 marks the phone free. The new holder is set before its grant
    // runs, so the grant already sees itself holding the phone.
    if (m_holder != port || port == 0)
        return false;
    m_holder = 0;
    if (!m_waiters.empty()) {
        Waiter next = std::move(m_waiters.front());
        m_waiters.pop_front();
        m_holder = next.port;
        next.grant(true);
    }
    return true;
}

void PortLock::Cancel(PortId port) {
    auto it = std::find_if(m_waiters.begin(), m_waiters.end(), [port](const Waiter& w) { return w.port == port; });
    if (it == m_waiters.end())
        return;
    Grant grant = std::move(it->grant);
    m_waiters.erase(it);
    grant(false);
}

void PortLock::Drop(PortId port) {
    Cancel(port);
    (void)Give(port);  // not holding it is fine: nothing to give back
}

void PortLock::Clear() {
    std::deque<Waiter> waiters;
    waiters.swap(m_waiters);
    m_holder = 0;
    for (Waiter& w : waiters)
        w.grant(false);
}

bool PortLock::waiting(PortId port) const {
    return std::any_of(m_waiters.begin(), m_waiters.end(), [port](const Waiter& w) { return w.port == port; });
}

}  // namespace zelwork
