/*
 * Builds the view's rows from the phone list and the folder settings, and maps the rows' command
 * numbers back to a kind and index. Building and the two toggles change the settings' enabled
 * flags, which the plan for Sync later reads.
 */
#include "mailsync/core/pairing_rows.h"

namespace saltmarsh {

std::vector<PairingRow> BuildRows(const std::vector<ConnectedPhoneInfo>& phones, FolderSettingList& settings) {
    std::vector<PairingRow> rows;
    // The setting bound is on the list index, so a setting at index 40 or later never shows, under
    // any phone.
    for (size_t i = 0; i < phones.size() && i < kMaxPhoneRows; ++i) {
        const ConnectedPhoneInfo& phone = phones[i];
        rows.push_back({true, i, phone.checked, phone.modelName});
        for (size_t j = 0; j < settings.size() && j < kMaxPairingRows; ++j) {
            FolderSetting& setting = settings[j];
            if (!setting.belongsTo(phone.modelName, phone.imei)) {
                continue;
            }
            // A setting whose phone is not listed is left as it is.
            if (!phone.checked) {
                setting.enabled = false;
            }
            rows.push_back({false, j, setting.enabled, PairingText(setting)});
        }
    }
    return rows;
}

std::string PairingText(const FolderSetting& setting) {
    std::string phoneFolder = PhoneFolderUri(setting);
    // Example: "/Inbox" becomes "Inbox", giving "Inbox  ⇄  Personal Folders/Inbox".
    if (!phoneFolder.empty() && phoneFolder.front() == '/') {
        phoneFolder.erase(0, 1);
    }
    return phoneFolder + "  \u21C4  " + PcFolderPath(setting);
}

std::optional<RowCommand> DecodeRowCommand(int command) {
    struct Range {
        int first;
        size_t count;
        RowCommand::Kind kind;
    };
    static constexpr Range kRanges[] = {
        {kCommandAddPairing, kMaxPhoneRows, RowCommand::kAdd},
        {kCommandChangePairing, kMaxPairingRows, RowCommand::kChange},
        {kCommandDeletePairing, kMaxPairingRows, RowCommand::kDelete},
        {kCommandCheckPhone, kMaxPhoneRows, RowCommand::kCheckPhone},
        {kCommandCheckPairing, kMaxPairingRows, RowCommand::kCheckPairing},
    };
    for (const Range& range : kRanges) {
        // Example: 352 is kDelete with index 2. 390..399 and 1000 fall in no range and give
        // nullopt.
        if (command >= range.first && static_cast<size_t>(command - range.first) < range.count) {
            return RowCommand{range.kind, static_cast<size_t>(command - range.first)};
        }
    }
    return std::nullopt;
}

void TogglePhone(std::vector<ConnectedPhoneInfo>& phones, size_t phone, FolderSettingList& settings) {
    if (phone >= phones.size()) {
        return;
    }
    ConnectedPhoneInfo& info = phones[phone];
    info.checked = !info.checked;
    // Reaches every setting of the phone, including those beyond kMaxPairingRows.
    for (size_t j = 0; j < settings.size(); ++j) {
        if (settings[j].belongsTo(info.modelName, info.imei)) {
            settings[j].enabled = info.checked;
        }
    }
}

void TogglePairing(FolderSettingList& settings, size_t index) {
    // An index out of range is ignored.
    if (index < settings.size()) {
        settings[index].enabled = !settings[index].enabled;
    }
}

}  // namespace saltmarsh
