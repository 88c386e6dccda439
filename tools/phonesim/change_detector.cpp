/*
 * Reports a datastore's changes since the last committed session. current walks the item tree
 * below the datastore's folder and records each item's kind, parent and the hash StoreScanner
 * gives. changesSince compares this against the snapshot stored per datastore and keeps the scan
 * in m_lastSeen. commitSession stores that scan as the new baseline if the datastore and tree
 * generation still match, and rescans otherwise. Entries for unsent items are restored to their
 * old state, and the session's anchors are recorded.
 */
#include "tools/phonesim/change_detector.h"

#include <algorithm>
#include <memory>
#include <utility>

namespace phonesim {

namespace fs = std::filesystem;

ChangeDetector::ChangeDetector(platform::FileSystem& files, const ItemTree& tree, StoreScanner& scanner, fs::path dir)
    : m_files(files), m_tree(tree), m_scanner(scanner), m_dir(std::move(dir)) {}

DatastoreAnchors ChangeDetector::anchors(const std::string& datastorePath) const {
    const auto it = m_anchors.find(datastorePath);
    // A datastore with no committed session gets default anchors.
    return it == m_anchors.end() ? DatastoreAnchors{} : it->second;
}

ChangeDetector::Snapshot ChangeDetector::current(const std::string& datastorePath) {
    Snapshot out;
    const std::string root = m_tree.folderLuid(datastorePath);
    // A datastore with no folder in the tree gives an empty snapshot, so everything committed
    // before now reads as deleted.
    if (!root.empty()) {
        addFolder(root, m_dir / m_tree.pathOf(root), 0, out);
    }
    return out;
}

// Folder by folder, as ItemTree::walk goes: each folder opened once for its messages' stats.
void ChangeDetector::addFolder(const std::string& parent, const fs::path& at, int depth, Snapshot& out) {
    // Items deeper than kMaxDepth stay out of the snapshot. If an earlier snapshot held them, they
    // come out as deletes.
    if (depth > kMaxDepth) {
        return;
    }
    std::unique_ptr<platform::FolderHandle> folder;
    bool opened = false;
    for (const std::string& luid : m_tree.childrenOf(parent)) {
        const ItemTree::Entry& e = m_tree.at(luid);
        // The folder is opened at most once, and only when it has a message among its children.
        // Entries before the first message, and all of them when the open fails, pass nullptr to
        // hashOf.
        if (e.kind == ItemKind::kMessage && !opened) {
            opened = true;
            if (!m_files.openFolder(at, folder).ok()) {
                folder.reset();  // each message is looked at by its path instead
            }
        }
        out[luid] = SnapEntry{e.kind, e.parent, m_scanner.hashOf(luid, folder.get())};
        if (e.kind == ItemKind::kFolder) {
            addFolder(luid, at / e.name, depth + 1, out);
        }
    }
}

std::vector<StoreChange> ChangeDetector::changesSince(const std::string& datastorePath) {
    // The generation is stored with the scan so that commitSession reuses it only while the tree
    // is unchanged.
    m_lastSeen = SeenItems{datastorePath, m_tree.generation(), current(datastorePath)};
    const Snapshot& now = m_lastSeen->items;
    // A datastore never committed is compared against an empty snapshot, so each item comes out as
    // an add.
    static const Snapshot kEmpty;
    const auto snapIt = m_snapshots.find(datastorePath);
    const Snapshot& snap = snapIt == m_snapshots.end() ? kEmpty : snapIt->second;

    std::vector<StoreChange> folderAdds, messageAdds, moves, replaces, deletes;
    for (const auto& [luid, e] : now) {
        const auto old = snap.find(luid);
        StoreChange c;
        c.luid = luid;
        c.kind = e.kind;
        c.parentLuid = e.parent;
        if (old == snap.end()) {
            c.type = ChangeType::kAdd;
            (e.kind == ItemKind::kFolder ? folderAdds : messageAdds).push_back(c);
        } else if (old->second.parent != e.parent) {
            c.type = ChangeType::kMove;
            c.contentChanged = old->second.hash != e.hash;
            moves.push_back(c);
        } else if (old->second.hash != e.hash) {
            c.type = ChangeType::kReplace;
            replaces.push_back(c);
        }
    }
    for (const auto& [luid, s] : snap) {
        if (now.count(luid) != 0) {
            continue;
        }
        // Only the topmost item of a deleted subtree: deleting a folder takes its content.
        const bool parentGoneToo = snap.count(s.parent) != 0 && now.count(s.parent) == 0;
        if (!parentGoneToo) {
            StoreChange c;
            c.type = ChangeType::kDelete;
            c.luid = luid;
            c.kind = s.kind;
            c.parentLuid = s.parent;
            deletes.push_back(c);
        }
    }
    // Sorting by depth puts a new or moved folder before anything below it. The stable sort keeps
    // the map's luid order within each depth.
    const auto byDepth = [this](const StoreChange& a, const StoreChange& b) {
        return m_tree.depthOf(a.luid) < m_tree.depthOf(b.luid);
    };
    std::stable_sort(folderAdds.begin(), folderAdds.end(), byDepth);
    std::stable_sort(moves.begin(), moves.end(), byDepth);
    std::vector<StoreChange> out;
    // The order is folder adds, message adds, moves, replaces, then deletes.
    for (auto* list : {&folderAdds, &messageAdds, &moves, &replaces, &deletes}) {
        out.insert(out.end(), list->begin(), list->end());
    }
    return out;
}

void ChangeDetector::commitSession(const std::string& datastorePath, const DatastoreAnchors& anchors,
                                   const std::set<std::string>& keepUnsent) {
    Snapshot next =
        m_lastSeen && m_lastSeen->datastore == datastorePath && m_lastSeen->generation == m_tree.generation()
            ? std::move(m_lastSeen->items)
            : current(datastorePath);
    m_lastSeen.reset();
    Snapshot& snap = m_snapshots[datastorePath];
    // Each unsent item goes back to its old entry, or is dropped if it was new, so the next
    // changesSince reports it again.
    for (const std::string& luid : keepUnsent) {
        const auto old = snap.find(luid);
        if (old != snap.end()) {
            next[luid] = old->second;
        } else {
            next.erase(luid);
        }
    }
    snap = std::move(next);
    m_anchors[datastorePath] = anchors;
}

}  // namespace phonesim
