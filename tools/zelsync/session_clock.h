// SessionClock: the time and the timed waits of `zelsync serve` (a session waiting for its
// client, a POST waiting for its session, a refused address waiting for its next attempt).
// Injected, so tests move time on their own instead of sleeping through real timeouts.
//
// Ownership: shared (std::shared_ptr) by the router, its sessions' transports and the login
// gate; it must outlive them.
// Threads: any thread.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

class SessionClock {
public:
    using TimePoint = std::chrono::steady_clock::time_point;

    virtual ~SessionClock() = default;

    virtual TimePoint Now() const = 0;
    // Waits on `cv`, whose mutex `lock` holds, until `done()` is true or Now() reaches
    // `deadline`. Returns done(); `done` is called with the lock held.
    virtual bool WaitUntil(std::condition_variable& cv, std::unique_lock<std::mutex>& lock, TimePoint deadline,
                           const std::function<bool()>& done) = 0;

    // The process's steady clock, with the condition variable's own timed waits.
    static std::shared_ptr<SessionClock> Steady();
};
