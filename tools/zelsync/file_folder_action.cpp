#include "tools/zelsync/file_folder_action.h"

#include <cerrno>
#include <mutex>
#include <random>
#include <set>
#include <string_view>
#include <utility>

#include "platform/common/utility.h"
#include "platform/text/file_name.h"
#include "platform/text/hex.h"
#include "platform/win/file_system.h"

namespace {

constexpr size_t kMaxNameBytes = 255;
// Attempts at finding a free name for a new item before Add gives up.
constexpr int kMaxNameAttempts = 1000;

// Where an item's content waits until it is whole: hidden (no listing takes it for an item),
// in the same folder (so the rename or link is atomic).
std::filesystem::path tempPathIn(const std::filesystem::path& folder) {
    thread_local std::mt19937_64 rng{std::random_device{}()};
    static constexpr char kChars[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::string name = ".zelsync-";
    for (int i = 0; i < 6; ++i)
        name += kChars[rng() % (sizeof kChars - 1)];
    return folder / name;
}

// How an item file is written: whole or not at all, flushed, readable as other cards are.
platform::AtomicWriteOptions itemWrite(const std::filesystem::path& folder, platform::RenameMode replace) {
    platform::AtomicWriteOptions options;
    options.replace = replace;
    options.tempPath = tempPathIn(folder);
    options.permissions = 0644;
    return options;
}

// Cards written in group commit wait for their commit in at most this many open files; one more
// commits them first.
constexpr size_t kMaxPendingWrites = 64;
// Attempts at a free temporary name before a write gives up.
constexpr int kMaxTempAttempts = 16;

// Names of new cards that wait for their commit, in every object of this process: another
// session adding the same card meanwhile picks another name.
std::mutex gReservedMutex;
std::set<std::string> gReservedNames;

bool reserveName(const std::filesystem::path& path) {
    std::lock_guard lock(gReservedMutex);
    return gReservedNames.insert(path.string()).second;
}

void releaseName(const std::filesystem::path& path) {
    std::lock_guard lock(gReservedMutex);
    gReservedNames.erase(path.string());
}

std::string extensionFor(const std::string& mimeType) {
    if (mimeType == "text/x-vcard" || mimeType == "text/vcard")
        return ".vcf";
    if (mimeType == "text/x-vcalendar" || mimeType == "text/calendar")
        return ".ics";
    return std::string();
}

}  // namespace

CFileFolderAction::CFileFolderAction(std::filesystem::path folder, std::string mimeType, platform::FileSystem& fs)
    : m_fs(fs), m_folder(std::move(folder)), m_mimeType(std::move(mimeType)) {}

CFileFolderAction::~CFileFolderAction() {
    for (PendingWrite& write : m_pending) {
        write.file.reset();
        (void)m_fs.remove(write.temp);  // a stray temporary file is removed at serve's start
        if (write.mode == platform::RenameMode::kNoReplace)
            releaseName(m_folder / write.name);
    }
}

platform::Status CFileFolderAction::writePending(const std::string& name, std::string_view content,
                                                 platform::RenameMode mode) {
    if (m_pending.size() >= kMaxPendingWrites && !CommitWrites())
        return platform::Status::Error("the cards written before could not be committed");
    std::unique_ptr<platform::WritableFile> file;
    std::filesystem::path temp;
    for (int attempt = 0; attempt < kMaxTempAttempts && !file; ++attempt) {
        temp = tempPathIn(m_folder);
        platform::Status created = m_fs.createFile(temp, platform::CreateMode::kNew, 0644, file);
        if (!created.ok() && created.sysError() != EEXIST)
            return created;
    }
    if (!file)
        return platform::Status::Error("no free temporary name in " + m_folder.string(), EEXIST);
    if (platform::Status written = file->append(content); !written.ok()) {
        file.reset();
        (void)m_fs.remove(temp);
        return written;
    }
    file->startFlush();  // the commit's flush then finds most of the work done
    m_pending.push_back(PendingWrite{std::move(file), std::move(temp), name, mode});
    return platform::Status::Ok();
}

bool CFileFolderAction::commitIfPending(const std::string& name) {
    for (const PendingWrite& write : m_pending) {
        if (write.name == name)
            return CommitWrites();
    }
    return true;
}

bool CFileFolderAction::CommitWrites() {
    std::vector<PendingWrite> pending;
    pending.swap(m_pending);
    // Every card's content reaches the disk before any of them takes its name; the flushes wait
    // together, so the journal commits them as one.
    std::vector<platform::WritableFile*> files;
    files.reserve(pending.size());
    for (PendingWrite& write : pending)
        files.push_back(write.file.get());
    bool ok = m_fs.syncFiles(files).ok();
    for (PendingWrite& write : pending) {
        if (ok && write.mode == platform::RenameMode::kReplace) {
            platform::FileInfo old;  // the card replaced keeps its permissions
            if (m_fs.stat(m_folder / write.name, old).ok())
                (void)write.file->setPermissions(old.permissions);
        }
        if (!write.file->close().ok())
            ok = false;
        write.file.reset();
    }
    bool renamed = false;
    for (PendingWrite& write : pending) {
        const std::filesystem::path target = m_folder / write.name;
        if (ok && m_fs.rename(write.temp, target, write.mode).ok()) {
            renamed = true;
        } else {
            ok = false;
            (void)m_fs.remove(write.temp);
            // Not written: the listing is read again rather than trusted.
            m_keys.erase(write.name);
            m_scanned = false;
        }
        if (write.mode == platform::RenameMode::kNoReplace)
            releaseName(target);
    }
    if (renamed || m_folderChanged) {
        // The names made and removed survive a power loss only with the folder flushed.
        if (!m_fs.syncFolder(m_folder).ok())
            ok = false;
        m_folderChanged = false;
    }
    return ok;
}

bool CFileFolderAction::IsSafeItemName(const std::string& name) {
    return platform::text::IsSafeFileName(name, {kMaxNameBytes, /*allowHidden=*/false});
}

std::string CFileFolderAction::ChangeKeyOf(const uint8_t* data, size_t size) {
    MD5Context context;
    CUtility::MD5Init(&context);
    CUtility::MD5Update(&context, data, size);
    uint8_t digest[16];
    CUtility::MD5Final(digest, &context);
    return platform::text::ToHex(std::string_view(reinterpret_cast<const char*>(digest), sizeof digest),
                                 platform::text::HexDigits::kLower);
}

platform::Status CFileFolderAction::readItem(const std::string& name, std::string* content) const {
    if (!IsSafeItemName(name))
        return platform::Status::NotFound("not found: no item may be called " + name);
    return m_fs.readFile(m_folder / name, *content);
}

bool CFileFolderAction::scan() {
    if (!m_pending.empty() && !CommitWrites())
        return false;
    std::vector<std::string> names;
    if (!m_fs.listFolder(m_folder, names).ok())
        return false;  // never an empty folder: that would read as every item deleted
    std::map<std::string, std::string> keys;
    for (const std::string& name : names) {
        platform::FileInfo info;
        if (!IsSafeItemName(name))
            continue;
        if (platform::Status found = m_fs.stat(m_folder / name, info); !found.ok()) {
            if (found.notFound())
                continue;  // removed since the listing: not an item any more
            return false;
        }
        if (info.type != platform::FileType::kRegular)
            continue;
        std::string content;
        if (platform::Status read = readItem(name, &content); !read.ok()) {
            if (read.notFound())
                continue;  // removed between listing and reading: not an item any more
            return false;  // there but unreadable: not a deleted item
        }
        keys[name] = ChangeKeyOf(reinterpret_cast<const uint8_t*>(content.data()), content.size());
    }
    m_keys = std::move(keys);
    m_scanned = true;
    return true;
}

int CFileFolderAction::GetRootItemInfo(DB_ITEM_INFO_* info) {
    platform::FileInfo folder;
    if (!m_fs.stat(m_folder, folder).ok() || folder.type != platform::FileType::kDirectory)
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
    if (!commitIfPending(guid))
        return 0;
    std::string content;
    if (!readItem(guid, &content).ok())
        return 0;
    data->assign(content.begin(), content.end());
    return 1;
}

bool CFileFolderAction::createNew(const uint8_t* data, size_t size, std::string* name) {
    const std::string stem = "srv-" + ChangeKeyOf(data, size).substr(0, 16);
    const std::string extension = extensionFor(m_mimeType);
    const std::string_view content(reinterpret_cast<const char*>(data), size);
    for (int attempt = 0; attempt < kMaxNameAttempts; ++attempt) {
        const std::string candidate = stem + (attempt == 0 ? std::string() : "-" + std::to_string(attempt)) + extension;
        if (m_groupCommit) {
            // The name is reserved here and taken at the commit (which fails rather than
            // replace a card another process made under it meanwhile).
            const std::filesystem::path path = m_folder / candidate;
            if (!reserveName(path))
                continue;  // another session's new card waits for this name
            platform::FileInfo info;
            const platform::Status found = m_fs.stat(path, info, platform::FollowLinks::kNo);
            if (found.ok()) {
                releaseName(path);
                continue;  // taken
            }
            if (!found.notFound() || !writePending(candidate, content, platform::RenameMode::kNoReplace).ok()) {
                releaseName(path);
                return false;
            }
            *name = candidate;
            return true;
        }
        // A no-replace write never takes an existing name, so two writers cannot share one.
        const platform::Status written = m_fs.writeFileAtomically(
            m_folder / candidate, content, itemWrite(m_folder, platform::RenameMode::kNoReplace));
        if (written.ok()) {
            *name = candidate;
            return true;
        }
        if (written.sysError() != EEXIST)
            return false;
    }
    return false;
}

bool CFileFolderAction::takes(const std::string& mimeType) const {
    if (mimeType.empty() || m_acceptedTypes.empty())
        return true;
    for (const std::string& type : m_acceptedTypes) {
        if (type == mimeType)
            return true;
    }
    return false;
}

int CFileFolderAction::Add(const std::string& mimeType, const std::string& parentGuid, const uint8_t* data, size_t size,
                           std::string* newGuid, std::string* value) {
    if (!takes(mimeType))
        return 415;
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

int CFileFolderAction::Replace(const std::string& /*parentGuid*/, const std::string& mimeType, const std::string& guid,
                               const uint8_t* data, size_t size, std::string* value) {
    if (!takes(mimeType))
        return 415;
    if (!IsSafeItemName(guid))
        return 404;
    if (!commitIfPending(guid))
        return 500;
    const std::filesystem::path path = m_folder / guid;
    platform::FileInfo info;
    if (platform::Status found = m_fs.stat(path, info); !found.ok() || info.type != platform::FileType::kRegular)
        return found.ok() || found.notFound() ? 404 : 500;
    const std::string_view content(reinterpret_cast<const char*>(data), size);
    const platform::Status written =
        m_groupCommit ? writePending(guid, content, platform::RenameMode::kReplace)
                      : m_fs.writeFileAtomically(path, content, itemWrite(m_folder, platform::RenameMode::kReplace));
    if (!written.ok())
        return 500;
    *value = ChangeKeyOf(data, size);
    m_keys[guid] = *value;
    return 200;
}

int CFileFolderAction::Delete(const std::string& /*parentGuid*/, int /*isFolder*/, const std::string& guid) {
    if (!IsSafeItemName(guid))
        return 404;
    if (!commitIfPending(guid))
        return 500;
    const platform::Status removed = m_fs.remove(m_folder / guid);
    if (removed.ok() || removed.notFound())
        m_keys.erase(guid);
    if (removed.ok())
        m_folderChanged = true;
    return removed.ok() ? 200 : removed.notFound() ? 211 : 500;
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
        if (!commitIfPending(name))
            return 0;
        std::string content;
        if (readItem(name, &content).ok() && content.size() == size &&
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
        (void)m_fs.remove(m_folder / name);  // a file already gone is just as deleted
    }
    m_keys.clear();
}

int CFileFolderAction::GetFilteringValue(const std::string& /*guid*/, std::vector<CFilterCheckFieldData>* /*values*/) {
    return 1;
}
