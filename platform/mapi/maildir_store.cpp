#include "platform/mapi/maildir_store.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <random>
#include <set>

#include "platform/mapi/folder_name_codec.h"
#include "platform/mapi/maildir_fs.h"
#include "platform/win/atomic_file.h"
#include "platform/win/debug_out.h"

namespace mapi::detail {
namespace fs = std::filesystem;
namespace {

constexpr size_t kTagBytes = 8;
constexpr size_t kFolderIdBytes = 16;
constexpr size_t kMaxDirName = 255;

std::string sortedFlags(std::string flags) {
    std::sort(flags.begin(), flags.end());
    flags.erase(std::unique(flags.begin(), flags.end()), flags.end());
    return flags;
}

std::string hostPart() {
    char host[256] = {};
    if (::gethostname(host, sizeof host - 1) != 0) {
        return "localhost";
    }
    std::string out;
    for (const char* p = host; *p; ++p) {
        const char c = *p;
        const bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-';
        out += keep ? c : '_';
    }
    return out.empty() ? std::string("localhost") : out;
}

}  // namespace

MaildirStore::MaildirStore(platform::FileSystem& fs, fs::path root, std::string displayName)
    : m_fs(fs), m_root(std::move(root)), m_displayName(std::move(displayName)) {}

MaildirStore::~MaildirStore() {
    discardPending();  // never committed: nobody was told these are stored
    flushCaches();
}

platform::FolderHandle* MaildirStore::subdirHandle(const MessageFile& file) {
    std::string key = file.dir;
    key += '/';
    key += file.subdir;
    const auto it = m_subdirs.find(key);
    if (it != m_subdirs.end()) {
        return it->second.get();
    }
    // Listing goes folder by folder: a small set of open folders serves it, and a store with
    // thousands of folders never runs the process out of descriptors.
    constexpr size_t kMaxOpenSubdirs = 64;
    if (m_subdirs.size() >= kMaxOpenSubdirs) {
        m_subdirs.clear();
    }
    const fs::path dir = (file.dir.empty() ? m_root : m_root / file.dir) / file.subdir;
    std::unique_ptr<platform::FolderHandle> handle;
    if (!m_fs.openFolder(dir, handle).ok()) {
        return nullptr;  // the caller looks at the whole path instead, and reports its failure
    }
    return m_subdirs.emplace(std::move(key), std::move(handle)).first->second.get();
}

void MaildirStore::closeSubdirs(const std::string& dir) {
    for (auto it = m_subdirs.begin(); it != m_subdirs.end();) {
        const std::string_view folder = std::string_view(it->first).substr(0, it->first.rfind('/'));
        if (folder == dir || (folder.size() > dir.size() && folder.substr(0, dir.size() + 1) == dir + ".")) {
            it = m_subdirs.erase(it);
        } else {
            ++it;
        }
    }
}

bool MaildirStore::isFolder(const fs::path& path) {
    platform::FileInfo info;
    return m_fs.stat(path, info).ok() && info.type == platform::FileType::kDirectory;
}

HRESULT MaildirStore::Open(platform::FileSystem& fs, const fs::path& root, std::string displayName,
                           std::shared_ptr<MaildirStore>& out) {
    std::shared_ptr<MaildirStore> store(new MaildirStore(fs, root, std::move(displayName)));
    platform::Status made = fs.makeFolders(root);
    if (made.ok()) {
        made = makeMaildir(fs, root, false);
    }
    if (!made.ok()) {
        return store->failWith(made);
    }
    std::unordered_set<std::string> seen;
    std::string inboxId;
    if (HRESULT hr = store->readOrCreateFolderId(root, seen, inboxId); FAILED(hr)) {
        return hr;
    }
    store->m_tag = inboxId.substr(0, kTagBytes);
    out = std::move(store);
    return S_OK;
}

HRESULT MaildirStore::readOrCreateFolderId(const fs::path& folder, std::unordered_set<std::string>& seen,
                                           std::string& id) {
    const fs::path file = folder / kFolderIdFile;
    std::string text;
    id.clear();
    if (platform::Status read = m_fs.readFile(file, text); read.ok()) {
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) {
            text.pop_back();
        }
        if (!fromHex(text, id) || id.size() != kFolderIdBytes) {
            id.clear();
        }
    } else if (!read.notFound()) {
        return failWith(read);
    }
    // A directory copied by another program carries its original's id: the later one (by
    // directory name) gets a fresh id, so an id never names two folders.
    if (id.empty() || seen.count(id)) {
        id = randomBytes(kFolderIdBytes);
        if (platform::Status written = m_fs.writeFileAtomically(file, toHex(id) + "\n"); !written.ok()) {
            const int err = written.sysError();
            if (err != EROFS && err != EACCES && err != EPERM) {
                // Any other failure may pass: an id taken now and another one written next time
                // would make this folder a new one (its old self deleted on the phone).
                return failWith(written);
            }
            // Read-only Maildir: an id derived from the directory name still names it uniquely,
            // though it does not survive a rename.
            const std::string name = folder.filename().string();
            uint64_t h1 = 0xcbf29ce484222325ULL, h2 = 0x84222325cbf29ce4ULL;
            for (unsigned char c : name) {
                h1 = (h1 ^ c) * 0x100000001b3ULL;
                h2 = (h2 ^ c) * 0x100000001b3ULL + 1;
            }
            id.clear();
            for (int i = 0; i < 8; ++i)
                id += static_cast<char>((h1 >> (8 * i)) & 0xFF);
            for (int i = 0; i < 8; ++i)
                id += static_cast<char>((h2 >> (8 * i)) & 0xFF);
        }
    }
    seen.insert(id);
    return S_OK;
}

std::string MaildirStore::entryId(EntryKind kind, const std::string& payload) const {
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
    if (entryId.compare(3, kTagBytes, m_tag) != 0) {
        return MAPI_E_UNKNOWN_ENTRYID;
    }
    kind = static_cast<EntryKind>(k);
    payload = entryId.substr(3 + kTagBytes);
    if ((kind == EntryKind::kFolder && payload.size() != kFolderIdBytes) ||
        (kind == EntryKind::kMessage && payload.empty())) {
        return MAPI_E_INVALID_ENTRYID;
    }
    return S_OK;
}

HRESULT MaildirStore::failWith(const platform::Status& status) {
    m_lastError = status.reason();
    platform::DebugOutF("mapi: %s\n", m_lastError.c_str());
    return statusResult(status);
}

HRESULT MaildirStore::listFolders(std::vector<FolderInfo>& out) {
    out.clear();
    std::vector<std::string> names;
    if (platform::Status listed = m_fs.listFolder(m_root, names); !listed.ok()) {
        return failWith(listed);
    }
    std::vector<std::string> dirs;
    for (std::string& name : names) {
        if (!isFolderDirName(name)) {
            continue;
        }
        // A folder is a directory with cur/. One whose cur/ cannot be looked at, or is no
        // folder (a broken disk, another program's mistake), fails the listing: leaving it out
        // would read as a folder deleted with everything in it.
        platform::FileInfo info;
        const fs::path cur = m_root / name / "cur";
        const platform::Status curFound = m_fs.stat(cur, info);
        if (curFound.ok() && info.type == platform::FileType::kDirectory) {
            dirs.push_back(std::move(name));
            continue;
        }
        if (m_fs.stat(m_root / name, info).ok() && info.type != platform::FileType::kDirectory) {
            continue;  // a plain file whose name starts with "." (another program's)
        }
        if (curFound.notFound()) {
            continue;  // a directory without cur/ is not a folder
        }
        return failWith(curFound.ok() ? platform::Status::Error("cannot list " + cur.string() + ": it is not a folder",
                                                                ENOTDIR)
                                      : curFound);
    }
    std::sort(dirs.begin(), dirs.end());
    // A folder whose parent directory is missing (made by another client) gets the parent
    // created, so it shows up in the hierarchy instead of vanishing.
    std::unordered_set<std::string> present(dirs.begin(), dirs.end());
    std::vector<std::string> missing;
    for (const std::string& d : dirs) {
        for (std::string p = parentDir(d); !p.empty(); p = parentDir(p)) {
            if (present.count(p)) {
                continue;
            }
            // Without its parent the folder would be out of reach of the hierarchy: as good as
            // deleted. A parent that cannot be made fails the listing instead.
            if (platform::Status made = makeMaildir(m_fs, m_root / p, true); !made.ok()) {
                return failWith(made);
            }
            present.insert(p);
            missing.push_back(p);
        }
    }
    if (!missing.empty()) {
        dirs.insert(dirs.end(), missing.begin(), missing.end());
        std::sort(dirs.begin(), dirs.end());
    }

    out.reserve(dirs.size() + 1);
    std::unordered_set<std::string> seen;
    m_folderDirs.clear();
    FolderInfo inbox{"", {}, kInboxName};
    if (HRESULT hr = folderIdOf("", seen, inbox.id); FAILED(hr)) {
        out.clear();
        return hr;
    }
    m_folderDirs[inbox.id] = "";
    out.push_back(std::move(inbox));
    for (const std::string& d : dirs) {
        FolderInfo f;
        f.dir = d;
        if (HRESULT hr = folderIdOf(d, seen, f.id); FAILED(hr)) {
            out.clear();
            return hr;
        }
        f.displayName = DecodeFolderName(d.substr(d.rfind('.') + 1));
        m_folderDirs[f.id] = d;
        out.push_back(std::move(f));
    }
    return S_OK;
}

HRESULT MaildirStore::folderIdOf(const std::string& dir, std::unordered_set<std::string>& seen, std::string& id) {
    const fs::path folder = dir.empty() ? m_root : m_root / dir;
    const fs::path idFile = folder / kFolderIdFile;
    // The id file's identity; false when there is no regular file (or it cannot be looked at:
    // then it is read, and that says why).
    auto identity = [this, &idFile](uint64_t& inode, int64_t& mtimeNs) {
        platform::FileInfo info;
        if (!m_fs.stat(idFile, info, platform::FollowLinks::kNo).ok() || info.type != platform::FileType::kRegular) {
            return false;
        }
        inode = info.inode;
        mtimeNs = info.mtimeNs;
        return true;
    };
    RememberedId& remembered = m_folderIds[dir];
    uint64_t inode = 0;
    int64_t mtimeNs = 0;
    if (identity(inode, mtimeNs) && remembered.inode == inode && remembered.mtimeNs == mtimeNs &&
        !remembered.id.empty() && seen.insert(remembered.id).second) {
        id = remembered.id;
        return S_OK;
    }
    if (HRESULT hr = readOrCreateFolderId(folder, seen, remembered.id); FAILED(hr)) {
        m_folderIds.erase(dir);
        return hr;
    }
    // Taken again: reading may have written a fresh id file. Without one (a read-only Maildir)
    // the derived id is read again next time.
    if (!identity(remembered.inode, remembered.mtimeNs)) {
        remembered.inode = 0;
    }
    id = remembered.id;
    return S_OK;
}

HRESULT MaildirStore::folderById(const std::string& id, FolderInfo& out) {
    for (int attempt = 0; attempt < 2; ++attempt) {
        const auto it = m_folderDirs.find(id);
        if (it != m_folderDirs.end()) {
            // The index may be stale (renamed by another client): trust it only when the
            // directory still holds this id.
            const fs::path dir = it->second.empty() ? m_root : m_root / it->second;
            std::string text, onDisk;
            const platform::Status read = m_fs.readFile(dir / kFolderIdFile, text);
            if (read.ok()) {
                while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' '))
                    text.pop_back();
            } else if (!read.notFound()) {
                return failWith(read);  // the folder may well be there
            }
            const bool derived = read.notFound();
            if ((fromHex(text, onDisk) && onDisk == id) || (derived && isFolder(dir / "cur"))) {
                out.dir = it->second;
                out.id = id;
                out.displayName = it->second.empty() ? std::string(kInboxName)
                                                     : DecodeFolderName(it->second.substr(it->second.rfind('.') + 1));
                return S_OK;
            }
        }
        std::vector<FolderInfo> all;
        if (HRESULT hr = listFolders(all); FAILED(hr)) {
            return hr;
        }
    }
    return MAPI_E_NOT_FOUND;
}

std::string MaildirStore::folderIdOfDir(const std::string& dir) {
    for (int attempt = 0; attempt < 2; ++attempt) {
        for (const auto& [id, d] : m_folderDirs) {
            if (d == dir) {
                return id;
            }
        }
        std::vector<FolderInfo> all;
        if (FAILED(listFolders(all))) {
            break;  // the reason is in lastError(); no folder found
        }
    }
    return {};
}

std::string MaildirStore::parentDir(const std::string& dir) {
    const size_t dot = dir.rfind('.');
    return (dot == std::string::npos || dot == 0) ? std::string() : dir.substr(0, dot);
}

HRESULT MaildirStore::children(const std::string& dir, std::vector<FolderInfo>& out) {
    out.clear();
    std::vector<FolderInfo> all;
    if (HRESULT hr = listFolders(all); FAILED(hr)) {
        return hr;
    }
    for (FolderInfo& f : all) {
        if (!f.dir.empty() && parentDir(f.dir) == dir) {
            out.push_back(std::move(f));
        }
    }
    return S_OK;
}

HRESULT MaildirStore::createFolder(const std::string& parent, const std::string& name, bool openIfExists,
                                   FolderInfo& out) {
    const std::optional<std::string> encoded = EncodeFolderName(name);
    if (!encoded) {
        return MAPI_E_INVALID_PARAMETER;
    }
    const std::string dir = parent + "." + *encoded;
    if (dir.size() > kMaxDirName) {
        return MAPI_E_STRING_TOO_LONG;
    }
    if (isFolder(m_root / dir)) {
        if (!openIfExists) {
            return MAPI_E_COLLISION;
        }
        std::vector<FolderInfo> all;
        if (HRESULT hr = listFolders(all); FAILED(hr)) {
            return hr;
        }
        for (const auto& [id, d] : m_folderDirs) {
            if (d == dir) {
                return folderById(id, out);
            }
        }
        return MAPI_E_NOT_FOUND;
    }
    // Built complete under tmp/ and renamed into place, so no other client ever sees a folder
    // without its cur/ new/ tmp/.
    const fs::path staging = m_root / "tmp" / (".zelwork-folder-" + toHex(randomBytes(8)));
    const std::string id = randomBytes(kFolderIdBytes);
    platform::Status made = makeMaildir(m_fs, staging, true);
    if (made.ok()) {
        made = m_fs.writeFileAtomically(staging / kFolderIdFile, toHex(id) + "\n");
    }
    if (made.ok()) {
        made = m_fs.rename(staging, m_root / dir, platform::RenameMode::kNoReplace);
    }
    if (!made.ok()) {
        (void)m_fs.removeTree(staging);  // ignored: only our own staging directory, never read
        return made.sysError() == EEXIST ? MAPI_E_COLLISION : failWith(made);
    }
    (void)m_fs.syncFolder(m_root);  // best effort: the folder is in place; only a power loss could undo it
    m_folderDirs[id] = dir;
    out = FolderInfo{dir, id, name};
    return S_OK;
}

HRESULT MaildirStore::moveFolder(const std::string& dir, const std::string& newParent, const std::string& newName,
                                 FolderInfo& out) {
    if (HRESULT hr = settlePending(); FAILED(hr)) {
        return hr;
    }
    if (dir.empty()) {
        return MAPI_E_NO_ACCESS;  // the Inbox is the Maildir itself
    }
    const std::optional<std::string> encoded = EncodeFolderName(newName);
    if (!encoded) {
        return MAPI_E_INVALID_PARAMETER;
    }
    if (newParent == dir || newParent.rfind(dir + ".", 0) == 0) {
        return MAPI_E_FOLDER_CYCLE;
    }
    const std::string target = newParent + "." + *encoded;
    std::vector<std::pair<std::string, std::string>> renames;  // old → new, the folder first
    renames.emplace_back(dir, target);
    std::vector<FolderInfo> all;
    if (HRESULT hr = listFolders(all); FAILED(hr)) {
        return hr;
    }
    if (target != dir) {
        for (const FolderInfo& f : all) {
            if (f.dir.rfind(dir + ".", 0) == 0) {
                renames.emplace_back(f.dir, target + f.dir.substr(dir.size()));
            }
        }
        for (const auto& [from, to] : renames) {
            if (to.size() > kMaxDirName) {
                return MAPI_E_STRING_TOO_LONG;
            }
            platform::FileInfo info;
            if (platform::Status found = m_fs.stat(m_root / to, info, platform::FollowLinks::kNo); found.ok()) {
                return MAPI_E_COLLISION;
            } else if (!found.notFound()) {
                return failWith(found);
            }
        }
        // Caches travel with their directories (the files inside keep their identity).
        flushCaches();
        for (const auto& [from, to] : renames) {
            if (platform::Status moved = m_fs.rename(m_root / from, m_root / to, platform::RenameMode::kNoReplace);
                !moved.ok()) {
                // Nothing is lost: what was renamed so far keeps its contents under its new
                // name, the rest under the old one, and the next scan shows both.
                forgetFolderTree(dir);
                return failWith(moved);
            }
        }
        (void)m_fs.syncFolder(m_root);  // best effort: the folders are in place
        forgetFolderTree(dir);
    }
    if (HRESULT hr = listFolders(all); FAILED(hr)) {
        return hr;
    }
    for (const auto& [id, d] : m_folderDirs) {
        if (d == target) {
            out = FolderInfo{target, id, DecodeFolderName(*encoded)};
            return S_OK;
        }
    }
    return MAPI_E_NOT_FOUND;
}

void MaildirStore::forgetFolderTree(const std::string& dir) {
    // Messages of the moved folders are found again through the next listing.
    for (auto it = m_messageIndex.begin(); it != m_messageIndex.end();) {
        it = (it->second.dir == dir || it->second.dir.rfind(dir + ".", 0) == 0) ? m_messageIndex.erase(it) : ++it;
    }
    std::vector<std::string> stale;
    for (const auto& [d, cache] : m_caches) {
        if (d == dir || d.rfind(dir + ".", 0) == 0)
            stale.push_back(d);
    }
    for (const std::string& d : stale) {
        m_caches.erase(d);  // saved before the move; reloaded from the new place
        m_listed.erase(d);
    }
    for (auto it = m_folderIds.begin(); it != m_folderIds.end();) {
        it = (it->first == dir || it->first.rfind(dir + ".", 0) == 0) ? m_folderIds.erase(it) : ++it;
    }
    closeSubdirs(dir);
}

HRESULT MaildirStore::deleteFolder(const std::string& dir, bool deleteMessages, bool deleteFolders) {
    if (HRESULT hr = settlePending(); FAILED(hr)) {
        return hr;
    }
    if (dir.empty()) {
        return MAPI_E_NO_ACCESS;
    }
    if (!isFolder(m_root / dir)) {
        return MAPI_E_NOT_FOUND;
    }
    std::vector<std::string> doomed{dir};
    std::vector<FolderInfo> all;
    if (HRESULT hr = listFolders(all); FAILED(hr)) {
        return hr;
    }
    for (const FolderInfo& f : all) {
        if (f.dir.rfind(dir + ".", 0) == 0) {
            doomed.push_back(f.dir);
        }
    }
    if (doomed.size() > 1 && !deleteFolders) {
        return MAPI_E_HAS_FOLDERS;
    }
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
    // Each directory leaves the Maildir with one rename (clients never see it half-deleted),
    // then is removed from the staging place. The deepest go first: a failure part-way leaves
    // the folder with fewer sub-folders, never a sub-folder whose parent is gone.
    std::sort(doomed.begin(), doomed.end());
    for (auto d = doomed.rbegin(); d != doomed.rend(); ++d) {
        const fs::path staging = m_root / "tmp" / (".zelwork-deleted-" + toHex(randomBytes(8)));
        if (platform::Status moved = m_fs.rename(m_root / *d, staging, platform::RenameMode::kNoReplace); !moved.ok()) {
            forgetFolderTree(dir);
            return failWith(moved);
        }
        (void)m_fs.removeTree(staging);  // ignored: already out of the Maildir (tmp/ is never read)
        m_caches.erase(*d);
        m_listed.erase(*d);
        m_folderIds.erase(*d);
        closeSubdirs(*d);
    }
    (void)m_fs.syncFolder(m_root);  // best effort: the folders are out of the Maildir already
    for (auto it = m_messageIndex.begin(); it != m_messageIndex.end();) {
        it = std::find(doomed.begin(), doomed.end(), it->second.dir) != doomed.end() ? m_messageIndex.erase(it) : ++it;
    }
    (void)listFolders(all);  // refreshes the index; the folders are gone either way
    return S_OK;
}

HRESULT MaildirStore::listMessages(const std::string& dir, std::vector<MessageFile>& out) {
    out.clear();
    const fs::path base = dir.empty() ? m_root : m_root / dir;
    // Both subfolders are read before anything is recorded: a failed listing changes nothing.
    std::vector<std::string> fresh;
    std::vector<std::string> names;
    for (const char* sub : {"new", "cur"}) {
        if (platform::Status read = m_fs.listFolder(base / sub, sub[0] == 'n' ? fresh : names); !read.ok()) {
            return failWith(read);
        }
    }
    std::unordered_set<std::string>& listed = m_listed[dir];
    listed.clear();
    for (const char* sub : {"new", "cur"}) {
        std::vector<std::string>& found = sub[0] == 'n' ? fresh : names;
        std::sort(found.begin(), found.end());
        for (std::string& name : found) {
            if (name.empty() || name[0] == '.') {
                continue;  // Maildir: names starting with "." are not messages
            }
            MessageFile f;
            f.dir = dir;
            f.subdir = sub;
            const size_t colon = name.find(':');
            f.unique = name.substr(0, colon);
            if (colon != std::string::npos && name.compare(colon, 3, ":2,") == 0) {
                f.flags = name.substr(colon + 3);
            }
            f.fileName = std::move(name);
            const auto waiting = m_pending.find(f.unique);
            if (waiting != m_pending.end() && waiting->second.dir == dir) {
                continue;  // its new content waits in tmp/: listed below
            }
            listed.insert(f.fileName);
            m_messageIndex[f.unique] = f;
            out.push_back(std::move(f));
        }
    }
    // Messages waiting for the next commit are this store's already.
    for (const auto& [unique, write] : m_pending) {
        if (write.dir != dir) {
            continue;
        }
        MessageFile f{dir, "tmp", write.tempName, unique, write.flags};
        listed.insert(f.fileName);
        m_messageIndex[unique] = f;
        out.push_back(std::move(f));
    }
    return S_OK;
}

std::string MaildirStore::pathOf(const MessageFile& file) const {
    // Plain concatenation: listing asks for every message's path, and composing a
    // std::filesystem::path re-splits it into components at every "/" step.
    std::string path = m_root.native();
    if (!file.dir.empty()) {
        path += '/';
        path += file.dir;
    }
    path += '/';
    path += file.subdir;
    path += '/';
    path += file.fileName;
    return path;
}

HRESULT MaildirStore::locateMessage(const std::string& unique, MessageFile& out, FileKey* key) {
    // S_OK when the indexed file is there; MAPI_E_NOT_FOUND when it is not; any other failure
    // (a folder that cannot be searched) is the answer itself: the message may well exist.
    auto verified = [&]() -> HRESULT {
        const auto it = m_messageIndex.find(unique);
        if (it == m_messageIndex.end()) {
            return MAPI_E_NOT_FOUND;
        }
        FileKey found;
        if (HRESULT hr = statKey(it->second, found); FAILED(hr)) {
            return hr;
        }
        out = it->second;
        if (key != nullptr) {
            *key = found;
        }
        return S_OK;
    };
    if (HRESULT hr = verified(); hr != MAPI_E_NOT_FOUND) {
        return hr;
    }
    // Stale (flags changed or moved by another client): look again in the folder it was in,
    // then everywhere. Names come only from directory listings, never from the identifier.
    std::vector<MessageFile> files;
    if (const auto it = m_messageIndex.find(unique); it != m_messageIndex.end()) {
        const std::string dir = it->second.dir;
        m_messageIndex.erase(it);
        if (HRESULT hr = listMessages(dir, files); FAILED(hr) && hr != MAPI_E_NOT_FOUND) {
            return hr;
        }
        if (HRESULT hr = verified(); hr != MAPI_E_NOT_FOUND) {
            return hr;
        }
    }
    std::vector<FolderInfo> all;
    if (HRESULT hr = listFolders(all); FAILED(hr)) {
        return hr;
    }
    for (const FolderInfo& f : all) {
        if (HRESULT hr = listMessages(f.dir, files); FAILED(hr) && hr != MAPI_E_NOT_FOUND) {
            return hr;  // a folder gone meanwhile holds nothing; any other failure is an answer
        }
    }
    return verified();
}

std::string MaildirStore::newUniqueName() {
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    const auto us = std::chrono::duration_cast<std::chrono::microseconds>(now).count();
    char buf[128];
    std::snprintf(buf, sizeof buf, "%lld.M%06lldP%dQ%lluR%s.", static_cast<long long>(us / 1000000),
                  static_cast<long long>(us % 1000000), static_cast<int>(::getpid()),
                  static_cast<unsigned long long>(++m_counter), toHex(randomBytes(6)).c_str());
    static const std::string host = hostPart();
    return buf + host;
}

HRESULT MaildirStore::writeMessage(const std::string& dir, const std::string& unique, const std::string& flags,
                                   const std::string& bytes, const MessageFile* replacing, MessageFile& out) {
    if (m_grouping) {
        return writePending(dir, unique, flags, bytes, replacing, out);
    }
    if (HRESULT hr = settlePending(); FAILED(hr)) {
        return hr;
    }
    const fs::path base = dir.empty() ? m_root : m_root / dir;
    MessageFile f;
    f.dir = dir;
    f.subdir = "cur";
    f.unique = unique;
    f.flags = sortedFlags(flags);
    f.fileName = unique + ":2," + f.flags;
    // Maildir delivery: the whole file in tmp/, flushed, then renamed into cur/ (flushed too).
    // A stray file left in tmp/ by a crash is what Maildir readers expect and skip.
    platform::AtomicWriteOptions options;
    options.tempPath = base / "tmp" / unique;
    if (platform::Status written = m_fs.writeFileAtomically(pathOf(f), bytes, options); !written.ok()) {
        return failWith(written);
    }
    if (replacing) {
        const std::string old = pathOf(*replacing);
        if (old != pathOf(f)) {
            // The new file is in place: a failure here leaves the old one beside it under the
            // same unique name, i.e. the same entry identifier: still one message to the phone.
            if (platform::Status removed = m_fs.remove(old); !removed.ok() && !removed.notFound()) {
                platform::DebugOutF("mapi: cannot remove replaced message: %s\n", removed.reason().c_str());
            }
            (void)m_fs.syncFolder(fs::path(old).parent_path());  // best effort, as for every rename here
        }
    }
    m_messageIndex[unique] = f;
    m_listed[dir].insert(f.fileName);
    out = std::move(f);
    return S_OK;
}

MessageFile MaildirStore::current(const MessageFile& file) const {
    if (file.subdir != "tmp") {
        return file;
    }
    const auto it = m_messageIndex.find(file.unique);
    return it != m_messageIndex.end() && it->second.dir == file.dir ? it->second : file;
}

HRESULT MaildirStore::writePending(const std::string& dir, const std::string& unique, const std::string& flags,
                                   const std::string& bytes, const MessageFile* replacing, MessageFile& out) {
    // A file descriptor stays open per waiting message: a long batch commits on its way.
    constexpr size_t kMaxWaiting = 256;
    if (m_pending.size() >= kMaxWaiting && m_pending.count(unique) == 0) {
        if (HRESULT hr = flushWaiting(); FAILED(hr)) {
            return hr;
        }
    }
    const fs::path tmp = (dir.empty() ? m_root : m_root / dir) / "tmp";
    PendingWrite write;
    write.dir = dir;
    write.flags = sortedFlags(flags);
    // Written again while waiting (the mail manager saves a new message twice): under a new
    // name, so the earlier content stays whole until the later one is.
    const auto earlier = m_pending.find(unique);
    std::string name = unique;
    if (earlier != m_pending.end()) {
        name += "." + toHex(randomBytes(4));
    }
    platform::Status created = m_fs.createFile(tmp / name, platform::CreateMode::kNew, 0600, write.file);
    if (!created.ok() && created.sysError() == EEXIST) {  // a stray of an earlier crash
        name = unique + "." + toHex(randomBytes(4));
        created = m_fs.createFile(tmp / name, platform::CreateMode::kNew, 0600, write.file);
    }
    if (created.ok()) {
        created = write.file->append(bytes);
    }
    if (!created.ok()) {
        if (write.file) {
            write.file.reset();
            (void)m_fs.remove(tmp / name);  // ignored: a stray in tmp/ is never read
        }
        return failWith(created);
    }
    write.tempName = name;
    if (earlier != m_pending.end()) {
        write.replaces = std::move(earlier->second.replaces);
        const fs::path old =
            (earlier->second.dir.empty() ? m_root : m_root / earlier->second.dir) / "tmp" / earlier->second.tempName;
        m_listed[earlier->second.dir].erase(earlier->second.tempName);
        earlier->second.file.reset();
        (void)m_fs.remove(old);  // ignored: a stray in tmp/ is never read
        m_pending.erase(earlier);
    } else if (replacing != nullptr) {
        write.replaces = current(*replacing);
    }
    MessageFile f;
    f.dir = dir;
    f.subdir = "tmp";
    f.unique = unique;
    f.flags = write.flags;
    f.fileName = name;
    m_pending.emplace(unique, std::move(write));
    m_messageIndex[unique] = f;
    m_listed[dir].insert(f.fileName);
    out = std::move(f);
    return S_OK;
}

HRESULT MaildirStore::commitWrites() {
    HRESULT hr = flushWaiting();
    if (SUCCEEDED(hr) && FAILED(m_lostWrites)) {
        hr = m_lostWrites;  // an earlier flush dropped writes whose Statuses may be built already
    }
    m_lostWrites = S_OK;
    return hr;
}

HRESULT MaildirStore::flushWaiting() {
    HRESULT result = flushAll();
    if (FAILED(result)) {
        m_lostWrites = result;
    }
    return result;
}

HRESULT MaildirStore::flushAll() {
    if (m_pending.empty()) {
        return S_OK;
    }
    // 1. Every content on the disk: the disk is started on all of them first, then the flushes
    //    wait together, so the journal commits them as one.
    std::vector<platform::WritableFile*> files;
    files.reserve(m_pending.size());
    for (auto& [unique, write] : m_pending) {
        write.file->startFlush();
        files.push_back(write.file.get());
    }
    if (const platform::Status flushed = m_fs.syncFiles(files); !flushed.ok()) {
        const HRESULT hr = failWith(flushed);
        discardPending();
        return hr;
    }
    for (auto& [unique, write] : m_pending) {
        if (const platform::Status flushed = write.file->close(); !flushed.ok()) {
            const HRESULT hr = failWith(flushed);
            discardPending();
            return hr;
        }
    }
    // 2. Each into cur/ under its Maildir name, the file it replaces removed.
    std::map<std::string, PendingWrite> waiting;
    waiting.swap(m_pending);
    std::set<std::string> folders;
    HRESULT result = S_OK;
    for (auto& [unique, write] : waiting) {
        const fs::path base = write.dir.empty() ? m_root : m_root / write.dir;
        MessageFile f;
        f.dir = write.dir;
        f.subdir = "cur";
        f.unique = unique;
        f.flags = write.flags;
        f.fileName = unique + ":2," + f.flags;
        if (FAILED(result)) {
            (void)m_fs.remove(base / "tmp" / write.tempName);  // ignored: a stray in tmp/ is never read
            forget(MessageFile{write.dir, "tmp", write.tempName, unique, write.flags});
            if (write.replaces) {
                m_messageIndex[unique] = *write.replaces;
            }
            m_listed[write.dir].erase(write.tempName);
            continue;
        }
        if (platform::Status moved = m_fs.rename(base / "tmp" / write.tempName, pathOf(f)); !moved.ok()) {
            result = failWith(moved);
            (void)m_fs.remove(base / "tmp" / write.tempName);
            forget(MessageFile{write.dir, "tmp", write.tempName, unique, write.flags});
            if (write.replaces) {
                m_messageIndex[unique] = *write.replaces;
            }
            m_listed[write.dir].erase(write.tempName);
            continue;
        }
        if (write.replaces && pathOf(*write.replaces) != pathOf(f)) {
            // The new file is in place: a failure here leaves the old one beside it under the
            // same unique name, i.e. the same entry identifier: still one message to the phone.
            if (platform::Status removed = m_fs.remove(pathOf(*write.replaces)); !removed.ok() && !removed.notFound()) {
                platform::DebugOutF("mapi: cannot remove replaced message: %s\n", removed.reason().c_str());
            }
            m_listed[write.replaces->dir].erase(write.replaces->fileName);
            folders.insert(write.replaces->dir + "/" + write.replaces->subdir);
        }
        m_messageIndex[unique] = f;
        m_listed[write.dir].erase(write.tempName);
        m_listed[write.dir].insert(f.fileName);
        // The rename changed only the file's ctime: its cached envelope follows it.
        FileKey key;
        if (statKey(f, key) == S_OK) {
            cacheFor(write.dir).rename(write.tempName, f.fileName, key);
        }
        folders.insert(write.dir + "/cur");
    }
    // 3. The names on the disk: one flush per folder. The Statuses wait for it, so it counts.
    for (const std::string& folder : folders) {
        const std::string dir = folder.substr(0, folder.rfind('/'));
        const std::string sub = folder.substr(folder.rfind('/') + 1);
        if (platform::Status synced = m_fs.syncFolder((dir.empty() ? m_root : m_root / dir) / sub);
            !synced.ok() && SUCCEEDED(result)) {
            result = failWith(synced);
        }
    }
    return result;
}

void MaildirStore::discardPending() {
    for (auto& [unique, write] : m_pending) {
        write.file.reset();
        (void)m_fs.remove((write.dir.empty() ? m_root : m_root / write.dir) / "tmp" / write.tempName);  // ignored
        const auto it = m_messageIndex.find(unique);
        if (it != m_messageIndex.end() && it->second.subdir == "tmp") {
            if (write.replaces) {
                it->second = *write.replaces;
            } else {
                m_messageIndex.erase(it);
            }
        }
        m_listed[write.dir].erase(write.tempName);
    }
    m_pending.clear();
}

HRESULT MaildirStore::settlePending() {
    return m_pending.empty() ? S_OK : flushWaiting();
}

HRESULT MaildirStore::setFlags(const MessageFile& given, const std::string& flags, MessageFile& out) {
    if (HRESULT hr = settlePending(); FAILED(hr)) {
        return hr;
    }
    const MessageFile file = current(given);  // it may have waited under another name
    MessageFile f = file;
    f.subdir = "cur";
    f.flags = sortedFlags(flags);
    f.fileName = f.unique + ":2," + f.flags;
    if (pathOf(f) != pathOf(file)) {
        if (platform::Status moved = m_fs.rename(pathOf(file), pathOf(f)); !moved.ok()) {
            return moved.notFound() ? MAPI_E_NOT_FOUND : failWith(moved);
        }
    }
    m_messageIndex[f.unique] = f;
    m_listed[f.dir].insert(f.fileName);
    out = std::move(f);
    return S_OK;
}

HRESULT MaildirStore::moveMessage(const MessageFile& given, MaildirStore& dest, const std::string& destDir,
                                  MessageFile& out) {
    if (HRESULT hr = settlePending(); FAILED(hr)) {
        return hr;
    }
    const MessageFile file = current(given);  // it may have waited under another name
    MessageFile f = file;
    f.dir = destDir;
    if (&dest == this) {
        if (f.dir == file.dir) {
            out = f;
            return S_OK;
        }
        // No-replace rename: a message of the same name in the target is never overwritten.
        if (platform::Status moved = m_fs.rename(pathOf(file), pathOf(f), platform::RenameMode::kNoReplace);
            !moved.ok()) {
            return moved.notFound() ? MAPI_E_NOT_FOUND : moved.sysError() == EEXIST ? MAPI_E_COLLISION : failWith(moved);
        }
        (void)m_fs.syncFolder(fs::path(pathOf(f)).parent_path());  // best effort: the move is done
        m_messageIndex[f.unique] = f;
        m_listed[f.dir].insert(f.fileName);
        out = std::move(f);
        return S_OK;
    }
    std::string bytes;
    if (platform::Status read = m_fs.readFile(pathOf(file), bytes); !read.ok()) {
        return read.notFound() ? MAPI_E_NOT_FOUND : failWith(read);
    }
    if (HRESULT hr = dest.writeMessage(destDir, file.unique, file.flags, bytes, nullptr, out); FAILED(hr)) {
        return hr;
    }
    return deleteMessage(file);
}

HRESULT MaildirStore::copyMessage(const MessageFile& given, MaildirStore& dest, const std::string& destDir,
                                  MessageFile& out) {
    if (HRESULT hr = settlePending(); FAILED(hr)) {
        return hr;
    }
    const MessageFile file = current(given);  // it may have waited under another name
    std::string bytes;
    if (platform::Status read = m_fs.readFile(pathOf(file), bytes); !read.ok()) {
        return read.notFound() ? MAPI_E_NOT_FOUND : failWith(read);
    }
    return dest.writeMessage(destDir, dest.newUniqueName(), file.flags, bytes, nullptr, out);
}

HRESULT MaildirStore::deleteMessage(const MessageFile& given) {
    if (HRESULT hr = settlePending(); FAILED(hr)) {
        return hr;
    }
    const MessageFile file = current(given);  // it may have waited under another name
    if (platform::Status removed = m_fs.remove(pathOf(file)); !removed.ok()) {
        return removed.notFound() ? MAPI_E_NOT_FOUND : failWith(removed);
    }
    forget(file);
    return S_OK;
}

void MaildirStore::forget(const MessageFile& file) {
    const auto it = m_messageIndex.find(file.unique);
    if (it != m_messageIndex.end() && it->second.fileName == file.fileName && it->second.dir == file.dir) {
        m_messageIndex.erase(it);
    }
}

HRESULT MaildirStore::statKey(const MessageFile& file, FileKey& key) {
    platform::FileInfo info;
    platform::FolderHandle* folder = subdirHandle(file);
    const platform::Status found = folder != nullptr ? folder->statAt(file.fileName, info)
                                                     : m_fs.stat(pathOf(file), info, platform::FollowLinks::kNo);
    if (!found.ok()) {
        return found.notFound() ? MAPI_E_NOT_FOUND : failWith(found);
    }
    if (info.type != platform::FileType::kRegular) {
        return MAPI_E_NOT_FOUND;
    }
    key.device = info.device;
    key.inode = info.inode;
    key.size = info.size;
    key.mtimeNs = info.mtimeNs;
    key.ctimeNs = info.ctimeNs;
    return S_OK;
}

MetaCache& MaildirStore::cacheFor(const std::string& dir) {
    auto it = m_caches.find(dir);
    if (it == m_caches.end()) {
        const fs::path base = dir.empty() ? m_root : m_root / dir;
        it = m_caches.emplace(dir, MetaCache::Load(m_fs, base / MetaCache::kFileName)).first;
    }
    return it->second;
}

HRESULT MaildirStore::readEnvelope(const MessageFile& file, Envelope& envelope, FileKey& key, bool keyIsFresh) {
    if (!keyIsFresh) {
        if (HRESULT hr = statKey(file, key); FAILED(hr)) {
            return hr;
        }
    }
    MetaCache& cache = cacheFor(file.dir);
    if (const Envelope* cached = cache.find(file.fileName, key)) {
        envelope = *cached;
        return S_OK;
    }
    return parseFile(file, envelope, nullptr, key);
}

HRESULT MaildirStore::readContent(const MessageFile& file, Envelope& envelope, MessageContent& content, FileKey& key) {
    return parseFile(file, envelope, &content, key);
}

HRESULT MaildirStore::parseFile(const MessageFile& file, Envelope& envelope, MessageContent* content, FileKey& key) {
    std::string bytes;
    if (HRESULT hr = statKey(file, key); FAILED(hr)) {
        return hr;
    }
    if (platform::Status s = m_fs.readFile(pathOf(file), bytes); !s.ok()) {
        return s.notFound() ? MAPI_E_NOT_FOUND : failWith(s);
    }
    FileKey after;
    if (statKey(file, after) != S_OK || !(after == key) || bytes.size() != key.size) {
        return MAPI_E_OBJECT_CHANGED;  // rewritten while we read it: the caller may open it again
    }
    ParseStoredMessage(bytes, envelope, content);
    cacheFor(file.dir).put(file.fileName, key, envelope);
    return S_OK;
}

void MaildirStore::flushCaches() {
    for (auto& [dir, cache] : m_caches) {
        const auto listed = m_listed.find(dir);
        if (listed != m_listed.end()) {
            cache.retainOnly(listed->second);
        }
        const fs::path base = dir.empty() ? m_root : m_root / dir;
        if (!isFolder(base)) {
            continue;  // folder gone
        }
        if (platform::Status s = cache.save(m_fs, base / MetaCache::kFileName); !s.ok()) {
            platform::DebugOutF("mapi: metadata cache not saved: %s\n", s.reason().c_str());
        }
    }
}

}  // namespace mapi::detail
