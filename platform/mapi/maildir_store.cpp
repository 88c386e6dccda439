#include "platform/mapi/maildir_store.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <random>

#include "platform/mapi/folder_name_codec.h"
#include "platform/mapi/maildir_fs.h"
#include "platform/win/atomic_file.h"
#include "platform/win/debug_out.h"

namespace mapi::detail {
namespace fs = std::filesystem;
namespace {

int64_t nanoseconds(const timespec& t) {
    return static_cast<int64_t>(t.tv_sec) * 1000000000LL + t.tv_nsec;
}

constexpr size_t kTagBytes = 8;
constexpr size_t kFolderIdBytes = 16;
constexpr size_t kMaxDirName = 255;

std::mutex g_hookMutex;
std::function<bool(WriteStage)> g_writeHook;

bool stageAllowed(WriteStage stage) {
    std::lock_guard lock(g_hookMutex);
    return !g_writeHook || g_writeHook(stage);
}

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

void SetMessageWriteFaultHook(std::function<bool(WriteStage)> hook) {
    std::lock_guard lock(g_hookMutex);
    g_writeHook = std::move(hook);
}

MaildirStore::MaildirStore(fs::path root, std::string displayName)
    : m_root(std::move(root)), m_displayName(std::move(displayName)) {}

MaildirStore::~MaildirStore() {
    flushCaches();
    for (const auto& [name, fd] : m_subdirFds) {
        ::close(fd);
    }
}

int MaildirStore::subdirFd(const MessageFile& file) {
    std::string key = file.dir;
    key += '/';
    key += file.subdir;
    const auto it = m_subdirFds.find(key);
    if (it != m_subdirFds.end()) {
        return it->second;
    }
    // Listing goes folder by folder: a small set of descriptors serves it, and a store with
    // thousands of folders never runs the process out of them.
    constexpr size_t kMaxSubdirFds = 64;
    if (m_subdirFds.size() >= kMaxSubdirFds) {
        for (const auto& [name, open] : m_subdirFds) {
            ::close(open);
        }
        m_subdirFds.clear();
    }
    const fs::path dir = (file.dir.empty() ? m_root : m_root / file.dir) / file.subdir;
    const int fd = ::open(dir.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        m_subdirFds.emplace(std::move(key), fd);
    }
    return fd;
}

void MaildirStore::closeSubdirFds(const std::string& dir) {
    for (auto it = m_subdirFds.begin(); it != m_subdirFds.end();) {
        const std::string_view folder = std::string_view(it->first).substr(0, it->first.rfind('/'));
        if (folder == dir || (folder.size() > dir.size() && folder.substr(0, dir.size() + 1) == dir + ".")) {
            ::close(it->second);
            it = m_subdirFds.erase(it);
        } else {
            ++it;
        }
    }
}

HRESULT MaildirStore::Open(const fs::path& root, std::string displayName, std::shared_ptr<MaildirStore>& out) {
    std::error_code ec;
    fs::create_directories(root, ec);
    if (!makeMaildir(root, false)) {
        return errnoResult(errno);
    }
    std::shared_ptr<MaildirStore> store(new MaildirStore(root, std::move(displayName)));
    std::unordered_set<std::string> seen;
    const std::string inboxId = store->readOrCreateFolderId(root, seen);
    store->m_tag = inboxId.substr(0, kTagBytes);
    out = std::move(store);
    return S_OK;
}

std::string MaildirStore::readOrCreateFolderId(const fs::path& folder, std::unordered_set<std::string>& seen) {
    const fs::path file = folder / kFolderIdFile;
    std::string text, id;
    if (platform::ReadWholeFile(file, text).ok()) {
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) {
            text.pop_back();
        }
        if (!fromHex(text, id) || id.size() != kFolderIdBytes) {
            id.clear();
        }
    }
    // A directory copied by another program carries its original's id: the later one (by
    // directory name) gets a fresh id, so an id never names two folders.
    if (id.empty() || seen.count(id)) {
        id = randomBytes(kFolderIdBytes);
        if (!platform::WriteFileAtomically(file, toHex(id) + "\n").ok()) {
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
    return id;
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
    if (platform::Status listed = readDirNames(m_root, names); !listed.ok()) {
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
        struct stat st {};
        const fs::path cur = m_root / name / "cur";
        const int rc = ::stat(cur.c_str(), &st);
        if (rc == 0 && S_ISDIR(st.st_mode)) {
            dirs.push_back(std::move(name));
            continue;
        }
        const int err = rc == 0 ? 0 : errno;
        if (::stat((m_root / name).c_str(), &st) == 0 && !S_ISDIR(st.st_mode)) {
            continue;  // a plain file whose name starts with "." (another program's)
        }
        if (err == ENOENT) {
            continue;  // a directory without cur/ is not a folder
        }
        const std::string why = err == 0 ? std::string("it is not a folder") : std::strerror(err);
        return failWith(platform::Status::Error("cannot list " + cur.string() + ": " + why, err == 0 ? ENOTDIR : err));
    }
    std::sort(dirs.begin(), dirs.end());
    // A folder whose parent directory is missing (made by another client) gets the parent
    // created, so it shows up in the hierarchy instead of vanishing.
    std::unordered_set<std::string> present(dirs.begin(), dirs.end());
    std::vector<std::string> missing;
    for (const std::string& d : dirs) {
        for (std::string p = parentDir(d); !p.empty(); p = parentDir(p)) {
            if (!present.count(p) && makeMaildir(m_root / p, true)) {
                present.insert(p);
                missing.push_back(p);
            }
        }
    }
    if (!missing.empty()) {
        dirs.insert(dirs.end(), missing.begin(), missing.end());
        std::sort(dirs.begin(), dirs.end());
    }

    out.reserve(dirs.size() + 1);
    std::unordered_set<std::string> seen;
    m_folderDirs.clear();
    FolderInfo inbox{"", folderIdOf("", seen), kInboxName};
    m_folderDirs[inbox.id] = "";
    out.push_back(std::move(inbox));
    for (const std::string& d : dirs) {
        FolderInfo f;
        f.dir = d;
        f.id = folderIdOf(d, seen);
        f.displayName = DecodeFolderName(d.substr(d.rfind('.') + 1));
        m_folderDirs[f.id] = d;
        out.push_back(std::move(f));
    }
    return S_OK;
}

std::string MaildirStore::folderIdOf(const std::string& dir, std::unordered_set<std::string>& seen) {
    const fs::path folder = dir.empty() ? m_root : m_root / dir;
    const fs::path idFile = folder / kFolderIdFile;
    // The id file's identity; false when there is no regular file.
    auto identity = [&idFile](uint64_t& inode, int64_t& mtimeNs) {
        struct stat st {};
        if (::lstat(idFile.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
            return false;
        }
        inode = static_cast<uint64_t>(st.st_ino);
        mtimeNs = nanoseconds(st.st_mtim);
        return true;
    };
    RememberedId& remembered = m_folderIds[dir];
    uint64_t inode = 0;
    int64_t mtimeNs = 0;
    if (identity(inode, mtimeNs) && remembered.inode == inode && remembered.mtimeNs == mtimeNs &&
        !remembered.id.empty() && seen.insert(remembered.id).second) {
        return remembered.id;
    }
    remembered.id = readOrCreateFolderId(folder, seen);
    // Taken again: reading may have written a fresh id file. Without one (a read-only Maildir)
    // the derived id is read again next time.
    if (!identity(remembered.inode, remembered.mtimeNs)) {
        remembered.inode = 0;
    }
    return remembered.id;
}

HRESULT MaildirStore::folderById(const std::string& id, FolderInfo& out) {
    for (int attempt = 0; attempt < 2; ++attempt) {
        const auto it = m_folderDirs.find(id);
        if (it != m_folderDirs.end()) {
            // The index may be stale (renamed by another client): trust it only when the
            // directory still holds this id.
            const fs::path dir = it->second.empty() ? m_root : m_root / it->second;
            std::string text, onDisk;
            if (platform::ReadWholeFile(dir / kFolderIdFile, text).ok()) {
                while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' '))
                    text.pop_back();
            }
            const bool derived = !fs::exists(dir / kFolderIdFile);
            if ((fromHex(text, onDisk) && onDisk == id) || (derived && isDir(dir / "cur"))) {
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
    if (isDir(m_root / dir)) {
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
    if (!makeMaildir(staging, true) || !platform::WriteFileAtomically(staging / kFolderIdFile, toHex(id) + "\n").ok()) {
        const HRESULT hr = errnoResult(errno);
        std::error_code ec;
        fs::remove_all(staging, ec);  // ignored: only our own staging directory
        return FAILED(hr) ? hr : MAPI_E_DISK_ERROR;
    }
    if (::rename(staging.c_str(), (m_root / dir).c_str()) != 0) {
        const HRESULT hr = errnoResult(errno);
        std::error_code ec;
        fs::remove_all(staging, ec);  // ignored: only our own staging directory
        return hr;
    }
    syncDir(m_root);
    m_folderDirs[id] = dir;
    out = FolderInfo{dir, id, name};
    return S_OK;
}

HRESULT MaildirStore::moveFolder(const std::string& dir, const std::string& newParent, const std::string& newName,
                                 FolderInfo& out) {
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
            if (fs::exists(m_root / to)) {
                return MAPI_E_COLLISION;
            }
        }
        // Caches travel with their directories (the files inside keep their identity).
        flushCaches();
        for (const auto& [from, to] : renames) {
            if (::rename((m_root / from).c_str(), (m_root / to).c_str()) != 0) {
                // Nothing is lost: what was renamed so far keeps its contents under its new
                // name, the rest under the old one, and the next scan shows both.
                return errnoResult(errno);
            }
        }
        syncDir(m_root);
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
    closeSubdirFds(dir);
}

HRESULT MaildirStore::deleteFolder(const std::string& dir, bool deleteMessages, bool deleteFolders) {
    if (dir.empty()) {
        return MAPI_E_NO_ACCESS;
    }
    if (!isDir(m_root / dir)) {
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
    // then is removed from the staging place.
    for (const std::string& d : doomed) {
        const fs::path staging = m_root / "tmp" / (".zelwork-deleted-" + toHex(randomBytes(8)));
        if (::rename((m_root / d).c_str(), staging.c_str()) != 0) {
            return errnoResult(errno);
        }
        std::error_code ec;
        fs::remove_all(staging, ec);  // ignored: already out of the Maildir
        m_caches.erase(d);
        m_listed.erase(d);
        m_folderIds.erase(d);
        closeSubdirFds(d);
    }
    syncDir(m_root);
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
        if (platform::Status read = readDirNames(base / sub, sub[0] == 'n' ? fresh : names); !read.ok()) {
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
            listed.insert(f.fileName);
            m_messageIndex[f.unique] = f;
            out.push_back(std::move(f));
        }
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
    const fs::path base = dir.empty() ? m_root : m_root / dir;
    fs::path tmp = base / "tmp" / unique;
    int fd = -1;
    if (stageAllowed(WriteStage::kCreate)) {
        fd = openRetry(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0 && errno == EEXIST) {
            tmp += "." + toHex(randomBytes(4));
            fd = openRetry(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        }
    } else {
        errno = ENOSPC;
    }
    if (fd < 0) {
        return errnoResult(errno);
    }
    bool ok = stageAllowed(WriteStage::kWrite) && writeAll(fd, bytes);
    ok = ok && stageAllowed(WriteStage::kSync) && ::fsync(fd) == 0;
    const int err = ok ? 0 : (errno ? errno : EIO);
    ::close(fd);
    MessageFile f;
    f.dir = dir;
    f.subdir = "cur";
    f.unique = unique;
    f.flags = sortedFlags(flags);
    f.fileName = unique + ":2," + f.flags;
    if (ok && (!stageAllowed(WriteStage::kRename) || ::rename(tmp.c_str(), pathOf(f).c_str()) != 0)) {
        ok = false;
    }
    if (!ok) {
        const HRESULT hr = errnoResult(err ? err : errno);
        ::unlink(tmp.c_str());  // ignored: a stray file in tmp/ is what Maildir readers expect
        return FAILED(hr) ? hr : MAPI_E_DISK_ERROR;
    }
    syncDir(base / "cur");
    if (replacing) {
        const fs::path old = pathOf(*replacing);
        if (old != pathOf(f)) {
            if (::unlink(old.c_str()) != 0 && errno != ENOENT) {
                platform::DebugOutF("mapi: cannot remove replaced message %s (errno %d)\n", old.c_str(), errno);
            }
            syncDir(old.parent_path());
        }
    }
    m_messageIndex[unique] = f;
    m_listed[dir].insert(f.fileName);
    out = std::move(f);
    return S_OK;
}

HRESULT MaildirStore::setFlags(const MessageFile& file, const std::string& flags, MessageFile& out) {
    MessageFile f = file;
    f.subdir = "cur";
    f.flags = sortedFlags(flags);
    f.fileName = f.unique + ":2," + f.flags;
    if (pathOf(f) != pathOf(file)) {
        if (::rename(pathOf(file).c_str(), pathOf(f).c_str()) != 0) {
            return errnoResult(errno);
        }
    }
    m_messageIndex[f.unique] = f;
    m_listed[f.dir].insert(f.fileName);
    out = std::move(f);
    return S_OK;
}

HRESULT MaildirStore::moveMessage(const MessageFile& file, MaildirStore& dest, const std::string& destDir,
                                  MessageFile& out) {
    MessageFile f = file;
    f.dir = destDir;
    if (&dest == this) {
        if (f.dir == file.dir) {
            out = f;
            return S_OK;
        }
        // No-replace rename: a message of the same name in the target is never overwritten.
        if (::renameat2(AT_FDCWD, pathOf(file).c_str(), AT_FDCWD, pathOf(f).c_str(), RENAME_NOREPLACE) != 0) {
            if (errno != EINVAL && errno != ENOSYS) {
                return errnoResult(errno);
            }
            if (::link(pathOf(file).c_str(), pathOf(f).c_str()) != 0) {
                return errnoResult(errno);
            }
            ::unlink(pathOf(file).c_str());  // the linked copy is in place already
        }
        syncDir(fs::path(pathOf(f)).parent_path());
        m_messageIndex[f.unique] = f;
        m_listed[f.dir].insert(f.fileName);
        out = std::move(f);
        return S_OK;
    }
    std::string bytes;
    if (!platform::ReadWholeFile(pathOf(file), bytes).ok()) {
        return MAPI_E_NOT_FOUND;
    }
    if (HRESULT hr = dest.writeMessage(destDir, file.unique, file.flags, bytes, nullptr, out); FAILED(hr)) {
        return hr;
    }
    return deleteMessage(file);
}

HRESULT MaildirStore::copyMessage(const MessageFile& file, MaildirStore& dest, const std::string& destDir,
                                  MessageFile& out) {
    std::string bytes;
    if (!platform::ReadWholeFile(pathOf(file), bytes).ok()) {
        return MAPI_E_NOT_FOUND;
    }
    return dest.writeMessage(destDir, dest.newUniqueName(), file.flags, bytes, nullptr, out);
}

HRESULT MaildirStore::deleteMessage(const MessageFile& file) {
    if (::unlink(pathOf(file).c_str()) != 0) {
        return errnoResult(errno);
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
    struct stat st {};
    const int fd = subdirFd(file);
    const int rc =
        fd >= 0 ? ::fstatat(fd, file.fileName.c_str(), &st, AT_SYMLINK_NOFOLLOW) : ::lstat(pathOf(file).c_str(), &st);
    if (rc != 0) {
        const int err = errno;
        if (err == ENOENT) {
            return MAPI_E_NOT_FOUND;
        }
        return failWith(platform::Status::Error("cannot look at " + pathOf(file) + ": " + std::strerror(err), err));
    }
    if (!S_ISREG(st.st_mode)) {
        return MAPI_E_NOT_FOUND;
    }
    key.device = static_cast<uint64_t>(st.st_dev);
    key.inode = static_cast<uint64_t>(st.st_ino);
    key.size = static_cast<uint64_t>(st.st_size);
    key.mtimeNs = nanoseconds(st.st_mtim);
    key.ctimeNs = nanoseconds(st.st_ctim);
    return S_OK;
}

MetaCache& MaildirStore::cacheFor(const std::string& dir) {
    auto it = m_caches.find(dir);
    if (it == m_caches.end()) {
        const fs::path base = dir.empty() ? m_root : m_root / dir;
        it = m_caches.emplace(dir, MetaCache::Load(base / MetaCache::kFileName)).first;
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
    if (platform::Status s = platform::ReadWholeFile(pathOf(file), bytes); !s.ok()) {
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
        if (!isDir(base)) {
            continue;  // folder gone
        }
        if (platform::Status s = cache.save(base / MetaCache::kFileName); !s.ok()) {
            platform::DebugOutF("mapi: metadata cache not saved: %s\n", s.reason().c_str());
        }
    }
}

}  // namespace mapi::detail
