// The view's rows: a row per listed phone (its check box, command 400 + i; its add button,
// command 300 + i), and under it a row per folder setting of that phone (check box 410 + j,
// change button 310 + j, delete button 350 + j, where j is the setting's index in the list).
// Building the rows clears the enabled flag of every setting of a phone that is not checked.
//
// Plain values; the user-interface thread.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "mailsync/core/connected_phone.h"
#include "mailsync/core/folder_setting.h"

namespace saltmarsh {

inline constexpr int kCommandAddPairing = 300;
inline constexpr int kCommandChangePairing = 310;
inline constexpr int kCommandDeletePairing = 350;
inline constexpr int kCommandCheckPhone = 400;
inline constexpr int kCommandCheckPairing = 410;
inline constexpr int kCommandSync = 1000;
// Room for each range: up to 10 phones (300..309, 400..409) and 40 settings (310..349, 350..389,
// 410..449); a row beyond that has no commands and is not shown.
inline constexpr size_t kMaxPhoneRows = 10;
inline constexpr size_t kMaxPairingRows = 40;

struct PairingRow {
    bool isPhone = false;
    size_t index = 0;  // phone index, or setting index in the list
    bool checked = false;
    std::string text;  // the model name, or the pairing's folders
};

// Rows in display order. Clears the enabled flags of the settings of unchecked phones.
std::vector<PairingRow> BuildRows(const std::vector<ConnectedPhoneInfo>& phones, FolderSettingList& settings);

// The pairing's folders as a row shows them: "phone folder  ⇄  PC folder path".
std::string PairingText(const FolderSetting& setting);

// A row command decoded.
struct RowCommand {
    enum Kind { kAdd, kChange, kDelete, kCheckPhone, kCheckPairing } kind;
    size_t index;
};
std::optional<RowCommand> DecodeRowCommand(int command);

// 400 + i: phone i's check state flips and every setting of that phone takes the same state.
void TogglePhone(std::vector<ConnectedPhoneInfo>& phones, size_t phone, FolderSettingList& settings);
// 410 + j: setting j's enabled flag flips.
void TogglePairing(FolderSettingList& settings, size_t index);

}  // namespace saltmarsh
