#include "platform/mapi/folder_ids.h"

#include <cerrno>
#include <utility>

#include "platform/mapi/maildir_fs.h"

namespace mapi::detail {
namespace fs = std::filesystem;

FolderIds::FolderIds(platform::FileSystem& fs, fs::path root, LastError& errors)
    : m_fs(fs), m_root(std::move(root)), m_errors(errors) {}

bool FolderIds::parse(std::string text, std::string& id) {
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) {
        text.pop_back();
    }
    return fromHex(text, id);
}

HRESULT FolderIds::readOrCreate(const fs::path& folder, std::unordered_set<std::string>& seen, std::string& id) {
    const fs::path file = folder / kFileName;
    std::string text;
    id.clear();
    if (platform::Status read = m_fs.readFile(file, text); read.ok()) {
        if (!parse(std::move(text), id) || id.size() != kIdBytes) {
            id.clear();
        }
    } else if (!read.notFound()) {
        return m_errors.fail(read);
    }
    // A directory copied by another program carries its original's id: the later one (by
    // directory name) gets a fresh id, so an id never names two folders.
    if (id.empty() || seen.count(id)) {
        id = randomBytes(kIdBytes);
        if (platform::Status written = m_fs.writeFileAtomically(file, toHex(id) + "\n"); !written.ok()) {
            const int err = written.sysError();
            if (err != EROFS && err != EACCES && err != EPERM) {
                // Any other failure may pass: an id taken now and another one written next time
                // would make this folder a new one (its old self deleted on the phone).
                return m_errors.fail(written);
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

bool FolderIds::identity(const fs::path& idFile, uint64_t& inode, int64_t& mtimeNs) {
    platform::FileInfo info;
    if (!m_fs.stat(idFile, info, platform::FollowLinks::kNo).ok() || info.type != platform::FileType::kRegular) {
        return false;
    }
    inode = info.inode;
    mtimeNs = info.mtimeNs;
    return true;
}

HRESULT FolderIds::idOf(const std::string& dir, std::unordered_set<std::string>& seen, std::string& id) {
    const fs::path folder = folderPath(m_root, dir);
    const fs::path idFile = folder / kFileName;
    RememberedId& remembered = m_remembered[dir];
    uint64_t inode = 0;
    int64_t mtimeNs = 0;
    if (identity(idFile, inode, mtimeNs) && remembered.inode == inode && remembered.mtimeNs == mtimeNs &&
        !remembered.id.empty() && seen.insert(remembered.id).second) {
        id = remembered.id;
        return S_OK;
    }
    if (HRESULT hr = readOrCreate(folder, seen, remembered.id); FAILED(hr)) {
        m_remembered.erase(dir);
        return hr;
    }
    // Taken again: reading may have written a fresh id file. Without one (a read-only Maildir)
    // the derived id is read again next time.
    if (!identity(idFile, remembered.inode, remembered.mtimeNs)) {
        remembered.inode = 0;
    }
    id = remembered.id;
    return S_OK;
}

void FolderIds::forgetTree(const std::string& dir) {
    for (auto it = m_remembered.begin(); it != m_remembered.end();) {
        it = (it->first == dir || it->first.rfind(dir + ".", 0) == 0) ? m_remembered.erase(it) : ++it;
    }
}

}  // namespace mapi::detail
