// PortLock: who holds one phone. A port takes the phone, does its work and gives it back; a port
// that asks while another holds the phone waits in line (first come, first served) until it is
// given back or its wait ends. This is what serialises the programs' access to one phone.
//
// Pure bookkeeping: the caller runs the waits' timers and calls Cancel when one ends.
// Threads: one thread (the host's bus thread).
#pragma once

#include <cstdint>
#include <deque>
#include <functional>

namespace zelwork {

using PortId = uint64_t;

class PortLock {
public:
    // Called once per waiting port: true when it got the phone, false when the wait was
    // cancelled (its time ran out, the port went, the phone went).
    using Grant = std::function<void(bool acquired)>;

    // True when `port` holds the phone now (it was free, or `port` held it already).
    bool TryTake(PortId port);
    // Queues `port` behind the others; `grant` runs when its turn comes. REQUIRES: TryTake
    // failed for it just before.
    void Wait(PortId port, Grant grant);
    // Gives the phone back if `port` holds it; the next waiting port gets it. False when `port`
    // did not hold it.
    bool Give(PortId port);
    // Ends `port`'s wait with false, if it waits.
    void Cancel(PortId port);
    // The port goes: its wait ends and the phone is given back.
    void Drop(PortId port);
    // The phone goes: every wait ends with false and nobody holds it.
    void Clear();

    PortId holder() const { return m_holder; }
    bool waiting(PortId port) const;

private:
    struct Waiter {
        PortId port;
        Grant grant;
    };
    PortId m_holder = 0;  // 0: free
    std::deque<Waiter> m_waiters;
};

}  // namespace zelwork
