// The Maildir++ side of one message store: folders as directories, messages as files, the
// identifiers that survive renames and flag changes, and the per-folder metadata caches. The
// MAPI-shaped objects (folders, messages, tables) are thin views over this. Internal.
//
// Layout: the Maildir root is the Inbox (its cur/ new/ tmp/); a Maildir++ folder ".A.B" (a
// directory of the root with cur/) is Inbox\A\B. Every folder directory holds a small file with
// a random folder id, so its entry identifier survives a rename or move of the directory. A
// message's identity is its Maildir unique name (the file name before ":2,"), which survives
// flag changes and moves.
//
// Every file access goes through the platform::FileSystem given to Open, borrowed for the
// store's life (a test hands it a fault-injecting one).
//
// Ownership and threads: shared (shared_ptr) by every object opened from the store; one thread
// at a time. The destructor writes the metadata caches back.
#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/mapi/mapi_codes.h"
#include "platform/mapi/meta_cache.h"
#include "platform/mapi/mime_message.h"
#include "platform/win/file_system.h"

namespace mapi::detail {

// One message file as found on disk.
struct MessageFile {
    std::string dir;       // folder directory name: "" for the Inbox, ".A.B" otherwise
    std::string subdir;    // "cur" or "new"
    std::string fileName;  // the whole file name
    std::string unique;    // the part before ":" (the message's identity)
    std::string flags;     // Maildir flag letters after ":2," (empty in new/)
    bool read() const { return flags.find('S') != std::string::npos; }
};

struct FolderInfo {
    std::string dir;          // "" for the Inbox
    std::string id;           // 16 random bytes
    std::string displayName;  // decoded last component; "Inbox" for the root
};

// Kinds of entry identifiers. The bytes: "ZL", the kind letter, the store tag (8 bytes), then
// the folder id or the message's unique name.
enum class EntryKind : char { kStore = 'S', kRoot = 'R', kContainer = 'C', kFolder = 'F', kMessage = 'M' };

class MaildirStore {
public:
    static constexpr const char* kFolderIdFile = "zelwork-folder-id";
    static constexpr const char* kInboxName = "Inbox";

    // Opens (creating cur/ new/ tmp/ when missing) the Maildir at `root`, reached through `fs`
    // (borrowed for the store's life). MAPI_E_NOT_FOUND / MAPI_E_NO_ACCESS when it cannot be
    // made or read.
    static HRESULT Open(platform::FileSystem& fs, const std::filesystem::path& root, std::string displayName,
                        std::shared_ptr<MaildirStore>& out);
    ~MaildirStore();
    MaildirStore(const MaildirStore&) = delete;
    MaildirStore& operator=(const MaildirStore&) = delete;

    const std::filesystem::path& root() const { return m_root; }
    const std::string& displayName() const { return m_displayName; }

    // Entry identifiers.
    std::string entryId(EntryKind kind, const std::string& payload = {}) const;
    // Splits an identifier of this store; MAPI_E_INVALID_ENTRYID when malformed,
    // MAPI_E_UNKNOWN_ENTRYID when it belongs to another store.
    HRESULT parseEntryId(const std::string& entryId, EntryKind& kind, std::string& payload) const;

    // Folders. listFolders rescans the directory: the Inbox first, then by directory name. A
    // Maildir whose folders cannot be listed fails (see lastError()); it never lists as empty.
    HRESULT listFolders(std::vector<FolderInfo>& out);
    HRESULT folderById(const std::string& id, FolderInfo& out);
    HRESULT children(const std::string& dir, std::vector<FolderInfo>& out);
    // The folder id of directory `dir`; empty when there is no such folder.
    std::string folderIdOfDir(const std::string& dir);
    // PR_STORE_ENTRYID of every object; set by the session that opened the store.
    std::string storeEntryId;
    static std::string parentDir(const std::string& dir);  // ".A.B" → ".A" → ""
    HRESULT createFolder(const std::string& parentDir, const std::string& name, bool openIfExists, FolderInfo& out);
    // Renames and/or moves `dir` (with everything below it) to `newName` under `newParentDir`.
    HRESULT moveFolder(const std::string& dir, const std::string& newParentDir, const std::string& newName,
                       FolderInfo& out);
    HRESULT deleteFolder(const std::string& dir, bool deleteMessages, bool deleteFolders);

    // Messages. The files of new/ then cur/ of folder `dir`; a failure (a subfolder that cannot
    // be read, not a folder, gone) fails the whole listing, which is never read as empty.
    HRESULT listMessages(const std::string& dir, std::vector<MessageFile>& out);
    // Finds the file of message `unique`, verifying it still exists; `key`, when given, receives
    // the identity of the file found (from the same stat, so listing costs one stat a message).
    HRESULT locateMessage(const std::string& unique, MessageFile& out, FileKey* key = nullptr);
    std::string pathOf(const MessageFile& file) const;
    std::string newUniqueName();
    // Writes `bytes` as message `unique` into cur/ of `dir` (tmp/ → fsync → rename). When
    // `replacing` is given, that file is removed only after the new one is in place.
    HRESULT writeMessage(const std::string& dir, const std::string& unique, const std::string& flags,
                         const std::string& bytes, const MessageFile* replacing, MessageFile& out);
    HRESULT setFlags(const MessageFile& file, const std::string& flags, MessageFile& out);

    // Group commit. After groupWrites(), writeMessage leaves each message complete but
    // unflushed in tmp/ (listed and readable through this store, invisible to other programs)
    // and commitWrites() makes all of them durable at once: every file flushed, then each
    // renamed into cur/, then one flush per folder. So a batch of messages costs one barrier
    // instead of one per message, and a message another program sees is always whole. Any
    // other change of messages or folders commits the waiting writes first. Writes never
    // committed (a failed commit, the store let go) are removed: nobody was told they were
    // stored. Until groupWrites() every write is durable when writeMessage returns.
    void groupWrites() { m_grouping = true; }
    // The barrier; on failure nothing that waited is left in the Maildir (some may have been
    // renamed into place already, flushed: whole messages). It also fails when a flush made on
    // the way (before another change, or for a long batch) dropped writes since the last
    // barrier: their Statuses may be built already and must not leave.
    HRESULT commitWrites();
    size_t waitingWrites() const { return m_pending.size(); }
    // Moves keep the unique name; copies get a new one. `dest` may be another store.
    HRESULT moveMessage(const MessageFile& file, MaildirStore& dest, const std::string& destDir, MessageFile& out);
    HRESULT copyMessage(const MessageFile& file, MaildirStore& dest, const std::string& destDir, MessageFile& out);
    HRESULT deleteMessage(const MessageFile& file);

    // The envelope of a message file, from the metadata cache when the file is unchanged. With
    // `keyIsFresh` the caller's `key` came from locateMessage and is not taken again; a file
    // rewritten since then has another key, so the cache still never serves stale data for it.
    HRESULT readEnvelope(const MessageFile& file, Envelope& envelope, FileKey& key, bool keyIsFresh = false);
    // Parses the whole file (bodies and attachment data).
    HRESULT readContent(const MessageFile& file, Envelope& envelope, MessageContent& content, FileKey& key);

    // Writes every changed metadata cache back. Failures only cost speed next time.
    void flushCaches();

    // Why the last failed listing or look-up failed, in words (the path and the system's
    // reason); empty while none failed.
    const std::string& lastError() const { return m_lastError; }

private:
    MaildirStore(platform::FileSystem& fs, std::filesystem::path root, std::string displayName);
    // The folder's id from its id file, made when it has none. An id file that exists but
    // cannot be read is a failure: a fresh id would make the folder a new one.
    HRESULT readOrCreateFolderId(const std::filesystem::path& folder, std::unordered_set<std::string>& seen,
                                 std::string& id);
    // readOrCreateFolderId through m_folderIds.
    HRESULT folderIdOf(const std::string& dir, std::unordered_set<std::string>& seen, std::string& id);
    bool isFolder(const std::filesystem::path& path);
    HRESULT statKey(const MessageFile& file, FileKey& key);
    HRESULT parseFile(const MessageFile& file, Envelope& envelope, MessageContent* content, FileKey& key);
    MetaCache& cacheFor(const std::string& dir);
    void forget(const MessageFile& file);
    // Drops index and cache entries of `dir` and the folders below it (after a move).
    void forgetFolderTree(const std::string& dir);

    // A message written under group commit, waiting in <dir>/tmp/<tempName> for commitWrites.
    struct PendingWrite {
        std::string dir;
        std::string flags;  // sorted
        std::string tempName;
        std::unique_ptr<platform::WritableFile> file;  // open until the barrier flushes it
        std::optional<MessageFile> replaces;           // the stored file it takes the place of
    };
    HRESULT writePending(const std::string& dir, const std::string& unique, const std::string& flags,
                         const std::string& bytes, const MessageFile* replacing, MessageFile& out);
    // Drops every waiting write: its temporary file removed, the index back to what is stored.
    void discardPending();
    // Commits the waiting writes before a change that is not a plain write.
    HRESULT settlePending();
    // Flushes the waiting writes; a failure is remembered for the next barrier.
    HRESULT flushWaiting();
    HRESULT flushAll();
    HRESULT m_lostWrites = S_OK;  // a flush since the last barrier dropped writes
    // `file` as stored now (a message that waited and was committed since has another name).
    MessageFile current(const MessageFile& file) const;

    platform::FileSystem& m_fs;  // borrowed
    bool m_grouping = false;
    std::map<std::string, PendingWrite> m_pending;  // unique name → waiting write
    std::filesystem::path m_root;
    std::string m_displayName;
    std::string m_tag;                                // 8 bytes
    std::map<std::string, std::string> m_folderDirs;  // folder id → dir
    // The id read from a folder's id file, remembered with that file's identity: a listing then
    // needs one stat of the file instead of reading it again. A directory replaced by another
    // program has no id file or another one, so it is read afresh.
    struct RememberedId {
        uint64_t inode = 0;
        int64_t mtimeNs = 0;
        std::string id;
    };
    std::unordered_map<std::string, RememberedId> m_folderIds;    // dir → id
    std::unordered_map<std::string, MessageFile> m_messageIndex;  // unique name → file
    // Open cur/ and new/ directories ("<dir>/<subdir>" → handle), so a message's stat walks one
    // path component instead of the whole path. Owned; closed with the store or when the folder
    // is moved or deleted through it.
    std::unordered_map<std::string, std::unique_ptr<platform::FolderHandle>> m_subdirs;
    platform::FolderHandle* subdirHandle(const MessageFile& file);
    void closeSubdirs(const std::string& dir);
    std::unordered_map<std::string, MetaCache> m_caches;                        // dir → cache
    std::unordered_map<std::string, std::unordered_set<std::string>> m_listed;  // dir → names seen
    uint64_t m_counter = 0;
    std::string m_lastError;
    // Keeps the reason of a failed Status for lastError(); returns its result code.
    HRESULT failWith(const platform::Status& status);
};

}  // namespace mapi::detail
