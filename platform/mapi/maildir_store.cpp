/*
 * The store's parts are wired together in the constructor, each part borrowing the ones built
 * before it, and most calls are forwarded to a single part. Open makes the Maildir, reads or
 * creates the Inbox folder id, and keeps its first 8 bytes as the tag placed in every entry
 * identifier. Folder changes and message moves or copies first settle the waiting group writes.
 * They then coordinate the caches and index across parts. A move to another store reads the bytes,
 * writes them there and deletes the local file.
 */
#include "platform/mapi/maildir_store.h"

#include <unordered_set>
#include <utility>

#include "platform/mapi/maildir_fs.h"

namespace mapi::detail {
namespace fs = std::filesystem;
namespace {

// The length of the store tag; parseEntryId checks it right after the three-byte "ZL"+kind prefix.
constexpr size_t kTagBytes = 8;

}  // namespace

// Members are built in declaration order, and each part here receives references to members
// declared before it, so reordering the fields in the class would hand a part an unbuilt object.
MaildirStore::MaildirStore(platform::FileSystem& fs, fs::path root, std::string displayName)
    : m_fs(fs),
      m_root(std::move(root)),
      m_displayName(std::move(displayName)),
      m_reader(m_fs, m_root, m_errors),
      m_pending(m_fs, m_root, m_errors, m_index, m_reader),
      m_ids(m_fs, m_root, m_errors),
      m_folders(m_fs, m_root, m_errors, m_ids),
      m_locator(m_fs, m_root, m_errors, m_index, m_reader, m_pending, m_folders),
      m_writer(m_fs, m_root, m_errors, m_index, m_reader, m_pending) {}

MaildirStore::~MaildirStore() {
    // Uncommitted writes are discarded before the caches are flushed, so the caches are written
    // after the tmp/ files are gone.
    m_pending.discard();  // never committed: nobody was told these are stored
    flushCaches();
}

HRESULT MaildirStore::Open(platform::FileSystem& fs, const fs::path& root, std::string displayName,
                           std::shared_ptr<MaildirStore>& out) {
    // The constructor is private, so make_shared cannot reach it and the store is built with new.
    std::shared_ptr<MaildirStore> store(new MaildirStore(fs, root, std::move(displayName)));
    // The root and any missing parents are made first, then cur/ new/ tmp/; the root is the Inbox,
    // so it gets no maildirfolder marker.
    platform::Status made = fs.makeFolders(root);
    if (made.ok()) {
        made = makeMaildir(fs, root, false);
    }
    if (!made.ok()) {
        return store->m_errors.fail(made);
    }
    std::unordered_set<std::string> seen;
    std::string inboxId;
    if (HRESULT hr = store->m_ids.readOrCreate(root, seen, inboxId); FAILED(hr)) {
        return hr;
    }
    // Example: an Inbox id whose first 8 bytes are T gives entry ids that all start "ZL?T", with ?
    // the kind letter.
    store->m_tag = inboxId.substr(0, kTagBytes);
    out = std::move(store);
    return S_OK;
}

std::string MaildirStore::entryId(EntryKind kind, const std::string& payload) const {
    // Example: entryId(EntryKind::kFolder, id) gives "ZLF" + tag + id, that is 3 + 8 +
    // FolderIds::kIdBytes bytes.
    std::string id = "ZL";
    id += static_cast<char>(kind);
    id += m_tag;
    id += payload;
    return id;
}

HRESULT MaildirStore::parseEntryId(const std::string& entryId, EntryKind& kind, std::string& payload) const {
    if (entryId.size() < 3 + kTagBytes || entryId[0] != 'Z' || entryId[1] != 'L') {
        return MAPI_E_INVALID_ENTRYID;
    }
    const char k = entryId[2];
    if (k != 'R' && k != 'C' && k != 'F' && k != 'M') {
        return MAPI_E_INVALID_ENTRYID;
    }
    // The tag is checked before the payload, so an id from another store reports
    // MAPI_E_UNKNOWN_ENTRYID even when its payload would also be malformed.
    if (entryId.compare(3, kTagBytes, m_tag) != 0) {
        return MAPI_E_UNKNOWN_ENTRYID;
    }
    kind = static_cast<EntryKind>(k);
    payload = entryId.substr(3 + kTagBytes);
    // A folder payload must be exactly a folder id; a message payload is its unique name and may
    // have any non-zero length; root and container payloads are not checked.
    if ((kind == EntryKind::kFolder && payload.size() != FolderIds::kIdBytes) ||
        (kind == EntryKind::kMessage && payload.empty())) {
        return MAPI_E_INVALID_ENTRYID;
    }
    return S_OK;
}

HRESULT MaildirStore::listFolders(std::vector<FolderInfo>& out) {
    return m_folders.list(out);
}

HRESULT MaildirStore::folderById(const std::string& id, FolderInfo& out) {
    return m_folders.byId(id, out);
}

std::string MaildirStore::folderIdOfDir(const std::string& dir) {
    return m_folders.idOfDir(dir);
}

std::string MaildirStore::parentDir(const std::string& dir) {
    return MaildirFolders::parentDir(dir);
}

HRESULT MaildirStore::children(const std::string& dir, std::vector<FolderInfo>& out) {
    return m_folders.children(dir, out);
}

HRESULT MaildirStore::createFolder(const std::string& parent, const std::string& name, bool openIfExists,
                                   FolderInfo& out) {
    return m_folders.create(parent, name, openIfExists, out);
}

HRESULT MaildirStore::moveFolder(const std::string& dir, const std::string& newParent, const std::string& newName,
                                 FolderInfo& out) {
    // Waiting group writes are committed before any folder change, and a failed commit stops the
    // move.
    if (HRESULT hr = m_pending.settle(); FAILED(hr)) {
        return hr;
    }
    FolderMove move;
    if (HRESULT hr = m_folders.planMove(dir, newParent, newName, move); FAILED(hr)) {
        return hr;
    }
    // With no renames planned, the file system is left alone and only the resulting FolderInfo is
    // built.
    if (!move.renames.empty()) {
        // Caches travel with their directories (the files inside keep their identity).
        flushCaches();
        const HRESULT moved = m_folders.applyMove(move);
        // Messages of the moved folders are found again through the next listing; after a
        // failure part-way, in whichever place they are now.
        forgetFolderTree(dir);
        if (FAILED(moved)) {
            return moved;
        }
    }
    return m_folders.moved(move, out);
}

void MaildirStore::forgetFolderTree(const std::string& dir) {
    m_index.forgetTree(dir);
    m_reader.forgetTree(dir);
    m_ids.forgetTree(dir);
}

HRESULT MaildirStore::deleteFolder(const std::string& dir, bool deleteMessages, bool deleteFolders) {
    if (HRESULT hr = m_pending.settle(); FAILED(hr)) {
        return hr;
    }
    std::vector<std::string> doomed;
    if (HRESULT hr = m_folders.subtree(dir, deleteFolders, doomed); FAILED(hr)) {
        return hr;
    }
    // Unless messages may be deleted, any message in any doomed folder stops the delete before
    // anything is removed; a folder that cannot be listed stops it too.
    if (!deleteMessages) {
        for (const std::string& d : doomed) {
            std::vector<MessageFile> files;
            if (HRESULT hr = listMessages(d, files); FAILED(hr)) {
                return hr;
            }
            if (!files.empty()) {
                return MAPI_E_HAS_MESSAGES;
            }
        }
    }
    // Reader state is dropped for each folder as it is removed; on failure the whole tree is
    // forgotten, since some folders may already be gone.
    if (HRESULT hr = m_folders.remove(doomed, [this](const std::string& d) { m_reader.forgetFolder(d); }); FAILED(hr)) {
        forgetFolderTree(dir);
        return hr;
    }
    // Only after a full success are the removed folders dropped from the index, followed by a
    // rescan.
    m_index.forgetFolders(doomed);
    std::vector<FolderInfo> all;
    (void)listFolders(all);  // refreshes the index; the folders are gone either way
    return S_OK;
}

HRESULT MaildirStore::listMessages(const std::string& dir, std::vector<MessageFile>& out) {
    return m_locator.list(dir, out);
}

HRESULT MaildirStore::locateMessage(const std::string& unique, MessageFile& out, FileKey* key) {
    return m_locator.locate(unique, out, key);
}

std::string MaildirStore::pathOf(const MessageFile& file) const {
    return messagePath(m_root, file);
}

std::string MaildirStore::newUniqueName() {
    return m_writer.newUniqueName();
}

HRESULT MaildirStore::writeMessage(const std::string& dir, const std::string& unique, const std::string& flags,
                                   const std::string& bytes, const MessageFile* replacing, MessageFile& out) {
    return m_writer.write(dir, unique, flags, bytes, replacing, out);
}

HRESULT MaildirStore::commitWrites() {
    return m_pending.commit();
}

HRESULT MaildirStore::setFlags(const MessageFile& file, const std::string& flags, MessageFile& out) {
    return m_writer.setFlags(file, flags, out);
}

HRESULT MaildirStore::readBytes(const MessageFile& file, std::string& bytes) {
    if (platform::Status read = m_fs.readFile(pathOf(file), bytes); !read.ok()) {
        // A vanished file maps straight to MAPI_E_NOT_FOUND; other failures go through m_errors.
        return read.notFound() ? MAPI_E_NOT_FOUND : m_errors.fail(read);
    }
    return S_OK;
}

HRESULT MaildirStore::moveMessage(const MessageFile& given, MaildirStore& dest, const std::string& destDir,
                                  MessageFile& out) {
    if (HRESULT hr = m_pending.settle(); FAILED(hr)) {
        return hr;
    }
    // The given file is mapped to the name the index has now, since a settled write may have been
    // renamed from tmp/ into cur/.
    const MessageFile file = m_index.current(given);  // it may have waited under another name
    // Within one store the move is done by the writer; between stores the bytes are copied under
    // the same unique name, then the local file is deleted, and if that delete fails the message
    // remains in both stores.
    if (&dest == this) {
        return m_writer.moveWithin(file, destDir, out);
    }
    std::string bytes;
    if (HRESULT hr = readBytes(file, bytes); FAILED(hr)) {
        return hr;
    }
    if (HRESULT hr = dest.writeMessage(destDir, file.unique, file.flags, bytes, nullptr, out); FAILED(hr)) {
        return hr;
    }
    return deleteMessage(file);
}

HRESULT MaildirStore::copyMessage(const MessageFile& given, MaildirStore& dest, const std::string& destDir,
                                  MessageFile& out) {
    if (HRESULT hr = m_pending.settle(); FAILED(hr)) {
        return hr;
    }
    const MessageFile file = m_index.current(given);  // it may have waited under another name
    std::string bytes;
    if (HRESULT hr = readBytes(file, bytes); FAILED(hr)) {
        return hr;
    }
    // A copy takes a fresh unique name from the destination store, so it never shares an identity
    // with its source.
    return dest.writeMessage(destDir, dest.newUniqueName(), file.flags, bytes, nullptr, out);
}

HRESULT MaildirStore::deleteMessage(const MessageFile& file) {
    return m_writer.remove(file);
}

HRESULT MaildirStore::readEnvelope(const MessageFile& file, Envelope& envelope, FileKey& key, bool keyIsFresh) {
    return m_reader.readEnvelope(file, envelope, key, keyIsFresh);
}

HRESULT MaildirStore::readContent(const MessageFile& file, Envelope& envelope, MessageContent& content, FileKey& key) {
    return m_reader.readContent(file, envelope, content, key);
}

// Only the reader keeps metadata caches, so flushing it flushes them all.
void MaildirStore::flushCaches() {
    m_reader.flushCaches();
}

}  // namespace mapi::detail
