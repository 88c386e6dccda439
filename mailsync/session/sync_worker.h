// The sync worker: runs the planned sessions one after another on a thread of its own, stores
// each result in the progress, and after a failed session asks the connection manager (after a
// second) whether the phone is still there. A stop asked for through the progress ends the
// running session and starts no further one.
//
// Ownership: the worker owns its thread; the destructor waits for it. It borrows the progress,
// the result sink and the profile, which outlive it. Threads: start() and the destructor on the
// user-interface thread; the events reach `events` on the worker thread (the windows marshal
// them to their own thread).
#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "mailsync/core/sync_plan.h"
#include "mailsync/session/phone_session.h"

class CDeviceProfile;

namespace saltmarsh {

struct SyncWorkerEvents {
    // A failed session's phone is no longer connected.
    std::function<void(const ConnectedPhoneInfo&)> phoneUnplugged;
    // One session ended (in plan order), with what it did.
    std::function<void(const SessionPlan&, const PhoneSessionOutcome&)> sessionEnded;
    // Every session ran (or a stop ended the run); the progress is finished.
    std::function<void()> finished;
};

struct SyncWorkerOptions {
    PhonePortFactory ports;
    // The connected phones' connection ids now (after a failed session).
    std::function<std::vector<int32_t>()> connectedIds;
    unsigned unplugCheckDelayMs = 1000;
};

class SyncWorker {
public:
    SyncWorker(SyncPlan plan, CDeviceProfile& profile, CSyncResult& result, SyncProgress& progress,
               SyncWorkerOptions options, SyncWorkerEvents events);
    ~SyncWorker();
    SyncWorker(const SyncWorker&) = delete;
    SyncWorker& operator=(const SyncWorker&) = delete;

    void start();
    // Waits for the thread (the run must have been stopped or have ended).
    void join();

private:
    void run();
    // Sleeps up to `ms`, waking early when a stop is asked for.
    void pause(unsigned ms);

    SyncPlan m_plan;
    CDeviceProfile& m_profile;
    CSyncResult& m_result;
    SyncProgress& m_progress;
    SyncWorkerOptions m_options;
    SyncWorkerEvents m_events;
    std::thread m_thread;
};

}  // namespace saltmarsh
