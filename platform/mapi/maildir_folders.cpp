#include "platform/mapi/maildir_folders.h"

#include <algorithm>
#include <cerrno>
#include <optional>
#include <unordered_set>

#include "platform/mapi/folder_name_codec.h"
#include "platform/mapi/maildir_fs.h"

namespace mapi::detail {
namespace fs = std::filesystem;

MaildirFolders::MaildirFolders(platform::FileSystem& fs, fs::path root, LastError& errors, FolderIds& ids)
    : m_fs(fs), m_root(std::move(root)), m_errors(errors), m_ids(ids) {}

std::string MaildirFolders::parentDir(const std::string& dir) {
    const size_t dot = dir.rfind('.');
    return (dot == std::string::npos || dot == 0) ? std::string() : dir.substr(0, dot);
}

HRESULT MaildirFolders::list(std::vector<FolderInfo>& out) {
    out.clear();
    std::vector<std::string> names;
    if (platform::Status listed = m_fs.listFolder(m_root, names); !listed.ok()) {
        return m_errors.fail(listed);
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
        return m_errors.fail(
            curFound.ok() ? platform::Status::Error("cannot list " + cur.string() + ": it is not a folder", ENOTDIR)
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
                return m_errors.fail(made);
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
    m_dirs.clear();
    FolderInfo inbox{"", {}, kInboxName};
    if (HRESULT hr = m_ids.idOf("", seen, inbox.id); FAILED(hr)) {
        out.clear();
        return hr;
    }
    m_dirs[inbox.id] = "";
    out.push_back(std::move(inbox));
    for (const std::string& d : dirs) {
        FolderInfo f;
        f.dir = d;
        if (HRESULT hr = m_ids.idOf(d, seen, f.id); FAILED(hr)) {
            out.clear();
            return hr;
        }
        f.displayName = DecodeFolderName(d.substr(d.rfind('.') + 1));
        m_dirs[f.id] = d;
        out.push_back(std::move(f));
    }
    return S_OK;
}

HRESULT MaildirFolders::byId(const std::string& id, FolderInfo& out) {
    for (int attempt = 0; attempt < 2; ++attempt) {
        const auto it = m_dirs.find(id);
        if (it != m_dirs.end()) {
            // The index may be stale (renamed by another client): trust it only when the
            // directory still holds this id.
            const fs::path dir = folderPath(m_root, it->second);
            std::string text, onDisk;
            const platform::Status read = m_fs.readFile(dir / FolderIds::kFileName, text);
            if (!read.ok() && !read.notFound()) {
                return m_errors.fail(read);  // the folder may well be there
            }
            const bool derived = read.notFound();
            if ((FolderIds::parse(std::move(text), onDisk) && onDisk == id) ||
                (derived && isFolder(m_fs, dir / "cur"))) {
                out.dir = it->second;
                out.id = id;
                out.displayName = it->second.empty() ? std::string(kInboxName)
                                                     : DecodeFolderName(it->second.substr(it->second.rfind('.') + 1));
                return S_OK;
            }
        }
        std::vector<FolderInfo> all;
        if (HRESULT hr = list(all); FAILED(hr)) {
            return hr;
        }
    }
    return MAPI_E_NOT_FOUND;
}

std::string MaildirFolders::idOfDir(const std::string& dir) {
    for (int attempt = 0; attempt < 2; ++attempt) {
        for (const auto& [id, d] : m_dirs) {
            if (d == dir) {
                return id;
            }
        }
        std::vector<FolderInfo> all;
        if (FAILED(list(all))) {
            break;  // the reason is in the LastError; no folder found
        }
    }
    return {};
}

HRESULT MaildirFolders::children(const std::string& dir, std::vector<FolderInfo>& out) {
    out.clear();
    std::vector<FolderInfo> all;
    if (HRESULT hr = list(all); FAILED(hr)) {
        return hr;
    }
    for (FolderInfo& f : all) {
        if (!f.dir.empty() && parentDir(f.dir) == dir) {
            out.push_back(std::move(f));
        }
    }
    return S_OK;
}

HRESULT MaildirFolders::create(const std::string& parent, const std::string& name, bool openIfExists, FolderInfo& out) {
    const std::optional<std::string> encoded = EncodeFolderName(name);
    if (!encoded) {
        return MAPI_E_INVALID_PARAMETER;
    }
    const std::string dir = parent + "." + *encoded;
    if (dir.size() > kMaxDirName) {
        return MAPI_E_STRING_TOO_LONG;
    }
    if (isFolder(m_fs, m_root / dir)) {
        if (!openIfExists) {
            return MAPI_E_COLLISION;
        }
        std::vector<FolderInfo> all;
        if (HRESULT hr = list(all); FAILED(hr)) {
            return hr;
        }
        for (const auto& [id, d] : m_dirs) {
            if (d == dir) {
                return byId(id, out);
            }
        }
        return MAPI_E_NOT_FOUND;
    }
    // Built complete under tmp/ and renamed into place, so no other client ever sees a folder
    // without its cur/ new/ tmp/.
    const fs::path staging = m_root / "tmp" / (".zelwork-folder-" + toHex(randomBytes(8)));
    const std::string id = randomBytes(FolderIds::kIdBytes);
    platform::Status made = makeMaildir(m_fs, staging, true);
    if (made.ok()) {
        made = m_fs.writeFileAtomically(staging / FolderIds::kFileName, toHex(id) + "\n");
    }
    if (made.ok()) {
        made = m_fs.rename(staging, m_root / dir, platform::RenameMode::kNoReplace);
    }
    if (!made.ok()) {
        (void)m_fs.removeTree(staging);  // ignored: only our own staging directory, never read
        return made.sysError() == EEXIST ? MAPI_E_COLLISION : m_errors.fail(made);
    }
    (void)m_fs.syncFolder(m_root);  // best effort: the folder is in place; only a power loss could undo it
    m_dirs[id] = dir;
    out = FolderInfo{dir, id, name};
    return S_OK;
}

HRESULT MaildirFolders::planMove(const std::string& dir, const std::string& newParent, const std::string& newName,
                                 FolderMove& move) {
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
    move.target = newParent + "." + *encoded;
    move.displayName = DecodeFolderName(*encoded);
    move.renames.clear();
    std::vector<FolderInfo> all;
    if (HRESULT hr = list(all); FAILED(hr)) {
        return hr;
    }
    if (move.target == dir) {
        return S_OK;
    }
    move.renames.emplace_back(dir, move.target);
    for (const FolderInfo& f : all) {
        if (f.dir.rfind(dir + ".", 0) == 0) {
            move.renames.emplace_back(f.dir, move.target + f.dir.substr(dir.size()));
        }
    }
    for (const auto& [from, to] : move.renames) {
        if (to.size() > kMaxDirName) {
            return MAPI_E_STRING_TOO_LONG;
        }
        platform::FileInfo info;
        if (platform::Status found = m_fs.stat(m_root / to, info, platform::FollowLinks::kNo); found.ok()) {
            return MAPI_E_COLLISION;
        } else if (!found.notFound()) {
            return m_errors.fail(found);
        }
    }
    return S_OK;
}

HRESULT MaildirFolders::applyMove(const FolderMove& move) {
    for (const auto& [from, to] : move.renames) {
        if (platform::Status moved = m_fs.rename(m_root / from, m_root / to, platform::RenameMode::kNoReplace);
            !moved.ok()) {
            return m_errors.fail(moved);
        }
    }
    (void)m_fs.syncFolder(m_root);  // best effort: the folders are in place
    return S_OK;
}

HRESULT MaildirFolders::moved(const FolderMove& move, FolderInfo& out) {
    std::vector<FolderInfo> all;
    if (HRESULT hr = list(all); FAILED(hr)) {
        return hr;
    }
    for (const auto& [id, d] : m_dirs) {
        if (d == move.target) {
            out = FolderInfo{move.target, id, move.displayName};
            return S_OK;
        }
    }
    return MAPI_E_NOT_FOUND;
}

HRESULT MaildirFolders::subtree(const std::string& dir, bool withFolders, std::vector<std::string>& doomed) {
    if (dir.empty()) {
        return MAPI_E_NO_ACCESS;
    }
    if (!isFolder(m_fs, m_root / dir)) {
        return MAPI_E_NOT_FOUND;
    }
    doomed.assign(1, dir);
    std::vector<FolderInfo> all;
    if (HRESULT hr = list(all); FAILED(hr)) {
        return hr;
    }
    for (const FolderInfo& f : all) {
        if (f.dir.rfind(dir + ".", 0) == 0) {
            doomed.push_back(f.dir);
        }
    }
    if (doomed.size() > 1 && !withFolders) {
        return MAPI_E_HAS_FOLDERS;
    }
    return S_OK;
}

HRESULT MaildirFolders::remove(std::vector<std::string> doomed,
                               const std::function<void(const std::string&)>& removedOne) {
    std::sort(doomed.begin(), doomed.end());
    for (auto d = doomed.rbegin(); d != doomed.rend(); ++d) {
        const fs::path staging = m_root / "tmp" / (".zelwork-deleted-" + toHex(randomBytes(8)));
        if (platform::Status moved = m_fs.rename(m_root / *d, staging, platform::RenameMode::kNoReplace); !moved.ok()) {
            return m_errors.fail(moved);
        }
        (void)m_fs.removeTree(staging);  // ignored: already out of the Maildir (tmp/ is never read)
        m_ids.forget(*d);
        removedOne(*d);
    }
    (void)m_fs.syncFolder(m_root);  // best effort: the folders are out of the Maildir already
    return S_OK;
}

}  // namespace mapi::detail
