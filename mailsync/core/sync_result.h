// CSyncResult: the engine's per-item sink for the e-mail program. It forwards every stored item
// (result 0) to the progress of the running command while there is one; items that failed,
// found the phone full or met a conflict are not counted.
//
// Ownership: borrows the SyncProgress between attach() and detach(); the program detaches before
// the progress goes away. Threads: ReportItem runs on the sync worker, attach/detach on the
// user-interface thread; a mutex keeps the progress alive while an item is counted.
#pragma once

#include <mutex>
#include <string>

#include "include/isync_result.h"
#include "mailsync/core/sync_progress.h"

namespace saltmarsh {

class CSyncResult : public ISyncResult {
public:
    void attach(SyncProgress* progress);
    void detach() { attach(nullptr); }
    // The phone whose session runs now; its row counts the phone-side changes.
    void setCurrentPhone(const std::string& modelName);

    void ReportItem(int storeIndex, int direction, int changeType, std::string itemId, int result) override;

private:
    std::mutex m_mutex;
    SyncProgress* m_progress = nullptr;
};

}  // namespace saltmarsh
