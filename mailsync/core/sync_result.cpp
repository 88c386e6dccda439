/*
 * Passes the engine's per-item reports to the attached SyncProgress. The mutex is held while each
 * item is forwarded, so a detach waits until the item being counted is done.
 */
#include "mailsync/core/sync_result.h"

namespace saltmarsh {

void CSyncResult::attach(SyncProgress* progress) {
    std::lock_guard lock(m_mutex);
    m_progress = progress;
}

void CSyncResult::setCurrentPhone(const std::string& modelName) {
    std::lock_guard lock(m_mutex);
    if (m_progress) {
        m_progress->setCurrentPhone(modelName);
    }
}

void CSyncResult::ReportItem(int /*storeIndex*/, int direction, int changeType, std::string /*itemId*/, int result) {
    // Failed, device-full and conflict results return before the lock, so they do not even count
    // as processed.
    if (result != kSyncResultSuccess) {
        return;
    }
    std::lock_guard lock(m_mutex);
    if (m_progress) {
        m_progress->itemStep(direction, changeType);
    }
}

}  // namespace saltmarsh
