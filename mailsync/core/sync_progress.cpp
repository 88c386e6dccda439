/*
 * Counts the items of a sync run and drives the dialog's state. The worker names the current
 * phone, and each stored item goes through itemStep, which finds that phone's row by name and
 * moves one counter. finish() picks the end state from the stop flag and the last session's
 * result. pressButton either closes the dialog once the run has ended, or stops the engine through
 * the stopper. The mutex guards the phone name and the stopper, and atomics hold the rest.
 */
#include "mailsync/core/sync_progress.h"

#include "include/isync_result.h"
#include "include/sync_types.h"

namespace saltmarsh {

void SyncProgress::addPhone(const std::string& modelName) {
    m_reports.push_back(std::make_unique<SyncReport>(modelName));
}

void SyncProgress::setCurrentPhone(const std::string& modelName) {
    std::lock_guard lock(m_mutex);
    m_currentPhone = modelName;
}

std::string SyncProgress::currentPhone() const {
    std::lock_guard lock(m_mutex);
    return m_currentPhone;
}

// Returns the first row whose model name matches, or nullptr when no row was added under that
// name, as before any setCurrentPhone.
SyncReport* SyncProgress::rowOf(const std::string& modelName) {
    for (auto& report : m_reports) {
        if (report->modelName == modelName) {
            return report.get();
        }
    }
    return nullptr;
}

void SyncProgress::itemStep(int direction, int changeType) {
    // The row is looked up again for each item, so once setCurrentPhone names the next phone, its
    // changes land in that phone's row.
    SyncReport* row = rowOf(currentPhone());
    // Counts every successful item, moves and unknown change types included; the animation follows
    // this count.
    ++m_processed;
    const bool toPc = direction == kSyncDirectionPhoneToPc;
    switch (changeType) {
        case SYNC_CHANGELOG_ADD:
            ++(toPc ? m_addedOnPc : row ? row->addedOnPhone : m_unrowed);
            break;
        case SYNC_CHANGELOG_REPLACE:
            ++(toPc ? m_replacedOnPc : row ? row->replacedOnPhone : m_unrowed);
            break;
        case SYNC_CHANGELOG_DELETE:
            ++(toPc ? m_deletedOnPc : row ? row->deletedOnPhone : m_unrowed);
            break;
        default:
            break;  // a move is not counted
    }
    // The first item moves the dialog from waiting to counting; a stop asked for meanwhile
    // stays shown.
    ProgressState waiting = ProgressState::kWaitingForItems;
    m_state.compare_exchange_strong(waiting, ProgressState::kCounting);
}

void SyncProgress::finish() {
    m_runEnded = true;
    // Because || binds tighter than ?:, sessionEnded(0) followed by finish() gives kStopped even
    // after items were counted.
    m_state = m_stopRequested || m_lastResult == 0 ? ProgressState::kStopped : ProgressState::kFinished;
}

bool SyncProgress::pressButton() {
    if (m_runEnded) {
        return true;
    }
    // The flag is set before the lock is taken, so a setStopper that runs afterwards still sees
    // the request and stops the new engine.
    m_stopRequested = true;
    m_state = ProgressState::kStopped;
    std::lock_guard lock(m_mutex);
    if (m_stopper) {
        m_stopper();
    }
    return false;
}

void SyncProgress::setStopper(std::function<void()> stop) {
    std::lock_guard lock(m_mutex);
    m_stopper = std::move(stop);
    if (m_stopper && m_stopRequested) {
        m_stopper();
    }
}

}  // namespace saltmarsh
