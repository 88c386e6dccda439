// FolderIds: the random ids that name the Maildir store's folders. Every folder directory holds
// a small file with its id, so its entry identifier survives a rename or move of the directory.
// An id read is remembered with the identity of its file: a listing then needs one stat of the
// file instead of reading it again. A directory replaced by another program has no id file or
// another one, so it is read afresh.
//
// Ownership: borrows the file system and the store's LastError, which must outlive it.
// Threads: one at a time, the store's.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "platform/mapi/last_error.h"
#include "platform/mapi/mapi_codes.h"
#include "platform/win/file_system.h"

namespace mapi::detail {

class FolderIds {
public:
    // The id file's name inside a folder directory.
    static constexpr const char* kFileName = "zelwork-folder-id";
    static constexpr size_t kIdBytes = 16;

    FolderIds(platform::FileSystem& fs, std::filesystem::path root, LastError& errors);

    // The id of the folder directory `folder` from its id file, made when it has none. `seen`
    // holds the ids given out in this listing: a directory copied by another program carries
    // its original's id, so the later one gets a fresh id and an id never names two folders.
    // An id file that exists but cannot be read is a failure: a fresh id would make the folder
    // a new one. A Maildir that cannot be written gets ids derived from the directory names.
    HRESULT readOrCreate(const std::filesystem::path& folder, std::unordered_set<std::string>& seen, std::string& id);
    // readOrCreate for Maildir++ folder `dir` ("" for the Inbox), through the remembered ids.
    HRESULT idOf(const std::string& dir, std::unordered_set<std::string>& seen, std::string& id);
    // The bytes an id file's text spells in hex (trailing blanks and line ends ignored); false
    // when it spells none.
    static bool parse(std::string text, std::string& id);

    // Forgets the remembered id of folder `dir`; forgetTree also those of the folders below it.
    void forget(const std::string& dir) { m_remembered.erase(dir); }
    void forgetTree(const std::string& dir);

private:
    struct RememberedId {
        uint64_t inode = 0;
        int64_t mtimeNs = 0;
        std::string id;
    };
    // The identity of the id file `idFile`; false when there is no regular file (or it
    // cannot be looked at: then it is read, and that says why).
    bool identity(const std::filesystem::path& idFile, uint64_t& inode, int64_t& mtimeNs);

    platform::FileSystem& m_fs;  // borrowed
    std::filesystem::path m_root;
    LastError& m_errors;                                         // borrowed
    std::unordered_map<std::string, RememberedId> m_remembered;  // dir → id
};

}  // namespace mapi::detail
