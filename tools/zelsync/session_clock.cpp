/*
 * Provides the real clock behind SessionClock: steady_clock readings and the condition variable's
 * own timed waits, handed out as one shared instance for the whole process.
 */
#include "tools/zelsync/session_clock.h"

namespace {

class SteadyClock final : public SessionClock {
public:
    TimePoint Now() const override { return std::chrono::steady_clock::now(); }
    bool WaitUntil(std::condition_variable& cv, std::unique_lock<std::mutex>& lock, TimePoint deadline,
                   const std::function<bool()>& done) override {
        return cv.wait_until(lock, deadline, done);
    }
};

}  // namespace

std::shared_ptr<SessionClock> SessionClock::Steady() {
    // Built once, on the first call (the static's initialization is thread-safe), so every caller
    // shares this one object.
    static const std::shared_ptr<SessionClock> clock = std::make_shared<SteadyClock>();
    return clock;
}
