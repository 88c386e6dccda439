#include "tools/zelsync/file_folder_action.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <system_error>
#include <utility>

#include "platform/common/utility.h"
#include "platform/win/atomic_file.h"

namespace {

constexpr size_t kMaxNameBytes = 255;
// Attempts at finding a free name for a new item before Add gives up.
constexpr int kMaxNameAttempts = 1000;

std::string hexOf(const uint8_t* bytes, size_t size) {
    static const char kDigits[] = "0123456789abcdef";
    std::string out;
    out.reserve(size * 2);
    for (size_t i = 0; i < size; ++i) {
        out += kDigits[bytes[i] >> 4];
        out += kDigits[bytes[i] & 0x0f];
    }
    return out;
}

// Writes everything, retrying after signals and short writes.
bool writeAll(int fd, const uint8_t* data, size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

// A flushed temporary file in `folder` holding the data; hidden, so no listing takes it for an
// item. Removed by the destructor unless it was renamed away.
class TempFile {
public:
    TempFile(const std::filesystem::path& folder, const uint8_t* data, size_t size) {
        std::string pattern = (folder / ".zelsync-XXXXXX").string();
        const int fd = ::mkstemp(pattern.data());
        if (fd < 0)
            return;
        m_path = pattern;
        const bool written = writeAll(fd, data, size) && ::fsync(fd) == 0;
        if (::close(fd) != 0 || !written) {
            discard();
            return;
        }
        // mkstemp makes the file private; an item file gets the usual permissions.
        (void)::chmod(m_path.c_str(), 0644);  // failure leaves it private, which is harmless
    }
    ~TempFile() { discard(); }
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;

    bool ok() const { return !m_path.empty(); }
    const std::string& path() const { return m_path; }
    // The file now lives under another name (renamed); nothing left to remove.
    void release() { m_path.clear(); }

private:
    void discard() {
        if (!m_path.empty())
            (void)::unlink(m_path.c_str());  // best effort: a leftover hidden file is never listed
        m_path.clear();
    }
    std::string m_path;
};

std::string extensionFor(const std::string& mimeType) {
    if (mimeType == "text/x-vcard" || mimeType == "text/vcard")
        return ".vcf";
    if (mimeType == "text/x-vcalendar" || mimeType == "text/calendar")
        return ".ics";
    return std::string();
}

}  // namespace

CFileFolderAction::CFileFolderAction(std::filesystem::path folder, std::string mimeType)
    : m_folder(std::move(folder)), m_mimeType(std::move(mimeType)) {}

bool CFileFolderAction::IsSafeItemName(const std::string& name) {
    if (name.empty() || name.size() > kMaxNameBytes || name[0] == '.')
        return false;
    for (const char c : name) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '/' || c == '\\' || byte < 0x20 || byte == 0x7f)
            return false;
    }
    return true;
}

std::string CFileFolderAction::ChangeKeyOf(const uint8_t* data, size_t size) {
    MD5Context context;
    CUtility::MD5Init(&context);
    CUtility::MD5Update(&context, data, size);
    uint8_t digest[16];
    CUtility::MD5Final(digest, &context);
    return hexOf(digest, sizeof digest);
}

bool CFileFolderAction::readItem(const std::string& name, std::string* content) const {
    if (!IsSafeItemName(name))
        return false;
    return platform::ReadWholeFile(m_folder / name, *content).ok();
}

bool CFileFolderAction::scan() {
    std::error_code ec;
    std::filesystem::directory_iterator it(m_folder, ec);
    if (ec)
        return false;
    std::map<std::string, std::string> keys;
    for (; it != std::filesystem::directory_iterator(); it.increment(ec)) {
        if (ec)
            return false;
        const std::string name = it->path().filename().string();
        if (!IsSafeItemName(name) || !it->is_regular_file(ec))
            continue;
        std::string content;
        if (!readItem(name, &content))
            continue;  // removed between listing and reading: not an item any more
        keys[name] = ChangeKeyOf(reinterpret_cast<const uint8_t*>(content.data()), content.size());
    }
    m_keys = std::move(keys);
    m_scanned = true;
    return true;
}

int CFileFolderAction::GetRootItemInfo(DB_ITEM_INFO_* info) {
    std::error_code ec;
    if (!std::filesystem::is_directory(m_folder, ec))
        return 0;
    info->isFolder = 1;
    info->id = kRootGuid;
    info->value = "root";
    return 1;
}

int CFileFolderAction::GetSubItemInfo(const std::string& parentGuid, std::vector<DB_ITEM_INFO_>* items,
                                      CFilterInterface* /*filter*/) {
    if (parentGuid != kRootGuid)
        return 0;
    if (!scan())
        return 0;
    for (const auto& [name, key] : m_keys) {
        items->push_back(DB_ITEM_INFO_{0, name, key});
    }
    return 1;
}

int CFileFolderAction::GetItem(const std::string& guid, std::vector<uint8_t>* data, int /*isFolder*/) {
    std::string content;
    if (!readItem(guid, &content))
        return 0;
    data->assign(content.begin(), content.end());
    return 1;
}

bool CFileFolderAction::createNew(const uint8_t* data, size_t size, std::string* name) {
    TempFile temp(m_folder, data, size);
    if (!temp.ok())
        return false;
    const std::string stem = "srv-" + ChangeKeyOf(data, size).substr(0, 16);
    const std::string extension = extensionFor(m_mimeType);
    for (int attempt = 0; attempt < kMaxNameAttempts; ++attempt) {
        const std::string candidate = stem + (attempt == 0 ? std::string() : "-" + std::to_string(attempt)) + extension;
        // link() never replaces an existing file, so two writers cannot take the same name.
        if (::link(temp.path().c_str(), (m_folder / candidate).c_str()) == 0) {
            *name = candidate;
            return true;  // the temporary name is removed by TempFile
        }
        if (errno != EEXIST)
            return false;
    }
    return false;
}

int CFileFolderAction::Add(const std::string& /*mimeType*/, const std::string& parentGuid, const uint8_t* data,
                           size_t size, std::string* newGuid, std::string* value) {
    if (parentGuid != kRootGuid)
        return 500;
    std::string name;
    if (!createNew(data, size, &name))
        return 500;
    *newGuid = name;
    *value = ChangeKeyOf(data, size);
    m_keys[name] = *value;
    return 201;
}

int CFileFolderAction::Replace(const std::string& /*parentGuid*/, const std::string& /*mimeType*/,
                               const std::string& guid, const uint8_t* data, size_t size, std::string* value) {
    if (!IsSafeItemName(guid))
        return 404;
    const std::filesystem::path path = m_folder / guid;
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec))
        return 404;
    TempFile temp(m_folder, data, size);
    if (!temp.ok() || ::rename(temp.path().c_str(), path.c_str()) != 0)
        return 500;
    temp.release();
    *value = ChangeKeyOf(data, size);
    m_keys[guid] = *value;
    return 200;
}

int CFileFolderAction::Delete(const std::string& /*parentGuid*/, int /*isFolder*/, const std::string& guid) {
    if (!IsSafeItemName(guid))
        return 404;
    m_keys.erase(guid);
    if (::unlink((m_folder / guid).c_str()) == 0)
        return 200;
    return errno == ENOENT ? 211 : 500;
}

int CFileFolderAction::IsDuplicatedItem(const std::string& /*mimeType*/, const std::string& parentGuid,
                                        const uint8_t* data, size_t size, std::string* guid, std::string* value) {
    if (parentGuid != kRootGuid)
        return 0;
    if (!m_scanned && !scan())
        return 0;
    const std::string key = ChangeKeyOf(data, size);
    for (const auto& [name, itemKey] : m_keys) {
        if (itemKey != key)
            continue;
        // The digest picks the candidate; the bytes decide.
        std::string content;
        if (readItem(name, &content) && content.size() == size &&
            (size == 0 || content.compare(0, size, reinterpret_cast<const char*>(data), size) == 0)) {
            *guid = name;
            *value = itemKey;
            return 1;
        }
    }
    return 0;
}

int CFileFolderAction::Move(const std::string& /*oldParentGuid*/, const std::string& /*newParentGuid*/,
                            int /*isFolder*/, const std::string& /*guid*/, std::string* /*newGuid*/,
                            std::string* /*newValue*/) {
    return 500;
}

void CFileFolderAction::DeleteAllItem() {
    if (!scan())
        return;
    for (const auto& [name, key] : m_keys) {
        (void)::unlink((m_folder / name).c_str());  // a file already gone is just as deleted
    }
    m_keys.clear();
}

int CFileFolderAction::GetFilteringValue(const std::string& /*guid*/, std::vector<CFilterCheckFieldData>* /*values*/) {
    return 1;
}
