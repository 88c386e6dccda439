// StoreScanner: brings the store's tree in line with its folder on disk, and hashes items for
// change detection.
//
// rescan() walks the folders once: entries whose file or folder is gone leave the tree, files
// and folders nobody knows get new LUIDs. The kinds come with the folder listings, so an
// unchanged store costs no stat per item. Hidden names, names the store could not hold
// (PhoneStore::IsValidFolderName), symbolic links and files not ending in ".eml" are never
// items.
//
// hashOf() hashes a folder by its name and a message by its bytes and flags (FNV-1a, 64 bits:
// stable across runs and builds, which is all a change detector needs). A message's content
// hash is kept with the identity, size and times of the file it was taken from; while they
// stay the same the file is not read again (a session hashes every message twice). A file
// changed within the last kSettledAfter is always read: the file system's timestamps might not
// tell its next change.
//
// Ownership: borrows the file system, the tree and the batch (for where a message's bytes wait),
// which must outlive it. Threads: one at a time, the store's.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <set>
#include <string>
#include <unordered_map>

#include "platform/win/file_system.h"
#include "tools/phonesim/item_tree.h"
#include "tools/phonesim/pending_batch.h"

namespace phonesim {

class StoreScanner {
public:
    // How long after its last change a message file's times stand for its content (well above
    // any file system's timestamp granularity).
    static constexpr std::chrono::seconds kSettledAfter{2};

    // A message's content hash with the identity of the file it was taken from.
    struct ContentHash {
        uint64_t inode = 0;
        uint64_t size = 0;
        int64_t mtimeNs = 0;
        int64_t ctimeNs = 0;
        uint64_t hash = 0;
    };
    using ContentHashes = std::unordered_map<std::string, ContentHash>;  // by LUID

    StoreScanner(platform::FileSystem& files, ItemTree& tree, const PendingBatch& batch, std::filesystem::path dir);

    // Looks for files added, changed kind or removed by hand. A folder that cannot be listed
    // adds nothing; its known items stay while their files are where the tree says. The tree
    // changes in memory only: the caller saves it.
    void rescan();

    // "F<hex>" for a folder, "M<hex>" for a message; an unreadable message hashes as empty (a
    // change either way). `folder`, when given, is the open folder the message lies in: its
    // file is looked at there (one path component) unless it waits in a batch.
    // REQUIRES: `luid` is in the tree.
    std::string hashOf(const std::string& luid, platform::FolderHandle* folder = nullptr);

    // The kept content hashes, which the index saves and loads.
    ContentHashes& contentHashes() { return m_hashes; }

private:
    void scanFolder(const std::filesystem::path& at, const std::string& parent, int depth, std::set<std::string>& seen);

    platform::FileSystem& m_files;  // borrowed
    ItemTree& m_tree;               // borrowed
    const PendingBatch& m_batch;    // borrowed
    std::filesystem::path m_dir;
    ContentHashes m_hashes;
};

}  // namespace phonesim
