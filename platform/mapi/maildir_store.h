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
// The store is a façade over its parts, each borrowing the ones before it: the reasons of
// failures (LastError), where each message was seen (MessageIndex), reading messages and their
// metadata caches (MessageReader), the group commit (PendingWrites), folder ids (FolderIds),
// folders (MaildirFolders), finding messages (MessageLocator) and changing them
// (MessageWriter). What spans parts (a folder moved or deleted with its messages, a message
// moved or copied to another store) is done here.
//
// Ownership and threads: shared (shared_ptr) by every object opened from the store; one thread
// at a time. The destructor drops the writes never committed, then writes the metadata caches
// back.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/mapi/folder_ids.h"
#include "platform/mapi/last_error.h"
#include "platform/mapi/maildir_folders.h"
#include "platform/mapi/mapi_codes.h"
#include "platform/mapi/message_file.h"
#include "platform/mapi/message_index.h"
#include "platform/mapi/message_locator.h"
#include "platform/mapi/message_reader.h"
#include "platform/mapi/message_writer.h"
#include "platform/mapi/meta_cache.h"
#include "platform/mapi/mime_message.h"
#include "platform/mapi/pending_writes.h"
#include "platform/win/file_system.h"

namespace mapi::detail {

// Kinds of entry identifiers. The bytes: "ZL", the kind letter, the store tag (8 bytes), then
// the folder id or the message's unique name.
enum class EntryKind : char { kStore = 'S', kRoot = 'R', kContainer = 'C', kFolder = 'F', kMessage = 'M' };

class MaildirStore {
public:
    static constexpr const char* kFolderIdFile = FolderIds::kFileName;
    static constexpr const char* kInboxName = MaildirFolders::kInboxName;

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
    void groupWrites() { m_pending.group(); }
    // The barrier; on failure nothing that waited is left in the Maildir (some may have been
    // renamed into place already, flushed: whole messages). It also fails when a flush made on
    // the way (before another change, or for a long batch) dropped writes since the last
    // barrier: their Statuses may be built already and must not leave.
    HRESULT commitWrites();
    size_t waitingWrites() const { return m_pending.waiting().size(); }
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
    const std::string& lastError() const { return m_errors.text(); }

private:
    MaildirStore(platform::FileSystem& fs, std::filesystem::path root, std::string displayName);
    // Drops what the parts keep of folder `dir` and the folders below it (after a move).
    void forgetFolderTree(const std::string& dir);
    // The bytes of a stored message, for a move or copy to another store.
    HRESULT readBytes(const MessageFile& file, std::string& bytes);

    platform::FileSystem& m_fs;  // borrowed
    std::filesystem::path m_root;
    std::string m_displayName;
    std::string m_tag;  // 8 bytes
    LastError m_errors;
    MessageIndex m_index;
    MessageReader m_reader;
    PendingWrites m_pending;
    FolderIds m_ids;
    MaildirFolders m_folders;
    MessageLocator m_locator;
    MessageWriter m_writer;
};

}  // namespace mapi::detail
