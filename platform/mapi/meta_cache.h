// The per-folder metadata cache: what listing needs of each message file (the envelope), kept
// in a file inside the folder's directory so an unchanged folder is listed without parsing its
// messages again.
//
// An entry is served only when the file's identity matches exactly: device, inode, size,
// modification time and status-change time with nanoseconds, and file name. Every write to a
// file changes its status-change time, which no program can set back, so a rewritten file never
// matches an old entry. The cache file is written atomically and ignored as a whole when it is
// damaged (magic, bounds and checksum are checked), so the worst case is a slower listing.
//
// Not thread-safe; the store uses one instance per folder directory on its thread.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "platform/mapi/mime_message.h"
#include "platform/win/file_system.h"
#include "platform/win/status.h"

namespace mapi::detail {

struct FileKey {
    uint64_t device = 0;
    uint64_t inode = 0;
    uint64_t size = 0;
    int64_t mtimeNs = 0;
    int64_t ctimeNs = 0;
    bool operator==(const FileKey&) const = default;
};

class MetaCache {
public:
    // Name of the cache file inside a folder directory.
    static constexpr const char* kFileName = "zelwork-meta.cache";

    // Reads the cache file through `fs`; a missing, unreadable or damaged file gives an empty
    // cache (a cache only saves work).
    static MetaCache Load(platform::FileSystem& fs, const std::filesystem::path& file);

    // The envelope cached for `fileName` when its key matches `key`, else nullptr. Borrowed:
    // valid until the next put/retainOnly.
    const Envelope* find(const std::string& fileName, const FileKey& key) const;
    void put(const std::string& fileName, const FileKey& key, Envelope envelope);
    // The entry of `from` now belongs to the file renamed to `to`, whose key is now `key`.
    void rename(const std::string& from, const std::string& to, const FileKey& key);
    // Drops entries whose file name is not in `names` (files gone from the folder).
    void retainOnly(const std::unordered_set<std::string>& names);

    bool dirty() const { return m_dirty; }
    size_t size() const { return m_entries.size(); }
    // Writes the cache file atomically through `fs` when dirty.
    [[nodiscard]] platform::Status save(platform::FileSystem& fs, const std::filesystem::path& file);

    // The file format, exposed for tests and the fuzz target. decode() is all-or-nothing.
    std::string encode() const;
    [[nodiscard]] bool decode(std::string_view bytes);

private:
    struct Entry {
        FileKey key;
        Envelope envelope;
    };
    std::unordered_map<std::string, Entry> m_entries;
    bool m_dirty = false;
};

}  // namespace mapi::detail
