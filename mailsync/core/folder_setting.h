// A folder setting pairs one phone e-mail folder with one PC mail folder for one phone (model
// name and IMEI). FolderSettingList is the program's ordered list of them and the bytes of
// "EmailSyncSetting.dat" (archive form, include/archive.h): a 32-bit count, then per setting
// model name, IMEI, PC path (count + elements), phone path (count + elements), sync type. The
// enabled flag is the row's check box: never stored, clear after loading.
//
// Ownership: plain values. Threads: the user-interface thread owns the list; the sync worker
// reads a copy taken before it starts.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "include/sync_types.h"
#include "platform/win/status.h"

namespace saltmarsh {

struct FolderSetting {
    std::string modelName;  // UTF-8
    std::string imei;
    std::vector<std::string> phonePath;  // root first ("Phone", "Inbox")
    std::vector<std::string> pcPath;     // root first; the first element is the store's name
    int32_t syncType = SYNC_TWO_WAY;
    bool enabled = false;

    // Whether the setting belongs to the phone with this model name and IMEI.
    bool belongsTo(std::string_view model, std::string_view phoneImei) const {
        return modelName == model && imei == phoneImei;
    }
    // Two settings pair the same folders when model name and the last elements of both paths
    // are equal (how the program tells a pairing already made).
    bool pairsSameFoldersAs(const FolderSetting& other) const;
};

// The shown name of a sync type ("Normal" for 1 ... "Refresh Server" for 6); empty otherwise.
std::string_view SyncTypeName(int32_t syncType);

// The PC folder's path in the mail store: the elements joined with "/".
std::string PcFolderPath(const FolderSetting& setting);
// The phone folder's URI: every element after the first, each preceded by "/".
std::string PhoneFolderUri(const FolderSetting& setting);

class FolderSettingList {
public:
    const std::vector<FolderSetting>& settings() const { return m_settings; }
    size_t size() const { return m_settings.size(); }
    FolderSetting& operator[](size_t i) { return m_settings[i]; }
    const FolderSetting& operator[](size_t i) const { return m_settings[i]; }

    // Appends `setting` unless a setting pairing the same folders exists; true when appended.
    bool add(FolderSetting setting);
    // Replaces setting `index` by `setting` (which takes the old one's sync type, model name,
    // IMEI and enabled flag) unless another setting pairs the same folders; true when replaced.
    bool replace(size_t index, FolderSetting setting);
    void remove(size_t index);

    // The file's bytes (an empty list is 00 00 00 00).
    std::string encode() const;
    // Reads the file's bytes. A file that ends early or has bytes after its last setting is
    // damaged: the settings read whole before the damage are kept and the result is a failure.
    [[nodiscard]] static platform::Status Decode(std::string_view bytes, FolderSettingList& out);

    // Loads `file`; a missing file is an empty list and success. A damaged or unreadable file
    // gives what could be read and a failure; the first save() afterwards keeps the damaged file
    // aside ("<file>.damaged") before writing, so no setting is lost unseen.
    [[nodiscard]] platform::Status load(const std::filesystem::path& file);
    // Writes the list to `file` atomically (the old file or the new one, never a mix).
    [[nodiscard]] platform::Status save(const std::filesystem::path& file);

private:
    std::vector<FolderSetting> m_settings;
    bool m_loadedDamaged = false;
};

// "EmailSyncSetting.dat" in the common data directory.
std::filesystem::path FolderSettingsFile();

}  // namespace saltmarsh
