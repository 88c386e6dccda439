// MessageReader: reads the Maildir store's message files, cheaply. A file's identity comes from
// a stat through an open cur/ or new/ folder (one path component); its envelope comes from the
// folder's metadata cache (MetaCache) while the identity matches, else from parsing the file.
// It also keeps, per folder, the names seen there lately (by listings and by the store's own
// writes), so that writing a cache back drops the entries of files gone.
//
// Ownership: borrows the file system and the store's LastError, which must outlive it; owns the
// open folders (at most kMaxOpenSubdirs) and the caches, written back by flushCaches() only.
// Threads: one at a time, the store's.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "platform/mapi/last_error.h"
#include "platform/mapi/mapi_codes.h"
#include "platform/mapi/message_file.h"
#include "platform/mapi/meta_cache.h"
#include "platform/mapi/mime_message.h"
#include "platform/win/file_system.h"

namespace mapi::detail {

class MessageReader {
public:
    // Listing goes folder by folder: a small set of open folders serves it, and a store with
    // thousands of folders never runs the process out of descriptors.
    static constexpr size_t kMaxOpenSubdirs = 64;

    MessageReader(platform::FileSystem& fs, std::filesystem::path root, LastError& errors);

    // The identity of the file. MAPI_E_NOT_FOUND when it is gone or no regular file; any other
    // failure is kept in the LastError.
    HRESULT statKey(const MessageFile& file, FileKey& key);
    // As MaildirStore::readEnvelope and readContent.
    HRESULT readEnvelope(const MessageFile& file, Envelope& envelope, FileKey& key, bool keyIsFresh);
    HRESULT readContent(const MessageFile& file, Envelope& envelope, MessageContent& content, FileKey& key);

    // The names seen in folder `dir` (made empty when unknown), for a listing to fill afresh.
    std::unordered_set<std::string>& listedIn(const std::string& dir) { return m_listed[dir]; }
    // The file moved from tmp/ `tempName` to `file` (whose identity is now `key`): its cached
    // envelope follows it.
    void followRename(const std::string& tempName, const MessageFile& file, const FileKey& key);
    // Writes every changed cache back, without the entries of files no longer seen. Failures
    // only cost speed next time.
    void flushCaches();
    // Drops what is kept of folder `dir` (after it was removed).
    void forgetFolder(const std::string& dir);
    // Drops what is kept of folder `dir` and the folders below it (after a move); caches are
    // reloaded from their new place.
    void forgetTree(const std::string& dir);

private:
    platform::FolderHandle* subdirHandle(const MessageFile& file);
    void closeSubdirs(const std::string& dir);
    MetaCache& cacheFor(const std::string& dir);
    HRESULT parseFile(const MessageFile& file, Envelope& envelope, MessageContent* content, FileKey& key);

    platform::FileSystem& m_fs;  // borrowed
    std::filesystem::path m_root;
    LastError& m_errors;  // borrowed
    // Open cur/ and new/ directories ("<dir>/<subdir>" → handle), so a message's stat walks one
    // path component instead of the whole path. Closed with the reader or when the folder is
    // moved or deleted through the store.
    std::unordered_map<std::string, std::unique_ptr<platform::FolderHandle>> m_subdirs;
    std::unordered_map<std::string, MetaCache> m_caches;                        // dir → cache
    std::unordered_map<std::string, std::unordered_set<std::string>> m_listed;  // dir → names seen
};

}  // namespace mapi::detail
