/*
 * Reads message files for the store and keeps what makes rereading cheap. It holds open handles to
 * folder subdirectories for stat calls and a per-folder metadata cache of parsed envelopes keyed
 * by file name and FileKey. readEnvelope serves from the cache when the key still matches, and
 * parseFile reads the file between two stats and records the result. flushCaches trims each cache
 * to the names last listed in its folder and saves it, and the forget methods drop state for
 * folders that moved or vanished.
 */
#include "platform/mapi/message_reader.h"

#include <string_view>
#include <utility>
#include <vector>

#include "platform/mapi/maildir_fs.h"
#include "platform/win/debug_out.h"

namespace mapi::detail {
namespace fs = std::filesystem;

MessageReader::MessageReader(platform::FileSystem& fs, fs::path root, LastError& errors)
    : m_fs(fs), m_root(std::move(root)), m_errors(errors) {}

// Handles are keyed "<dir>/<subdir>", for example ".A.B/cur".
platform::FolderHandle* MessageReader::subdirHandle(const MessageFile& file) {
    std::string key = file.dir;
    key += '/';
    key += file.subdir;
    const auto it = m_subdirs.find(key);
    if (it != m_subdirs.end()) {
        return it->second.get();
    }
    // Once the cap is reached, every handle is dropped rather than one picked out for eviction.
    if (m_subdirs.size() >= kMaxOpenSubdirs) {
        m_subdirs.clear();
    }
    std::unique_ptr<platform::FolderHandle> handle;
    if (!m_fs.openFolder(folderPath(m_root, file.dir) / file.subdir, handle).ok()) {
        return nullptr;  // the caller looks at the whole path instead, and reports its failure
    }
    return m_subdirs.emplace(std::move(key), std::move(handle)).first->second.get();
}

void MessageReader::closeSubdirs(const std::string& dir) {
    for (auto it = m_subdirs.begin(); it != m_subdirs.end();) {
        // Everything before the last "/" of the key is the folder name.
        const std::string_view folder = std::string_view(it->first).substr(0, it->first.rfind('/'));
        // Matches the folder itself and those below it: for ".A" it closes ".A.B" but not ".AB".
        if (folder == dir || (folder.size() > dir.size() && folder.substr(0, dir.size() + 1) == dir + ".")) {
            it = m_subdirs.erase(it);
        } else {
            ++it;
        }
    }
}

HRESULT MessageReader::statKey(const MessageFile& file, FileKey& key) {
    platform::FileInfo info;
    platform::FolderHandle* folder = subdirHandle(file);
    // Without a handle the full path is stat'ed, not following links, so a link is not taken for
    // the message.
    const platform::Status found = folder != nullptr
                                       ? folder->statAt(file.fileName, info)
                                       : m_fs.stat(messagePath(m_root, file), info, platform::FollowLinks::kNo);
    if (!found.ok()) {
        return found.notFound() ? MAPI_E_NOT_FOUND : m_errors.fail(found);
    }
    // Anything but a regular file, a link included, is reported as not found.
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

MetaCache& MessageReader::cacheFor(const std::string& dir) {
    auto it = m_caches.find(dir);
    if (it == m_caches.end()) {
        it = m_caches.emplace(dir, MetaCache::Load(m_fs, folderPath(m_root, dir) / MetaCache::kFileName)).first;
    }
    return it->second;
}

HRESULT MessageReader::readEnvelope(const MessageFile& file, Envelope& envelope, FileKey& key, bool keyIsFresh) {
    // A fresh key was taken by the stat that located the file, so a second stat is skipped.
    if (!keyIsFresh) {
        if (HRESULT hr = statKey(file, key); FAILED(hr)) {
            return hr;
        }
    }
    MetaCache& cache = cacheFor(file.dir);
    // A hit needs the same name and the same key, so a file rewritten under its old name is parsed
    // again.
    if (const Envelope* cached = cache.find(file.fileName, key)) {
        envelope = *cached;
        return S_OK;
    }
    return parseFile(file, envelope, nullptr, key);
}

HRESULT MessageReader::readContent(const MessageFile& file, Envelope& envelope, MessageContent& content, FileKey& key) {
    return parseFile(file, envelope, &content, key);
}

HRESULT MessageReader::parseFile(const MessageFile& file, Envelope& envelope, MessageContent* content, FileKey& key) {
    std::string bytes;
    if (HRESULT hr = statKey(file, key); FAILED(hr)) {
        return hr;
    }
    if (platform::Status s = m_fs.readFile(messagePath(m_root, file), bytes); !s.ok()) {
        return s.notFound() ? MAPI_E_NOT_FOUND : m_errors.fail(s);
    }
    FileKey after;
    // Size and key must match before and after the read, which rules out a partial read of a file
    // being rewritten.
    if (statKey(file, after) != S_OK || !(after == key) || bytes.size() != key.size) {
        return MAPI_E_OBJECT_CHANGED;  // rewritten while we read it: the caller may open it again
    }
    ParseStoredMessage(bytes, envelope, content);
    cacheFor(file.dir).put(file.fileName, key, envelope);
    return S_OK;
}

void MessageReader::followRename(const std::string& tempName, const MessageFile& file, const FileKey& key) {
    cacheFor(file.dir).rename(tempName, file.fileName, key);
}

void MessageReader::flushCaches() {
    // Entries for files not in the folder's last listing are dropped before saving; folders never
    // listed keep theirs.
    for (auto& [dir, cache] : m_caches) {
        const auto listed = m_listed.find(dir);
        if (listed != m_listed.end()) {
            cache.retainOnly(listed->second);
        }
        const fs::path base = folderPath(m_root, dir);
        if (!isFolder(m_fs, base)) {
            continue;  // folder gone
        }
        if (platform::Status s = cache.save(m_fs, base / MetaCache::kFileName); !s.ok()) {
            platform::DebugOutF("mapi: metadata cache not saved: %s\n", s.reason().c_str());
        }
    }
}

void MessageReader::forgetFolder(const std::string& dir) {
    m_caches.erase(dir);
    m_listed.erase(dir);
    closeSubdirs(dir);
}

void MessageReader::forgetTree(const std::string& dir) {
    std::vector<std::string> stale;
    for (const auto& [d, cache] : m_caches) {
        if (d == dir || d.rfind(dir + ".", 0) == 0)
            stale.push_back(d);
    }
    for (const std::string& d : stale) {
        m_caches.erase(d);  // saved before the move; reloaded from the new place
        m_listed.erase(d);
    }
    closeSubdirs(dir);
}

}  // namespace mapi::detail
