/*
 * Turns the phone list and enabled folder settings into the Sync plan. Stores are checked with
 * `pcFolderExists`, and the first missing PC folder ends planning with no sessions.
 */
#include "mailsync/core/sync_plan.h"

namespace saltmarsh {

SyncPlan PlanSync(const std::vector<ConnectedPhoneInfo>& phones, const FolderSettingList& settings,
                  const FilterLimits& limits, const std::function<bool(const std::string&)>& pcFolderExists) {
    SyncPlan plan;
    plan.limits = limits;
    for (const ConnectedPhoneInfo& phone : phones) {
        // Every listed phone gets a report row, checked or not.
        plan.reportRows.push_back(phone.modelName);
        if (!phone.checked) {
            continue;
        }
        SessionPlan session{phone, {}};
        for (const FolderSetting& setting : settings.settings()) {
            if (!setting.enabled || !setting.belongsTo(phone.modelName, phone.imei)) {
                continue;
            }
            StorePlan store{PcFolderPath(setting), PhoneFolderUri(setting)};
            if (!pcFolderExists(store.pcPath)) {
                plan.missingPcFolder = store.pcPath;
                // Sessions already planned are dropped; the report rows so far stay.
                plan.sessions.clear();
                return plan;
            }
            session.stores.push_back(std::move(store));
        }
        // A checked phone with no enabled settings gets no session.
        if (!session.stores.empty()) {
            plan.sessions.push_back(std::move(session));
        }
    }
    return plan;
}

}  // namespace saltmarsh
