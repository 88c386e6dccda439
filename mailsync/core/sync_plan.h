// What one press of Sync will do: for every listed phone in list order, the stores of its
// session (one per enabled folder setting of that phone, when the phone is checked), with the
// PC folder path, the phone folder URI and the filter limits. A pairing whose PC folder is
// missing stops the whole command before any session runs.
//
// Plain values: the user-interface thread makes the plan, the sync worker runs a copy.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "mailsync/core/connected_phone.h"
#include "mailsync/core/filter_edit_rule.h"
#include "mailsync/core/folder_setting.h"

namespace saltmarsh {

struct StorePlan {
    std::string pcPath;    // the PC folder in the mail store ("Personal Folders/Inbox")
    std::string phoneUri;  // the phone folder's URI ("/Inbox")
};

struct SessionPlan {
    ConnectedPhoneInfo phone;
    std::vector<StorePlan> stores;  // in settings order
};

struct SyncPlan {
    std::vector<std::string> reportRows;         // a progress row per listed phone, in list order
    std::vector<SessionPlan> sessions;           // phones that take part, in list order
    std::optional<std::string> missingPcFolder;  // set: the command stops, nothing runs
    FilterLimits limits;
};

// `pcFolderExists` answers for a PC folder path (the mail store's folders).
SyncPlan PlanSync(const std::vector<ConnectedPhoneInfo>& phones, const FolderSettingList& settings,
                  const FilterLimits& limits, const std::function<bool(const std::string&)>& pcFolderExists);

}  // namespace saltmarsh
