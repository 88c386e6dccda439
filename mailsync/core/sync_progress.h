// What the progress dialog counts and shows while the sync worker runs the sessions: one report
// row per connected phone (changes added, deleted and replaced on the phone), the PC's counters,
// the processed items, and the display state (ProgressState). The item animation goes by the
// processed count.
//
// Threads: itemStep and sessionEnded run on the sync worker, the rest on the user-interface
// thread; every field the two share is atomic, so painting reads whole values while a session
// counts.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace saltmarsh {

// One row of the per-phone table.
struct SyncReport {
    explicit SyncReport(std::string phoneModel) : modelName(std::move(phoneModel)) {}
    std::string modelName;
    std::atomic<int32_t> addedOnPhone{0};
    std::atomic<int32_t> deletedOnPhone{0};
    std::atomic<int32_t> replacedOnPhone{0};
    std::atomic<int32_t> reserved1{0};
    std::atomic<int32_t> reserved2{0};
};

// What the dialog shows, named for what it waits for. A run goes kWaitingForItems ->
// kCounting (the first item stored) -> kFinished or kStopped; a stop pressed mid-run goes to
// kStopped at once and stays there.
enum class ProgressState : int32_t {
    kWaitingForItems,  // the run started; no item stored yet
    kCounting,         // items are being stored and counted; the run goes on
    kFinished,         // every session ran and the last one succeeded
    kStopped,          // the user stopped the run, or its last session failed
};

class SyncProgress {
public:
    // Rows are added in phone list order when the sync command starts (UI thread, before the
    // worker runs).
    void addPhone(const std::string& modelName);
    const std::vector<std::unique_ptr<SyncReport>>& reports() const { return m_reports; }

    // The phone the next session synchronises; set by the worker before each session.
    void setCurrentPhone(const std::string& modelName);
    std::string currentPhone() const;

    // One item was stored (direction and change type as ISyncResult reports them). Counts it
    // under the current phone's row or the PC's counters; a move is not counted.
    void itemStep(int direction, int changeType);
    // The result of the session that just ended (1 success, 0 failure).
    void sessionEnded(int result) { m_lastResult = result; }
    // Every session ran: kFinished, or kStopped when a stop was asked for or the last session
    // failed.
    void finish();

    // The dialog's one button. Once the run ended it closes the dialog (true); while sessions
    // run it asks the running engine to stop (through the stopper) and the state becomes
    // kStopped.
    bool pressButton();
    // Who stops the running session (the engine's StopCommunication); set by the worker for each
    // session, cleared after it. A stop asked for before the stopper is set reaches it at once;
    // the worker starts no further session once a stop was asked for (stopRequested).
    void setStopper(std::function<void()> stop);

    ProgressState state() const { return m_state.load(); }
    bool runEnded() const { return m_runEnded; }
    int32_t addedOnPc() const { return m_addedOnPc; }
    int32_t replacedOnPc() const { return m_replacedOnPc; }
    int32_t deletedOnPc() const { return m_deletedOnPc; }
    int32_t processed() const { return m_processed; }
    int lastResult() const { return m_lastResult; }
    bool stopRequested() const { return m_stopRequested; }

    // Resource texts: the result line (147 stopped or failed, 148 finished) and the button (149
    // once the run ended).
    uint32_t resultText() const { return state() == ProgressState::kStopped ? 147 : 148; }

private:
    SyncReport* rowOf(const std::string& modelName);

    std::vector<std::unique_ptr<SyncReport>> m_reports;
    mutable std::mutex m_mutex;  // the current phone's name and the stopper
    std::string m_currentPhone;
    std::function<void()> m_stopper;
    std::atomic<int32_t> m_addedOnPc{0};
    std::atomic<int32_t> m_replacedOnPc{0};
    std::atomic<int32_t> m_deletedOnPc{0};
    std::atomic<int32_t> m_processed{0};
    std::atomic<int> m_lastResult{1};
    std::atomic<bool> m_stopRequested{false};
    std::atomic<bool> m_runEnded{false};
    std::atomic<int32_t> m_unrowed{0};  // a phone-side change of a phone without a row: not shown
    std::atomic<ProgressState> m_state{ProgressState::kWaitingForItems};
};

}  // namespace saltmarsh
