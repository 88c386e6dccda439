// CFileFolderAction: a data source for the coupler over one plain folder of files, one item per
// file (a vCard folder, say). The file name is the item's GUID and the change key is a digest
// of the file's content, so any edit made by hand between sessions shows as a change. There
// are no subfolders: every item lies in the root folder.
//
// Names that reach Replace, Delete and GetItem come from the coupler's change log and, through
// it, from the peer: they are checked to be one plain file name in this folder and refused
// otherwise. Names of new items are chosen here. Hidden files (leading '.') are neither listed
// nor written: temporary files of the atomic writes live under such names.
//
// Ownership: the host owns it and destroys it after the coupler that borrows it. Files are reached
// through a platform::FileSystem, borrowed for the object's life.
// Threads: one thread at a time. Several objects may serve the same folder from several
// threads; every write is atomic (temporary file, then rename or link), so a reader sees the
// old or the new content of a file, never a mix.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "mailstore/coupler/idb_action.h"
#include "platform/win/file_system.h"

class CFileFolderAction : public IDbAction {
public:
    // GUID of the root folder (no file can carry this name).
    static constexpr const char* kRootGuid = "/";

    // Serves `folder` (which must exist) with items of content type `mimeType`.
    CFileFolderAction(std::filesystem::path folder, std::string mimeType,
                      platform::FileSystem& fs = platform::DefaultFileSystem());

    // True when `name` may be used as an item's file name: one path component, not "." or
    // "..", not hidden, no control characters, at most 255 bytes.
    static bool IsSafeItemName(const std::string& name);
    // The change key of an item with this content.
    static std::string ChangeKeyOf(const uint8_t* data, size_t size);

    // --- IDbAction ---
    void SetItemConfig(void* config) override { m_config = config; }
    int GetRootItemInfo(DB_ITEM_INFO_* info) override;
    int GetSubItemInfo(const std::string& parentGuid, std::vector<DB_ITEM_INFO_>* items,
                       CFilterInterface* filter) override;
    int GetItem(const std::string& guid, std::vector<uint8_t>* data, int isFolder) override;
    // 201 with the new file's name; 500 when the parent is not the root or the write fails.
    int Add(const std::string& mimeType, const std::string& parentGuid, const uint8_t* data, size_t size,
            std::string* newGuid, std::string* value) override;
    // 200; 404 for an unknown or unsafe name; 500 when the write fails.
    int Replace(const std::string& parentGuid, const std::string& mimeType, const std::string& guid,
                const uint8_t* data, size_t size, std::string* value) override;
    // 200; 211 when the file is already gone; 404 for an unsafe name; 500 when removal fails.
    int Delete(const std::string& parentGuid, int isFolder, const std::string& guid) override;
    std::string GetMimeType() override { return m_mimeType; }
    int IsDuplicatedItem(const std::string& mimeType, const std::string& parentGuid, const uint8_t* data, size_t size,
                         std::string* guid, std::string* value) override;
    // There are no folders to move between: always 500.
    int Move(const std::string& oldParentGuid, const std::string& newParentGuid, int isFolder, const std::string& guid,
             std::string* newGuid, std::string* newValue) override;
    void DeleteAllItem() override;
    // No filter values: 1 with nothing appended.
    int GetFilteringValue(const std::string& guid, std::vector<CFilterCheckFieldData>* values) override;

private:
    // Re-reads the folder into m_keys. False when the folder or an item in it cannot be read: a
    // failure is never taken for an empty folder or a deleted item.
    bool scan();
    // notFound() for an unsafe name or a file that is not there.
    platform::Status readItem(const std::string& name, std::string* content) const;
    // Writes a new file under a fresh name, never replacing an existing one.
    bool createNew(const uint8_t* data, size_t size, std::string* name);

    platform::FileSystem& m_fs;  // borrowed
    std::filesystem::path m_folder;
    std::string m_mimeType;
    void* m_config = nullptr;  // the session's profile; not used, kept as handed over
    // file name -> change key, as of the last scan plus this object's own writes
    std::map<std::string, std::string> m_keys;
    bool m_scanned = false;
};
