// ManualSessionClock: a SessionClock for tests whose time moves only when the test says so.
// A wait ends when its condition holds or when Advance has moved the time past its deadline;
// AwaitWaiters lets a test make sure the waits it means to expire have begun before it
// advances (a wait that begins later measures from the later time).
//
// Threads: any thread.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <set>

#include "tools/zelsync/session_clock.h"

class ManualSessionClock final : public SessionClock {
public:
    TimePoint Now() const override { return TimePoint(std::chrono::nanoseconds(m_now.load())); }

    bool WaitUntil(std::condition_variable& cv, std::unique_lock<std::mutex>& lock, TimePoint deadline,
                   const std::function<bool()>& done) override {
        {
            std::lock_guard guard(m_mutex);
            m_waiting.insert(&cv);
            ++m_waits;
        }
        m_changed.notify_all();
        // Advance notifies every registered wait; the short real wait only covers a notify
        // that falls between the check and the wait (it never decides the outcome).
        while (!done() && Now() < deadline)
            cv.wait_for(lock, std::chrono::milliseconds(2));
        {
            std::lock_guard guard(m_mutex);
            m_waiting.erase(m_waiting.find(&cv));
            --m_waits;
        }
        m_changed.notify_all();
        return done();
    }

    // Moves the time on and wakes every wait.
    void Advance(std::chrono::nanoseconds by) {
        m_now += by.count();
        std::lock_guard guard(m_mutex);
        for (std::condition_variable* cv : m_waiting)
            cv->notify_all();
    }

    // Waits (bounded, in real time) until at least `count` waits are in progress; false when
    // they did not begin within `within`.
    bool AwaitWaiters(int count, std::chrono::milliseconds within = std::chrono::seconds(20)) {
        std::unique_lock guard(m_mutex);
        return m_changed.wait_for(guard, within, [&] { return m_waits >= count; });
    }

private:
    std::atomic<std::chrono::nanoseconds::rep> m_now{
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::hours(1000)).count()};
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::multiset<std::condition_variable*> m_waiting;
    int m_waits = 0;
};
