// PendingBatch: the store's batches and the message files that wait for their end.
//
// Between begin() and the outermost end() a message's bytes go to a file of their own in the
// waiting folder (.phonesim/tmp/), complete but unflushed; commit() flushes every waiting file
// at once, renames each into place and flushes their folders: one flush pass for the batch
// instead of one per message. Outside a batch a message is written (flushed) at once. The index
// entries of a batch are held back as well (holdSave()) and written after its files.
//
// A crash inside a batch stores none of its messages: the store empties the waiting folder
// whenever it opens (emptyFolder()). A batch of more than kMaxWaiting messages puts the earlier
// ones in place on its way (the next Open finds those as new items). A failed flush leaves
// none of the waiting new messages, in the folder or in the tree.
//
// Ownership: borrows the file system and the tree, which must outlive it; owns the waiting
// files, removed when it is destroyed with a batch still open (nobody was told they were
// stored). Threads: one at a time, the store's.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "platform/win/file_system.h"
#include "platform/win/status.h"
#include "tools/phonesim/item_tree.h"

namespace phonesim {

class PendingBatch {
public:
    // The waiting folder's name inside the store's metadata folder.
    static constexpr const char* kFolderName = "tmp";
    // Files kept open at once: a longer batch puts its messages in place on its way.
    static constexpr size_t kMaxWaiting = 256;

    // Messages are placed at `storeDir` / the tree's path of their LUID; they wait in
    // `waitingDir`, which must lie on the same file system.
    PendingBatch(platform::FileSystem& files, ItemTree& tree, std::filesystem::path storeDir,
                 std::filesystem::path waitingDir);
    ~PendingBatch();
    PendingBatch(const PendingBatch&) = delete;
    PendingBatch& operator=(const PendingBatch&) = delete;

    // Removes what a batch that never ended left in the waiting folder and makes the folder
    // anew (mode 0700). Fails when either cannot be done.
    [[nodiscard]] platform::Status emptyFolder();

    // Batches nest.
    void begin() { ++m_depth; }
    // True when this ends the outermost batch and changes were held back (holdSave()): the
    // caller writes them now.
    bool end();
    // Inside a batch: notes that the caller's changes wait for its end, and says so (true).
    // Outside one: false, and nothing is held back any more.
    bool holdSave();

    // Writes a message's bytes to its place in the tree (which must know it already): at once
    // and flushed outside a batch, into the waiting folder inside one. `added`: a new message,
    // dropped from the tree should its waiting file fail to be flushed.
    [[nodiscard]] platform::Status writeMessage(const std::string& luid, const std::string& mime, bool added);
    // The barrier: every waiting file flushed, then renamed into place, then one flush per
    // folder. On failure nothing that waited is left and new messages leave the tree too; the
    // batch's settle() fails as well.
    [[nodiscard]] platform::Status commit();
    // What the store does before writing its index outside a batch: commit(), and a failure
    // when an earlier commit of the batch (before a deletion, or on the way of a long batch)
    // dropped messages whose Statuses may already have been built.
    [[nodiscard]] platform::Status settle();

    // Where a message's bytes are now: its waiting file, or its place in the store.
    std::filesystem::path fileOf(const std::string& luid) const;
    bool isWaiting(const std::string& luid) const { return m_waiting.count(luid) != 0; }

private:
    struct WaitingFile {
        std::filesystem::path temp;
        std::unique_ptr<platform::WritableFile> file;
        bool added = false;  // a new message (dropped with the file when the flush fails)
    };
    // Every waiting file removed, unflushed.
    void discard();

    platform::FileSystem& m_files;  // borrowed
    ItemTree& m_tree;               // borrowed
    std::filesystem::path m_storeDir;
    std::filesystem::path m_waitingDir;
    std::map<std::string, WaitingFile> m_waiting;  // by LUID
    int m_depth = 0;
    bool m_held = false;         // changes wait for the batch's end
    bool m_flushFailed = false;  // a commit inside the batch dropped messages: its end fails
    uint64_t m_tempCounter = 0;
};

}  // namespace phonesim
