#include "platform/mapi/pending_writes.h"

#include <cerrno>
#include <set>
#include <utility>
#include <vector>

#include "platform/mapi/maildir_fs.h"
#include "platform/win/debug_out.h"

namespace mapi::detail {
namespace fs = std::filesystem;

PendingWrites::PendingWrites(platform::FileSystem& fs, fs::path root, LastError& errors, MessageIndex& index,
                             MessageReader& reader)
    : m_fs(fs), m_root(std::move(root)), m_errors(errors), m_index(index), m_reader(reader) {}

PendingWrites::~PendingWrites() {
    discard();  // never committed: nobody was told these are stored
}

HRESULT PendingWrites::write(const std::string& dir, const std::string& unique, const std::string& flags,
                             const std::string& bytes, const MessageFile* replacing, MessageFile& out) {
    if (m_waiting.size() >= kMaxWaiting && m_waiting.count(unique) == 0) {
        if (HRESULT hr = flushWaiting(); FAILED(hr)) {
            return hr;
        }
    }
    const fs::path tmp = folderPath(m_root, dir) / "tmp";
    Write write;
    write.dir = dir;
    write.flags = sortedFlags(flags);
    const auto earlier = m_waiting.find(unique);
    std::string name = unique;
    if (earlier != m_waiting.end()) {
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
        return m_errors.fail(created);
    }
    write.tempName = name;
    if (earlier != m_waiting.end()) {
        write.replaces = std::move(earlier->second.replaces);
        const fs::path old = folderPath(m_root, earlier->second.dir) / "tmp" / earlier->second.tempName;
        m_reader.listedIn(earlier->second.dir).erase(earlier->second.tempName);
        earlier->second.file.reset();
        (void)m_fs.remove(old);  // ignored: a stray in tmp/ is never read
        m_waiting.erase(earlier);
    } else if (replacing != nullptr) {
        write.replaces = m_index.current(*replacing);
    }
    MessageFile f;
    f.dir = dir;
    f.subdir = "tmp";
    f.unique = unique;
    f.flags = write.flags;
    f.fileName = name;
    m_waiting.emplace(unique, std::move(write));
    m_index.put(unique, f);
    m_reader.listedIn(dir).insert(f.fileName);
    out = std::move(f);
    return S_OK;
}

HRESULT PendingWrites::commit() {
    HRESULT hr = flushWaiting();
    if (SUCCEEDED(hr) && FAILED(m_lostWrites)) {
        hr = m_lostWrites;  // an earlier flush dropped writes whose Statuses may be built already
    }
    m_lostWrites = S_OK;
    return hr;
}

HRESULT PendingWrites::settle() {
    return m_waiting.empty() ? S_OK : flushWaiting();
}

HRESULT PendingWrites::flushWaiting() {
    HRESULT result = flushAll();
    if (FAILED(result)) {
        m_lostWrites = result;
    }
    return result;
}

HRESULT PendingWrites::flushAll() {
    if (m_waiting.empty()) {
        return S_OK;
    }
    // 1. Every content on the disk: the disk is started on all of them first, then the flushes
    //    wait together, so the journal commits them as one.
    std::vector<platform::WritableFile*> files;
    files.reserve(m_waiting.size());
    for (auto& [unique, write] : m_waiting) {
        write.file->startFlush();
        files.push_back(write.file.get());
    }
    if (const platform::Status flushed = m_fs.syncFiles(files); !flushed.ok()) {
        const HRESULT hr = m_errors.fail(flushed);
        discard();
        return hr;
    }
    for (auto& [unique, write] : m_waiting) {
        if (const platform::Status flushed = write.file->close(); !flushed.ok()) {
            const HRESULT hr = m_errors.fail(flushed);
            discard();
            return hr;
        }
    }
    // 2. Each into cur/ under its Maildir name, the file it replaces removed.
    std::map<std::string, Write> waiting;
    waiting.swap(m_waiting);
    std::set<std::string> folders;
    HRESULT result = S_OK;
    for (auto& [unique, write] : waiting) {
        const fs::path temp = folderPath(m_root, write.dir) / "tmp" / write.tempName;
        MessageFile f;
        f.dir = write.dir;
        f.subdir = "cur";
        f.unique = unique;
        f.flags = write.flags;
        f.fileName = unique + ":2," + f.flags;
        if (FAILED(result)) {
            drop(unique, write);
            continue;
        }
        if (platform::Status moved = m_fs.rename(temp, messagePath(m_root, f)); !moved.ok()) {
            result = m_errors.fail(moved);
            drop(unique, write);
            continue;
        }
        if (write.replaces && messagePath(m_root, *write.replaces) != messagePath(m_root, f)) {
            // The new file is in place: a failure here leaves the old one beside it under the
            // same unique name, i.e. the same entry identifier: still one message to the phone.
            if (platform::Status removed = m_fs.remove(messagePath(m_root, *write.replaces));
                !removed.ok() && !removed.notFound()) {
                platform::DebugOutF("mapi: cannot remove replaced message: %s\n", removed.reason().c_str());
            }
            m_reader.listedIn(write.replaces->dir).erase(write.replaces->fileName);
            folders.insert(write.replaces->dir + "/" + write.replaces->subdir);
        }
        m_index.put(unique, f);
        m_reader.listedIn(write.dir).erase(write.tempName);
        m_reader.listedIn(write.dir).insert(f.fileName);
        // The rename changed only the file's ctime: its cached envelope follows it.
        FileKey key;
        if (m_reader.statKey(f, key) == S_OK) {
            m_reader.followRename(write.tempName, f, key);
        }
        folders.insert(write.dir + "/cur");
    }
    // 3. The names on the disk: one flush per folder. The Statuses wait for it, so it counts.
    for (const std::string& folder : folders) {
        const std::string dir = folder.substr(0, folder.rfind('/'));
        const std::string sub = folder.substr(folder.rfind('/') + 1);
        if (platform::Status synced = m_fs.syncFolder(folderPath(m_root, dir) / sub);
            !synced.ok() && SUCCEEDED(result)) {
            result = m_errors.fail(synced);
        }
    }
    return result;
}

void PendingWrites::drop(const std::string& unique, const Write& write) {
    (void)m_fs.remove(folderPath(m_root, write.dir) / "tmp" /
                      write.tempName);  // ignored: a stray in tmp/ is never read
    m_index.forget(MessageFile{write.dir, "tmp", write.tempName, unique, write.flags});
    if (write.replaces) {
        m_index.put(unique, *write.replaces);
    }
    m_reader.listedIn(write.dir).erase(write.tempName);
}

void PendingWrites::discard() {
    for (auto& [unique, write] : m_waiting) {
        write.file.reset();
        (void)m_fs.remove(folderPath(m_root, write.dir) / "tmp" / write.tempName);  // ignored
        if (const MessageFile* indexed = m_index.find(unique); indexed != nullptr && indexed->subdir == "tmp") {
            if (write.replaces) {
                m_index.put(unique, *write.replaces);
            } else {
                m_index.erase(unique);
            }
        }
        m_reader.listedIn(write.dir).erase(write.tempName);
    }
    m_waiting.clear();
}

}  // namespace mapi::detail
