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
// Every write is flushed before it takes its name, and the folder after it (or, in group commit,
// all writes since the last CommitWrites together: see SetGroupCommit).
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
#include <memory>
#include <string>
#include <string_view>
#include <utility>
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
    // Writes still waiting for a commit are dropped: nobody was told of them.
    ~CFileFolderAction() override;
    CFileFolderAction(const CFileFolderAction&) = delete;
    CFileFolderAction& operator=(const CFileFolderAction&) = delete;

    // True when `name` may be used as an item's file name: one path component, not "." or
    // "..", not hidden, no control characters, well-formed UTF-8 (an item's name is its id in
    // the SyncML messages), at most 255 bytes.
    static bool IsSafeItemName(const std::string& name);
    // The change key of an item with this content.
    static std::string ChangeKeyOf(const uint8_t* data, size_t size);

    // Content types an Add or Replace may carry (an item without a type is taken as the
    // folder's own); empty, the default: any.
    void SetAcceptedTypes(std::vector<std::string> types) { m_acceptedTypes = std::move(types); }

    // Group commit (off by default): an Add or Replace writes its card to a temporary file at
    // once, and CommitWrites flushes every such file, gives each its name and flushes the folder
    // once - one durable barrier for all the cards of a message instead of two per card. Until
    // then the card is not in the folder (a read of it, a listing or a later change of the same
    // card commits first), and a power loss leaves the old cards, never a torn one. A new card's
    // name is reserved meanwhile against every other object of this process.
    void SetGroupCommit(bool on) { m_groupCommit = on; }
    // Makes every Add, Replace and Delete since the last call durable and visible. Call it
    // before a result of them is told to anyone. False when one of them cannot be: its card is
    // not in the folder then (the old one stays), and every later call finds nothing pending.
    bool CommitWrites();

    // --- IDbAction ---
    void SetItemConfig(void* config) override { m_config = config; }
    int GetRootItemInfo(DB_ITEM_INFO_* info) override;
    int GetSubItemInfo(const std::string& parentGuid, std::vector<DB_ITEM_INFO_>* items,
                       CFilterInterface* filter) override;
    int GetItem(const std::string& guid, std::vector<uint8_t>* data, int isFolder) override;
    // 201 with the new file's name; 415 for a content type the folder does not take; 500 when
    // the parent is not the root or the write fails.
    int Add(const std::string& mimeType, const std::string& parentGuid, const uint8_t* data, size_t size,
            std::string* newGuid, std::string* value) override;
    // 200; 404 for an unknown or unsafe name; 415 for a content type the folder does not take;
    // 500 when the write fails.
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
    // True when an item of `mimeType` may be stored here.
    bool takes(const std::string& mimeType) const;
    // Writes a new file under a fresh name, never replacing an existing one.
    bool createNew(const uint8_t* data, size_t size, std::string* name);
    // Writes `content` to a temporary file to become `name` at the next CommitWrites.
    platform::Status writePending(const std::string& name, std::string_view content, platform::RenameMode mode);
    // Commits first when `name` waits for its commit (so what follows sees it).
    bool commitIfPending(const std::string& name);

    // A card written in group commit, waiting for CommitWrites.
    struct PendingWrite {
        std::unique_ptr<platform::WritableFile> file;  // open: flushed and closed at the commit
        std::filesystem::path temp;
        std::string name;
        platform::RenameMode mode;  // kNoReplace for a new card (its name is reserved)
    };

    platform::FileSystem& m_fs;  // borrowed
    std::filesystem::path m_folder;
    std::string m_mimeType;
    std::vector<std::string> m_acceptedTypes;  // empty: any
    void* m_config = nullptr;                  // the session's profile; not used, kept as handed over
    // file name -> change key, as of the last scan plus this object's own writes
    std::map<std::string, std::string> m_keys;
    bool m_scanned = false;
    bool m_groupCommit = false;
    std::vector<PendingWrite> m_pending;
    bool m_folderChanged = false;  // names removed since the last commit (Delete)
};
