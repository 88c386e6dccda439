/*
 * Keeps a phone's message store as folders and .eml files under one directory, with an index in a
 * metadata folder. PhoneStore forwards each call to Impl, whose parts share the file system, the
 * directory and the item tree. Each change first checks its input, then changes the disk, then the
 * tree, then calls save(), which settles the pending batch's writes before saving the index;
 * between BeginBatch and EndBatch that save is held back. A store is made only through Open. Find
 * and FindFolder return a pointer to one shared slot that the next lookup overwrites.
 */
#include "tools/phonesim/phone_store.h"

#include <cstring>
#include <utility>

#include "platform/text/file_name.h"
#include "tools/phonesim/change_detector.h"
#include "tools/phonesim/folder_description_writer.h"
#include "tools/phonesim/item_tree.h"
#include "tools/phonesim/pending_batch.h"
#include "tools/phonesim/store_index.h"
#include "tools/phonesim/store_scanner.h"

namespace fs = std::filesystem;
using platform::Status;

namespace phonesim {

namespace {

// A failed operation on the store's folders, told as "<what>: <the system's reason>", with the
// system's error kept.
Status failure(const std::string& what, const Status& cause) {
    // With a system error the text uses strerror, e.g. "cannot create X: No such file or
    // directory"; without one it falls back on the cause's own reason.
    return Status::Error(what + ": " + (cause.sysError() != 0 ? std::strerror(cause.sysError()) : cause.reason()),
                         cause.sysError());
}

}  // namespace

// The parts of the store, each borrowing the ones declared before it.
struct PhoneStore::Impl {
    // Members are built in declaration order, not in the order of this list, so `tree` exists
    // before `batch` borrows it; moving a member above one it depends on would hand out a
    // reference to an unbuilt part.
    Impl(platform::FileSystem& fileSystem, const fs::path& storeDir)
        : files(fileSystem),
          dir(storeDir),
          batch(files, tree, dir, dir / StoreIndex::kMetaDir / PendingBatch::kFolderName),
          scanner(files, tree, batch, dir),
          detector(files, tree, scanner, dir),
          index(files, dir, tree, detector, scanner),
          description(files, tree, dir) {}

    // Data first, then the index that names it; inside a batch, at its end.
    Status save() {
        // During a batch nothing is written; EndBatch saves once at the end.
        if (batch.holdSave()) {
            return Status::Ok();
        }
        if (Status settled = batch.settle(); !settled) {
            return settled;
        }
        return index.save();
    }

    Status rescan() {
        scanner.rescan();
        // Saves so that what the scan found on disk is kept in the index.
        return save();
    }

    // A folder or message `name` placed in `parentLuid` (empty: directly in the store folder).
    fs::path placeIn(const std::string& parentLuid, const std::string& name) const {
        // An empty parent, or one whose path is empty, places the item directly in the store
        // folder.
        const std::string parentPath = parentLuid.empty() ? std::string() : tree.pathOf(parentLuid);
        return parentPath.empty() ? dir / name : dir / parentPath / name;
    }

    platform::FileSystem& files;  // borrowed, see Open
    const fs::path dir;
    ItemTree tree;
    PendingBatch batch;
    StoreScanner scanner;
    ChangeDetector detector;
    StoreIndex index;
    FolderDescriptionWriter description;
    // Copy what it points at before the next Find or FindFolder, which overwrites it.
    StoreItem found;  // what Find/FindFolder point at
};

PhoneStore::PhoneStore(platform::FileSystem& files, const fs::path& dir) : m(std::make_unique<Impl>(files, dir)) {}

// A batch that never ended leaves nothing: the batch removes its waiting files.
PhoneStore::~PhoneStore() = default;

// `*store` is cleared first, so it stays null on every failure. A path that exists but is not a
// directory is refused; one that cannot be stat'ed goes on, and makeFolders creates it. Then, in
// order: leftover batch files cleared, index loaded, folders rescanned and saved.
Status PhoneStore::Open(const fs::path& dir, std::unique_ptr<PhoneStore>* store, platform::FileSystem& files) {
    store->reset();
    platform::FileInfo info;
    if (files.stat(dir, info).ok() && info.type != platform::FileType::kDirectory) {
        return Status::Error("not a folder: " + dir.string());
    }
    std::unique_ptr<PhoneStore> s(new PhoneStore(files, dir));
    if (Status made = s->m->index.makeFolders(); !made) {
        return failure("cannot create " + (dir / StoreIndex::kMetaDir).string(), made);
    }
    // Message files of a batch that never ended: nobody was told they were stored.
    if (Status cleared = s->m->batch.emptyFolder(); !cleared) {
        return cleared;
    }
    if (Status loaded = s->m->index.load(); !loaded) {
        return loaded;
    }
    if (Status scanned = s->m->rescan(); !scanned) {
        return scanned;
    }
    *store = std::move(s);
    return Status::Ok();
}

const fs::path& PhoneStore::Dir() const {
    return m->dir;
}

bool PhoneStore::IsValidFolderName(const std::string& name) {
    // Strict UTF-8: an overlong "/" or "..", a surrogate or a code point past U+10FFFF is no name.
    return platform::text::IsSafeFileName(name, {kMaxFolderNameBytes, /*allowHidden=*/false});
}

// Splits the path at each '/' and checks every segment, including empty ones from a leading,
// trailing or doubled slash, with IsValidFolderName; more than kMaxDepth segments fail.
// "Inbox/Work" is two segments, depth 2.
bool PhoneStore::IsValidFolderPath(const std::string& path) {
    if (path.empty()) {
        return false;
    }
    size_t start = 0;
    int depth = 0;
    for (;;) {
        const size_t slash = path.find('/', start);
        if (!IsValidFolderName(path.substr(start, slash == std::string::npos ? std::string::npos : slash - start)) ||
            ++depth > kMaxDepth) {
            return false;
        }
        if (slash == std::string::npos) {
            return true;
        }
        start = slash + 1;
    }
}

std::vector<StoreItem> PhoneStore::Items() const {
    std::vector<StoreItem> out;
    // Walking from the empty luid covers the whole store.
    m->tree.walk({}, [&](const std::string& luid) { out.push_back(m->tree.itemOf(luid)); });
    return out;
}

std::vector<StoreItem> PhoneStore::DatastoreItems(const std::string& datastorePath) const {
    std::vector<StoreItem> out;
    // Empty when the path names no folder.
    const std::string root = m->tree.folderLuid(datastorePath);
    if (!root.empty()) {
        m->tree.walk(root, [&](const std::string& luid) { out.push_back(m->tree.itemOf(luid)); });
    }
    return out;
}

const StoreItem* PhoneStore::Find(const std::string& luid) const {
    if (m->tree.find(luid) == nullptr) {
        return nullptr;
    }
    m->found = m->tree.itemOf(luid);
    return &m->found;
}

const StoreItem* PhoneStore::FindFolder(const std::string& path) const {
    const std::string luid = m->tree.folderLuid(path);
    return luid.empty() ? nullptr : Find(luid);
}

Status PhoneStore::ReadMessage(const std::string& luid, std::string* mime) const {
    const ItemTree::Entry* entry = m->tree.find(luid);
    if (entry == nullptr || entry->kind != ItemKind::kMessage) {
        return Status::Error("no message " + luid);
    }
    // Reads the file the batch reports for the luid, so a message whose write the batch still
    // holds is read as well.
    return m->files.readFile(m->batch.fileOf(luid), *mime);
}

// Walks the path from the store top, creating each missing segment with AddFolder, which saves
// every time, and returns the last folder's luid. A segment that exists as a message fails, and
// folders created before a failure stay.
Status PhoneStore::EnsureFolderPath(const std::string& path, std::string* luid) {
    if (!IsValidFolderPath(path)) {
        return Status::Error("invalid folder path: " + path);
    }
    std::string parent;
    size_t start = 0;
    for (;;) {
        const size_t slash = path.find('/', start);
        const std::string name = path.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
        std::string child = m->tree.childNamed(parent, name);
        if (child.empty()) {
            if (Status s = AddFolder(parent, name, &child); !s) {
                return s;
            }
        } else if (m->tree.at(child).kind != ItemKind::kFolder) {
            return Status::Error("not a folder: " + name);
        }
        parent = child;
        if (slash == std::string::npos) {
            break;
        }
        start = slash + 1;
    }
    if (luid != nullptr) {
        *luid = parent;
    }
    return Status::Ok();
}

// Every check runs before the disk is touched: a valid name, a parent that is a folder (empty
// means the store top), room below kMaxDepth and no sibling with that name. The folder is made on
// disk before the tree gets its entry.
Status PhoneStore::AddFolder(const std::string& parentLuid, const std::string& name, std::string* newLuid) {
    if (!IsValidFolderName(name)) {
        return Status::Error("invalid folder name");
    }
    if (!parentLuid.empty() && !m->tree.isFolder(parentLuid)) {
        return Status::Error("no folder " + parentLuid);
    }
    if (m->tree.depthOf(parentLuid) >= kMaxDepth) {
        return Status::Error("folders nested too deep");
    }
    if (!m->tree.childNamed(parentLuid, name).empty()) {
        return Status::Error("already exists: " + name);
    }
    const fs::path where = m->placeIn(parentLuid, name);
    if (Status made = m->files.makeFolder(where, kFolderPermissions); !made) {
        return failure("cannot create " + where.string(), made);
    }
    const std::string luid = m->tree.newLuid();
    m->tree.put(luid, ItemTree::Entry{ItemKind::kFolder, parentLuid, name, {}});
    if (newLuid != nullptr) {
        *newLuid = luid;
    }
    return m->save();
}

Status PhoneStore::RenameFolder(const std::string& luid, const std::string& newName) {
    if (!m->tree.isFolder(luid)) {
        return Status::Error("no folder " + luid);
    }
    if (!IsValidFolderName(newName)) {
        return Status::Error("invalid folder name");
    }
    ItemTree::Entry renamed = m->tree.at(luid);
    // Renaming to the same name is a no-op that succeeds, so it is not refused as a duplicate of
    // itself.
    if (renamed.name == newName) {
        return Status::Ok();
    }
    if (!m->tree.childNamed(renamed.parent, newName).empty()) {
        return Status::Error("already exists: " + newName);
    }
    // The disk is renamed first; the tree changes only when that succeeds.
    const fs::path from = m->dir / m->tree.pathOf(luid);
    const fs::path to = from.parent_path() / newName;
    if (Status moved = m->files.rename(from, to); !moved) {
        return failure("cannot rename " + from.string(), moved);
    }
    renamed.name = newName;
    m->tree.put(luid, std::move(renamed));
    return m->save();
}

Status PhoneStore::AddMessage(const std::string& parentLuid, const std::string& mime, const MessageFlags& flags,
                              std::string* newLuid) {
    if (!m->tree.isFolder(parentLuid)) {
        return Status::Error("no folder " + parentLuid);
    }
    const std::string luid = m->tree.newLuid();
    // Each message file is named after its luid, so a fresh luid cannot clash with a sibling's
    // name except by reuse.
    const std::string name = luid + ".eml";
    if (!m->tree.childNamed(parentLuid, name).empty()) {
        return Status::Error("already exists: " + name);
    }
    m->tree.put(luid, ItemTree::Entry{ItemKind::kMessage, parentLuid, name, flags});
    // The entry goes into the tree before the write and is erased again when the write fails, so
    // the tree never keeps a message without a file.
    if (Status s = m->batch.writeMessage(luid, mime, true); !s) {
        m->tree.erase(luid);
        return s;
    }
    if (newLuid != nullptr) {
        *newLuid = luid;
    }
    return m->save();
}

Status PhoneStore::ReplaceMessage(const std::string& luid, const std::string& mime, const MessageFlags& flags) {
    const ItemTree::Entry* entry = m->tree.find(luid);
    if (entry == nullptr || entry->kind != ItemKind::kMessage) {
        return Status::Error("no message " + luid);
    }
    // The new text goes through the batch first; the flags change only when that write succeeded.
    if (Status s = m->batch.writeMessage(luid, mime, false); !s) {
        return s;
    }
    m->tree.setFlags(luid, flags);
    return m->save();
}

Status PhoneStore::Delete(const std::string& luid) {
    // A message of the batch waiting to be written must not come back after the deletion.
    if (Status flushed = m->batch.commit(); !flushed) {
        return flushed;
    }
    if (m->tree.find(luid) == nullptr) {
        return Status::Error("no item " + luid);
    }
    const std::string path = m->tree.pathOf(luid);
    // An empty path would make the removal below target the whole store folder.
    if (path.empty()) {
        return Status::Error("broken item " + luid);
    }
    if (Status removed = m->files.removeTree(m->dir / path); !removed) {
        return failure("cannot delete " + path, removed);
    }
    // The item and everything below it are collected first and erased afterwards, so the walk
    // never runs over entries it has already removed.
    std::vector<std::string> doomed{luid};
    m->tree.walk(luid, [&](const std::string& child) { doomed.push_back(child); });
    for (const std::string& d : doomed) {
        m->tree.erase(d);
    }
    return m->save();
}

Status PhoneStore::Move(const std::string& luid, const std::string& newParentLuid) {
    const ItemTree::Entry* entry = m->tree.find(luid);
    if (entry == nullptr) {
        return Status::Error("no item " + luid);
    }
    // Only a folder may go directly into the store folder; a message needs a parent folder.
    if (newParentLuid.empty()) {
        if (entry->kind != ItemKind::kFolder) {
            return Status::Error("a message must lie in a folder");
        }
    } else {
        if (!m->tree.isFolder(newParentLuid)) {
            return Status::Error("no folder " + newParentLuid);
        }
        // Not into itself or below itself.
        for (std::string at = newParentLuid; !at.empty(); at = m->tree.at(at).parent) {
            if (at == luid) {
                return Status::Error("cannot move a folder into itself");
            }
        }
    }
    // Checked before the name test, which would otherwise find the item clashing with itself.
    if (entry->parent == newParentLuid) {
        return Status::Ok();
    }
    if (!m->tree.childNamed(newParentLuid, entry->name).empty()) {
        return Status::Error("already exists there: " + entry->name);
    }
    // A folder adds one level below its new parent, a message none.
    if (m->tree.depthOf(newParentLuid) + (entry->kind == ItemKind::kFolder ? 1 : 0) > kMaxDepth) {
        return Status::Error("folders nested too deep");
    }
    const fs::path from = m->dir / m->tree.pathOf(luid);
    const fs::path to = m->placeIn(newParentLuid, entry->name);
    if (Status moved = m->files.rename(from, to); !moved) {
        return failure("cannot move " + from.string(), moved);
    }
    ItemTree::Entry placed = *entry;
    placed.parent = newParentLuid;
    m->tree.put(luid, std::move(placed));
    return m->save();
}

Status PhoneStore::Rescan() {
    return m->rescan();
}

void PhoneStore::BeginBatch() {
    m->batch.begin();
}

Status PhoneStore::EndBatch() {
    // Saves only when the batch reports it has ended.
    return m->batch.end() ? m->save() : Status::Ok();
}

DatastoreAnchors PhoneStore::Anchors(const std::string& datastorePath) const {
    return m->detector.anchors(datastorePath);
}

std::vector<StoreChange> PhoneStore::ChangesSince(const std::string& datastorePath) const {
    return m->detector.changesSince(datastorePath);
}

Status PhoneStore::CommitSession(const std::string& datastorePath, const DatastoreAnchors& anchors,
                                 const std::set<std::string>& keepUnsent) {
    m->detector.commitSession(datastorePath, anchors, keepUnsent);
    // Forces the next save to write the whole index, since the committed snapshots and anchors
    // exist nowhere else.
    m->index.requireWhole();  // snapshots and anchors live in the index only
    return m->save();
}

std::string PhoneStore::FolderDescription() const {
    return m->description.write();
}

}  // namespace phonesim
