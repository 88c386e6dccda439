// MaildirFolders: the Maildir store's folders. The Maildir root is the Inbox (its cur/ new/
// tmp/); a Maildir++ folder ".A.B" (a directory of the root with cur/) is Inbox\A\B. Folders are
// listed from the directory, named by their ids (FolderIds), made, moved and removed whole,
// each with one rename, so another mail client never sees one half made or half gone.
//
// What the store keeps of a folder's messages is not kept here: the store drops it around a
// move or removal (MaildirStore::moveFolder, deleteFolder).
//
// Ownership: borrows the file system, the store's LastError and its folder ids, which must
// outlive it. Threads: one at a time, the store's.
#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "platform/mapi/folder_ids.h"
#include "platform/mapi/last_error.h"
#include "platform/mapi/mapi_codes.h"
#include "platform/win/file_system.h"

namespace mapi::detail {

struct FolderInfo {
    std::string dir;          // "" for the Inbox
    std::string id;           // 16 random bytes
    std::string displayName;  // decoded last component; "Inbox" for the root
};

// A move of a folder with everything below it, as planned by MaildirFolders::planMove.
struct FolderMove {
    std::string target;       // the folder's new directory
    std::string displayName;  // its name there
    // Old → new directory, the folder first; empty when the folder stays where it is.
    std::vector<std::pair<std::string, std::string>> renames;
};

class MaildirFolders {
public:
    static constexpr const char* kInboxName = "Inbox";
    // Longest folder directory name.
    static constexpr size_t kMaxDirName = 255;

    MaildirFolders(platform::FileSystem& fs, std::filesystem::path root, LastError& errors, FolderIds& ids);

    // As MaildirStore::listFolders, folderById, children, folderIdOfDir, parentDir.
    HRESULT list(std::vector<FolderInfo>& out);
    HRESULT byId(const std::string& id, FolderInfo& out);
    HRESULT children(const std::string& dir, std::vector<FolderInfo>& out);
    std::string idOfDir(const std::string& dir);
    static std::string parentDir(const std::string& dir);

    // As MaildirStore::createFolder: built complete under tmp/ and renamed into place.
    HRESULT create(const std::string& parentDir, const std::string& name, bool openIfExists, FolderInfo& out);

    // Moving `dir` to `newName` under `newParentDir` goes in three steps, so that the store can
    // write back and forget what it keeps of the folders around the renames: planMove checks
    // the move (the Inbox cannot move, nor a folder below itself; no name may be taken, none
    // too long); applyMove renames every directory, the folder first (a failure part-way
    // loses nothing: what was renamed keeps its contents under its new name, the rest under
    // the old one); moved lists the folders again and gives the folder at its new place.
    HRESULT planMove(const std::string& dir, const std::string& newParentDir, const std::string& newName,
                     FolderMove& move);
    HRESULT applyMove(const FolderMove& move);
    HRESULT moved(const FolderMove& move, FolderInfo& out);

    // Removing `dir` goes in two steps, so that the store can check the folders' messages in
    // between: subtree gives `dir` and every folder below it (MAPI_E_NO_ACCESS for the Inbox,
    // MAPI_E_NOT_FOUND when it is no folder, MAPI_E_HAS_FOLDERS when it has sub-folders and
    // `withFolders` is false); remove takes each directory out of the Maildir with one rename,
    // the deepest first, then removes it from the staging place, and calls `removedOne` for
    // each (a failure part-way leaves a folder with fewer sub-folders, never a sub-folder whose
    // parent is gone).
    HRESULT subtree(const std::string& dir, bool withFolders, std::vector<std::string>& doomed);
    HRESULT remove(std::vector<std::string> doomed, const std::function<void(const std::string&)>& removedOne);

private:
    platform::FileSystem& m_fs;  // borrowed
    std::filesystem::path m_root;
    LastError& m_errors;                        // borrowed
    FolderIds& m_ids;                           // borrowed
    std::map<std::string, std::string> m_dirs;  // folder id → dir, as last listed
};

}  // namespace mapi::detail
