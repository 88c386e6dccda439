/*
 * SyncWorker runs the plan's sessions in order on its own thread and reports each outcome to the
 * progress and the events. After a failed session it checks whether the phone is still connected.
 * The destructor joins the thread.
 */
#include "mailsync/session/sync_worker.h"

#include <algorithm>
#include <chrono>

namespace saltmarsh {

SyncWorker::SyncWorker(SyncPlan plan, CDeviceProfile& profile, CSyncResult& result, SyncProgress& progress,
                       SyncWorkerOptions options, SyncWorkerEvents events)
    : m_plan(std::move(plan)),
      m_profile(profile),
      m_result(result),
      m_progress(progress),
      m_options(std::move(options)),
      m_events(std::move(events)) {}

SyncWorker::~SyncWorker() {
    join();
}

void SyncWorker::start() {
    // The thread uses `this`, so the worker must outlive it, which the destructor's join ensures.
    m_thread = std::thread([this] { run(); });
}

void SyncWorker::join() {
    if (m_thread.joinable()) {
        m_thread.join();
    }
}

void SyncWorker::pause(unsigned ms) {
    // The stop is a flag of the progress: look at it every 50 ms.
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!m_progress.stopRequested() && std::chrono::steady_clock::now() < until) {
        // Sleeps in steps of at most 50 ms, so a stop is seen within about one step; an ms below
        // 50 takes a single step.
        std::this_thread::sleep_for(std::chrono::milliseconds(std::min(ms, 50u)));
    }
}

void SyncWorker::run() {
    for (const SessionPlan& session : m_plan.sessions) {
        if (m_progress.stopRequested()) {
            break;
        }
        m_progress.setCurrentPhone(session.phone.modelName);
        const PhoneSessionOutcome outcome =
            RunPhoneSession(session, m_plan.limits, m_profile, m_result, m_progress, m_options.ports);
        m_progress.sessionEnded(outcome.result);
        if (m_events.sessionEnded) {
            m_events.sessionEnded(session, outcome);
        }
        // The unplug check follows only a failed, unstopped session and needs connectedIds to be
        // set; the ids are read only after the pause.
        if (outcome.result == 0 && !m_progress.stopRequested() && m_options.connectedIds) {
            pause(m_options.unplugCheckDelayMs);
            const std::vector<int32_t> ids = m_options.connectedIds();
            if (std::find(ids.begin(), ids.end(), session.phone.connectionId) == ids.end() && m_events.phoneUnplugged) {
                m_events.phoneUnplugged(session.phone);
            }
        }
    }
    // Reached both when every session ran and when a stop broke the loop.
    m_progress.finish();
    if (m_events.finished) {
        m_events.finished();
    }
}

}  // namespace saltmarsh
