// CDbCoupler: the storage the SyncML engine drives for one database during one session. It
// works against any data source behind IDbAction and keeps
//   - the current tree: the data source's folders and items as they are now;
//   - the state tree: the same at the end of the last completed session (the ".state" file);
//   - the change log: one entry per known item linking its GUID to the phone's LUID and, while a
//     session runs, the change still to be sent for it (the ".clg" file, with both anchors).
// Towards the engine the data source's root folder is written "/".
//
// Ownership: the host creates the coupler and the data source, calls SetDeviceProfile, then
// SetDbAction, registers the coupler with the engine and destroys it after the session. The
// data source and the device profile are borrowed and must outlive the coupler. Nothing is
// written to disk before SaveAnchor.
//
// The pair of files is read once per session and told apart: not there (a first session: the
// anchors held stand), whole, or damaged (a file that cannot be read, a file cut short or with
// bytes after its end, one file of the pair without the other). A damaged pair is kept aside
// ("<file>.damaged", never overwritten) and not used: LoadAnchor answers the reset anchors, so
// the phone's anchors mismatch and the session falls back to a slow sync, whose duplicate check
// matches what both sides hold. A whole pair whose state tree belongs to another root folder
// (the store was replaced, say by an empty one where a disk is not mounted) is not used either:
// comparing with it would read as everything deleted. A session that died after changing
// either side without saving makes the next one slow too (see markChangesStarting).
// Threads: every operation runs on the engine's thread; the coupler holds no locks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "include/isync_storage.h"
#include "mailstore/coupler/changelog_file.h"
#include "mailstore/coupler/db_tree_item.h"
#include "mailstore/coupler/idb_action.h"
#include "mailstore/coupler/session_file_pair.h"
#include "mailstore/coupler/tree_index.h"
#include "syncml/filter/db_filter.h"

class CDeviceProfile;

// Content type of folder items.
inline constexpr const char* kFolderMimeType = "application/vnd.omads-folder+xml";
// The root folder as the engine names it.
inline constexpr const char* kRootGuid = "/";
// The anchors before any session.
inline constexpr const char* kInitialAnchor = "00000000T000000Z";

class CDbCoupler : public ISyncStorage {
public:
    CDbCoupler();
    ~CDbCoupler() override;
    CDbCoupler(const CDbCoupler&) = delete;
    CDbCoupler& operator=(const CDbCoupler&) = delete;

    // --- ISyncStorage, in slot order. A parent GUID "/" stands for the current root. ---
    int Initialize(SYNC_SYNC_TYPE syncType) override;  // LoadAllData
    int Finalize() override;                           // 1
    // Keeps the id and builds both file paths in the data directory: "<id>_ds12chlog_<profile>"
    // + ".state" / ".clg", with \ / : * ? " < > | in the id and the profile name replaced by "_".
    void SetDeviceID(const std::string& deviceId) override;
    // Builds the change log for the sync type: 1; 0 when the listing made again after
    // Set508Status fails (a partial tree must not be compared), or when a two-way or one-way
    // sync is asked for over a pair that cannot be used (which LoadAnchor turns into a slow one).
    int InitializeChangelogMap(SYNC_SYNC_TYPE syncType) override;
    int GetChangelog(long index, ChangeLogItem12_* item) override;
    int AddChangelog(const std::string& parentGuid, const std::string& guid, SYNC_CHANGELOG_TYPE_ type,
                     const std::string& value, int isFolder, int* moved) override;
    int UpdateChangelogStatus(const std::string& guid, SYNC_CHANGELOG_TYPE_ type) override;
    int UpdateSubReplChangeLogStatus(const std::string& guid, SYNC_CHANGELOG_TYPE_ type) override;
    int UpdateDBStatus(const std::string& parentGuid, const std::string& mimeType, const std::string& guid,
                       const std::string& value, SYNC_CHANGELOG_TYPE_ type, const std::string& oldParentGuid,
                       const std::string& oldGuid) override;
    int DoesConflict(const std::string& guid, CChangelogItem** item) override;
    int DoesMoveReplConflict(const std::string& guid, CChangelogItem** item) override;
    int GetChangelogCount() override;
    void Set508Status() override;
    std::string GetLuidFromGuid(const std::string& guid) override;
    std::string GetGuidFromLuid(const std::string& luid) override;
    int GetDataFromGuid(const std::string& guid, std::vector<uint8_t>* data) override;
    int SetMap(const std::string& luid, const std::string& guid) override;
    int DeleteMap(const std::string& guid) override;
    void LoadAnchor(std::string* serverAnchor, std::string* clientAnchor) override;
    void SaveAnchor(const std::string& serverAnchor, const std::string& clientAnchor) override;
    int AddItem(const std::string& mimeType, const std::string& parentGuid, const uint8_t* data, size_t size,
                std::string* newGuid) override;
    int ReplaceItem(const std::string& parentGuid, const std::string& mimeType, const std::string& guid,
                    const uint8_t* data, size_t size) override;
    int DeleteItem(const std::string& guid) override;
    int MoveItem(const std::string& newParentGuid, const std::string& mimeType, const std::string& guid) override;
    int IsDuplicatedItem(const std::string& mimeType, const std::string& parentGuid, const uint8_t* data, size_t size,
                         std::string* guid, std::string* value) override;
    void RegisterRecordKeyword(FILTER_DATA_TYPE type, const std::string& keyword) override;
    void RegisterProperty(FILTER_DATA_TYPE type, const std::string& property) override;
    int ApplyFilter(sml_filter_s* filter) override;
    // The data source's CommitItems.
    int CommitItems() override;

    // --- Host operations. ---
    // Keeps the profile (borrowed for the coupler's life) and the profile name used in the file
    // names. Call before SetDbAction and SetDeviceID.
    void SetDeviceProfile(CDeviceProfile* profile, const std::string& profileName);
    // Keeps the data source (borrowed for the coupler's life) and hands it the device profile
    // held now (SetItemConfig).
    void SetDbAction(IDbAction* dbAction);
    // How the state and change-log files are reached (borrowed for the coupler's life; null:
    // platform::DefaultFileSystem()). Call before SetDeviceID.
    void SetFileSystem(platform::FileSystem* fileSystem);
    // Frees the children of both tree roots.
    void ClearTreeItem();

    // --- The steps of a session, public for the host's own use and for tests. ---
    // Lists the data source into the current tree (sync type 2 also sets the slow-sync flag).
    // 0 when there is no data source, its root cannot be read or a listing fails.
    int LoadAllData(SYNC_SYNC_TYPE syncType);
    // Appends the children of `node` (a folder) as the data source lists them, recursively.
    int GetFolderSubItem(CDbTreeItem& node);
    // Files the change-log file's anchors and entries (all in step) into the coupler. A missing
    // or damaged pair changes nothing.
    void LoadChangelog();
    // Replaces the state tree with the state file's. A missing or damaged pair changes nothing.
    void LoadPrevDbState();
    // Compares the state tree with the current tree and merges every difference into the
    // change log.
    void CreateChangelog();
    void CreateChangelogFromFolder(CDbTreeItem& oldNode, CDbTreeItem& newNode, int finalPass);

    // --- Read access for the host and tests. Pointers live until the change log changes. ---
    // Entries are for reading: like the engine, a caller may at most close one (type NONE).
    CChangelogItem* FindChangelog(const std::string& guid) { return ptrOf(m_mapChangelog.find(guid)); }
    CChangelogItem* FindSubReplace(const std::string& guid) { return ptrOf(m_mapSubReplace.find(guid)); }
    const ChangelogMap& Changelog() const { return m_mapChangelog; }
    const ChangelogMap& SubReplaceChangelog() const { return m_mapSubReplace; }
    const std::vector<CChangelogItem*>& PendingList() const { return m_pendingList; }
    // Handing the state tree out for changes drops its index (rebuilt on the next look-up).
    CDbTreeItem& StateRoot() {
        m_stateIndex.invalidate();
        return m_stateRoot;
    }
    CDbTreeItem& CurrentRoot() { return m_currentRoot; }
    const std::string& StatePath() const { return m_strStatePath; }
    const std::string& ChangelogPath() const { return m_strChangelogPath; }
    const std::string& LastAnchor() const { return m_strLastAnchor; }
    const std::string& NextAnchor() const { return m_strNextAnchor; }
    int SlowSyncFlag() const { return m_nSlowSync; }
    int FilterActive() const { return m_nFilterActive; }
    int FilterNotInclusive() const { return m_nFilterNotInclusive; }
    CDbFilter& Filter() { return m_filter; }

private:
    static CChangelogItem* ptrOf(std::unique_ptr<CChangelogItem>* slot) { return slot ? slot->get() : nullptr; }
    const std::string& rootOf(const std::string& guid) const;
    CDbTreeItem* findStateNode(const std::string& guid) { return m_stateIndex.find(m_stateRoot, guid).node; }
    int getFolderSubItemAt(CDbTreeItem& node, size_t depth);
    void createChangelogFromFolderAt(CDbTreeItem& oldNode, CDbTreeItem& newNode, size_t depth);
    void silenceContentsOfDeletedFolders();
    // Every change of an entry's type or folder flag made here is reported, so that the walk
    // for deleted folders is skipped while there has never been one. (The engine only ever
    // closes entries, which cannot make one.)
    void noteIfDeletedFolder(const CChangelogItem& entry) {
        m_bDeletedFolderNoted = m_bDeletedFolderNoted || (entry.isFolder && entry.type == SYNC_CHANGELOG_DELETE);
    }
    bool insideFilter(const std::string& guid);
    // Keeps a removed entry alive (type NONE) until the pending list that may point at it is
    // rebuilt or freed.
    void retire(std::unique_ptr<CChangelogItem> entry);
    void fileSubReplace(const std::string& parentGuid, const std::string& guid, const std::string& value, int isFolder,
                        const std::string& luid);

    // What the pair of session files holds for this session (read once per pair of paths).
    enum class PairState {
        kUnread,
        kAbsent,   // neither file: nothing known yet
        kSound,    // read whole: m_changelogBytes and m_loadedState hold it
        kDamaged,  // unreadable or damaged: kept aside, not used
        kForeign,  // whole, but the state of another root folder: not used
        kTaken,    // was sound and is loaded into the coupler; a later load reads it again
    };
    // Reads and checks the pair once; a damaged pair is kept aside here.
    void examinePair();
    // A session that changes anything (sends a change, applies one, empties the data source)
    // first leaves a mark beside the pair ("<change log>.running", flushed); SaveAnchor removes
    // it. A mark found at the start of a session means the last one died after changing the
    // data source or the phone without recording it: comparing with the pair would send or
    // apply those changes a second time, so the session goes slow (LoadAnchor answers the reset
    // anchors). False when the mark cannot be written: then nothing may change.
    bool markChangesStarting();
    // Whether the mark of an unfinished session is there (or cannot be told). Asked once per
    // session: every answer of LoadAnchor in a session must agree.
    bool sessionInterrupted();
    std::string runningMarkPath() const { return m_strChangelogPath + ".running"; }
    // Whether the pair read can be used: sound, and (once the data source is listed) about
    // the root folder listed.
    bool pairUsable();
    // Whether the change log of a sound pair is whole (checked once; a damaged one makes the
    // pair damaged).
    bool changelogWhole();
    // The pair is damaged: not used, kept aside.
    void pairDamaged(const platform::Status& why);

    std::string m_strDeviceID;
    std::string m_strProfileName;
    std::vector<CChangelogItem*> m_pendingList;  // entries of the two maps (or retired), not owned
    std::string m_strLastAnchor = kInitialAnchor;
    std::string m_strNextAnchor = kInitialAnchor;
    std::string m_strStatePath;
    std::string m_strChangelogPath;
    platform::FileSystem* m_pFileSystem = &platform::DefaultFileSystem();  // borrowed
    SessionFilePair m_files;  // reads and saves the two files above as one pair
    PairState m_pairState = PairState::kUnread;
    bool m_bPairStuck = false;    // a damaged pair could not be kept aside: SaveAnchor must not overwrite it
    std::string m_changelogBytes;  // the change-log file of a sound pair, until loaded
    bool m_bChangelogChecked = false;  // m_changelogBytes was found whole
    std::unique_ptr<CDbTreeItem> m_loadedState;  // the state tree of a sound pair, until loaded
    bool m_bListed = false;        // the data source's root was listed (LoadAllData succeeded)
    bool m_bMarkedRunning = false;  // this session's mark is on disk
    std::optional<bool> m_interrupted;  // the answer of sessionInterrupted, once asked
    int m_nSlowSync = 0;      // set when the tree is loaded for a slow sync; never cleared
    int m_nRefresh = 0;       // set by Set508Status; never cleared
    CDbFilter m_filter;
    int m_nFilterNotInclusive = 1;
    int m_nFilterActive = 0;
    CDbTreeItem m_stateRoot;
    TreeIndex m_stateIndex;  // look-ups in m_stateRoot; every change to it is reported
    CDbTreeItem m_currentRoot;
    size_t m_nListedItems = 0;                   // nodes the last listing put below m_currentRoot
    IDbAction* m_pDbAction = nullptr;            // borrowed
    CDeviceProfile* m_pDeviceProfile = nullptr;  // borrowed
    ChangelogMap m_mapChangelog;                 // GUID -> entry
    ChangelogMap m_mapSubReplace;                // GUID -> replace travelling with a move
    std::vector<std::unique_ptr<CChangelogItem>> m_retired;
    bool m_bDeletedFolderNoted = false;  // some entry was a deleted folder at some point; never cleared
};
