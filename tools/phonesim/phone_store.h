// PhoneStore: the phone's e-mail store, kept in a folder on disk so that a user can look at it
// and change it by hand.
//
// Layout under the store folder DIR:
//   DIR/<folder>/<sub-folder>/...   one directory per phone folder (nested folders allowed)
//   DIR/<folder>/<name>.eml         one RFC 5322 message per file
//   DIR/.phonesim/index             LUIDs, per-message flags, anchors and the snapshots of the
//                                   last successful session per datastore, and the messages'
//                                   content hashes with the file identity they were taken at
//                                   (rewritten atomically)
//   DIR/.phonesim/journal-<n>       the entries changed since the index was written, one
//                                   record per batch (or change), applied in order over it;
//                                   folded into the index once they outweigh it
//   DIR/.phonesim/tmp/              message files of a batch, waiting for its end (emptied by
//                                   Open: a batch that never ended stored nothing)
// Files and directories whose names start with "." are never items, nor are names the store
// could not hold as a folder name (IsValidFolderName), symbolic links, or files not ending in
// ".eml". A file that a user drops in gets a new LUID at the next Open or Rescan; one that
// disappears is a deletion. Messages written by the store are "<luid>.eml".
//
// LUIDs are decimal numbers, unique within the store and never reused. A folder's parent is
// the LUID of the folder it lies in, or empty for a folder directly under DIR.
//
// Datastores: a datastore is addressed by a folder path relative to DIR ("Inbox",
// "Inbox/Work"). Its items are every folder and message below that folder, recursively (the
// folder itself is not an item). Anchors and snapshots are kept per datastore path.
//
// Outside input: folder names and message bytes coming from the PC are outside input. Names
// are checked with IsValidFolderName before anything touches the disk, so nothing is ever
// written outside DIR. Every file write is atomic (temporary file + rename).
//
// Threads: one thread at a time; no locking. Two PhoneStore objects must not be open on the
// same folder at once.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/win/file_system.h"
#include "platform/win/status.h"

namespace phonesim {

enum class ItemKind { kFolder, kMessage };

// The per-message values an e-mail object carries besides the message text. Dates are the
// object's date texts ("yyyymmddThhmmssZ"), empty when unknown.
struct MessageFlags {
    bool read = false;
    bool forwarded = false;
    bool replied = false;
    bool deleted = false;
    bool flagged = false;
    std::string received;
    std::string created;
    std::string modified;

    bool operator==(const MessageFlags&) const = default;
};

// One folder or message of the store, as listed by Items().
struct StoreItem {
    std::string luid;
    ItemKind kind = ItemKind::kMessage;
    std::string parentLuid;  // empty: directly under DIR
    std::string name;        // folder name, or the message's file name
    std::string path;        // relative to DIR, "/"-separated ("Inbox/Work", "Inbox/7.eml")
    MessageFlags flags;      // messages only
};

// A change of one item since the last successful session of a datastore.
enum class ChangeType { kAdd, kReplace, kDelete, kMove };
struct StoreChange {
    ChangeType type = ChangeType::kAdd;
    std::string luid;
    ItemKind kind = ItemKind::kMessage;
    std::string parentLuid;       // Add/Replace/Move: the parent now (empty or the datastore's
                                  // own folder LUID for a top-level item); Delete: as last seen
    bool contentChanged = false;  // Move: the content changed as well (send a Replace too)
};

// Anchors of a datastore after its last successful session; both empty before the first.
struct DatastoreAnchors {
    std::string phoneLast;  // the Next anchor the phone sent in that session
    std::string pcLast;     // the Next anchor the PC sent in that session
};

class PhoneStore {
public:
    // Opens the store in `dir`, creating the folder and its metadata when absent, and scans it
    // for files added or removed by hand. On failure *store is left null and the Status says
    // why (unreadable or damaged index, a file where the folder should be). Messages and the
    // index are read and written through `fs`, borrowed for the store's life.
    [[nodiscard]] static platform::Status Open(const std::filesystem::path& dir, std::unique_ptr<PhoneStore>* store,
                                               platform::FileSystem& fs = platform::DefaultFileSystem());

    ~PhoneStore();
    PhoneStore(const PhoneStore&) = delete;
    PhoneStore& operator=(const PhoneStore&) = delete;

    const std::filesystem::path& Dir() const;

    // A folder name the store accepts: 1..kMaxFolderNameBytes bytes of well-formed UTF-8 (no
    // overlong forms, surrogates or code points past U+10FFFF), no "/", "\\", control
    // characters or leading ".", not "." or "..".
    static constexpr size_t kMaxFolderNameBytes = 200;
    static bool IsValidFolderName(const std::string& name);
    // A relative folder path of valid names joined with "/" (no leading or trailing "/").
    static bool IsValidFolderPath(const std::string& path);

    // --- Looking. Results are copies; a pointer returned by Find* lives until the next Find*
    // call or change. ---
    // Every item, parents before their children, siblings by name.
    std::vector<StoreItem> Items() const;
    // The items of a datastore (below the folder `datastorePath`), parents first.
    std::vector<StoreItem> DatastoreItems(const std::string& datastorePath) const;
    const StoreItem* Find(const std::string& luid) const;        // null when unknown
    const StoreItem* FindFolder(const std::string& path) const;  // null when unknown
    // The message text of a message. Error when the LUID is unknown, a folder, or unreadable.
    [[nodiscard]] platform::Status ReadMessage(const std::string& luid, std::string* mime) const;

    // --- Changing. Every call writes through to disk (data first, then the index). ---
    // Creates every missing folder of `path`; *luid (may be null) gets the last one's LUID.
    [[nodiscard]] platform::Status EnsureFolderPath(const std::string& path, std::string* luid);
    // New folder `name` in `parentLuid` (empty: under DIR). An existing folder of that name is
    // an error.
    [[nodiscard]] platform::Status AddFolder(const std::string& parentLuid, const std::string& name,
                                             std::string* newLuid);
    [[nodiscard]] platform::Status RenameFolder(const std::string& luid, const std::string& newName);
    // New message in folder `parentLuid` (must be a folder; messages cannot lie under DIR).
    [[nodiscard]] platform::Status AddMessage(const std::string& parentLuid, const std::string& mime,
                                              const MessageFlags& flags, std::string* newLuid);
    [[nodiscard]] platform::Status ReplaceMessage(const std::string& luid, const std::string& mime,
                                                  const MessageFlags& flags);
    // Deletes a message, or a folder with everything in it.
    [[nodiscard]] platform::Status Delete(const std::string& luid);
    // Moves a message or folder into folder `newParentLuid` (empty: under DIR, folders only).
    // A folder cannot move into itself or below itself.
    [[nodiscard]] platform::Status Move(const std::string& luid, const std::string& newParentLuid);
    // Looks for files added, changed or removed by hand since the last scan.
    [[nodiscard]] platform::Status Rescan();

    // Between BeginBatch and EndBatch changes reach the disk together, at EndBatch: message
    // files wait complete in .phonesim/tmp (readable through the store meanwhile), then all are
    // flushed, renamed into place, their folders flushed, and one index record written. So a
    // batch costs one flush pass instead of one per message. Batches nest; EndBatch of the
    // outermost writes. A crash inside a batch stores none of its messages (a batch of more
    // than 256 puts the earlier ones in place on its way: the next Open finds those as new
    // items); a failed EndBatch leaves none of the waiting new ones in the store.
    void BeginBatch();
    [[nodiscard]] platform::Status EndBatch();

    // --- Sessions. ---
    DatastoreAnchors Anchors(const std::string& datastorePath) const;
    // Changes of the datastore's items since its last committed snapshot (everything is an Add
    // when there is none), ordered so that applying them in order works: folder adds parents
    // first, then message adds, moves, replaces, and deletes (only the topmost deleted item of
    // a deleted subtree).
    std::vector<StoreChange> ChangesSince(const std::string& datastorePath) const;
    // Ends a successful session of the datastore: stores the anchors and a snapshot of the
    // datastore's items as they are now, except that the items in `keepUnsent` keep their
    // previous snapshot entry (or absence), so their change is offered again next time. When
    // nothing changed through the store since the datastore's last ChangesSince, "now" is what
    // that call saw: a file edited by hand in between is offered next time.
    [[nodiscard]] platform::Status CommitSession(const std::string& datastorePath, const DatastoreAnchors& anchors,
                                                 const std::set<std::string>& keepUnsent);

    // The phone's folder description ("Email-Folder Info for Sync"): a root "Folder" named "/"
    // holding every folder of the store, nested; "Inbox" is marked Received, "Sent" Sent,
    // "Outbox" and "Drafts" UnSent (by the top-level folder's name). UTF-8 XML bytes.
    std::string FolderDescription() const;

private:
    PhoneStore(platform::FileSystem& files, const std::filesystem::path& dir);
    // The parts the store is made of: the items in memory (ItemTree), the batch and its waiting
    // message files (PendingBatch), the rescan and content hashes (StoreScanner), the sessions'
    // snapshots (ChangeDetector), the index and journal (StoreIndex) and the folder description
    // (FolderDescriptionWriter). Every file and folder is reached through the FileSystem given
    // to Open.
    struct Impl;
    std::unique_ptr<Impl> m;
};

}  // namespace phonesim
