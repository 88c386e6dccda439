// ChangeDetector: what changed in a datastore since its last successful session.
//
// Per datastore (a folder path) it keeps the anchors of that session and a snapshot of the
// datastore's items as they were then: each item's kind, parent and hash (StoreScanner). The
// changes are the differences between the snapshot and the items now.
//
// Ownership: borrows the file system, the tree and the scanner, which must outlive it; owns the
// anchors and snapshots, which the index saves and loads. Threads: one at a time, the store's.
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/win/file_system.h"
#include "tools/phonesim/item_tree.h"
#include "tools/phonesim/phone_store.h"
#include "tools/phonesim/store_scanner.h"

namespace phonesim {

class ChangeDetector {
public:
    // One item as a session saw it.
    struct SnapEntry {
        ItemKind kind = ItemKind::kMessage;
        std::string parent;
        std::string hash;
    };
    using Snapshot = std::map<std::string, SnapEntry>;  // by LUID

    ChangeDetector(platform::FileSystem& files, const ItemTree& tree, StoreScanner& scanner, std::filesystem::path dir);

    // Both empty before the first session.
    DatastoreAnchors anchors(const std::string& datastorePath) const;
    // As PhoneStore::ChangesSince. Remembers what it saw, for commitSession().
    std::vector<StoreChange> changesSince(const std::string& datastorePath);
    // Takes the datastore's snapshot and anchors as PhoneStore::CommitSession says, in memory:
    // the caller writes the index whole.
    void commitSession(const std::string& datastorePath, const DatastoreAnchors& anchors,
                       const std::set<std::string>& keepUnsent);

    // What the index saves and loads. A datastore may have an empty snapshot.
    std::map<std::string, DatastoreAnchors>& allAnchors() { return m_anchors; }
    std::map<std::string, Snapshot>& snapshots() { return m_snapshots; }

private:
    // The datastore's items now; empty when it has no folder.
    Snapshot current(const std::string& datastorePath);
    void addFolder(const std::string& parent, const std::filesystem::path& at, int depth, Snapshot& out);

    platform::FileSystem& m_files;  // borrowed
    const ItemTree& m_tree;         // borrowed
    StoreScanner& m_scanner;        // borrowed
    std::filesystem::path m_dir;
    std::map<std::string, DatastoreAnchors> m_anchors;
    std::map<std::string, Snapshot> m_snapshots;
    // The items of a datastore as changesSince saw them, while the tree changed nothing since:
    // the snapshot commitSession takes is then that one (a file edited by hand meanwhile stays
    // a change for the next session, as nobody was offered it).
    struct SeenItems {
        std::string datastore;
        uint64_t generation = 0;
        Snapshot items;
    };
    std::optional<SeenItems> m_lastSeen;
};

}  // namespace phonesim
