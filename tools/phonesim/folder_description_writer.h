// FolderDescriptionWriter: the phone's folder description ("Email-Folder Info for Sync") of the
// store's folders, as PhoneStore::FolderDescription says: a root "Folder" named "/" holding
// every folder, nested, each with its ACL and, when its directory can be looked at, its
// modification time; a top-level folder named "Inbox", "Sent", "Outbox" or "Drafts" (in any
// case) is marked Received, Sent or UnSent.
//
// Ownership: borrows the file system and the tree, which must outlive it. Threads: one at a
// time, the store's.
#pragma once

#include <filesystem>
#include <string>

#include "platform/win/file_system.h"
#include "tools/phonesim/item_tree.h"

namespace phonesim {

class FolderDescriptionWriter {
public:
    FolderDescriptionWriter(platform::FileSystem& files, const ItemTree& tree, std::filesystem::path dir);

    // UTF-8 XML bytes.
    std::string write() const;

private:
    // The folders in `parent`, `depth` levels below the root, each with those below it.
    void writeFolders(const std::string& parent, int depth, std::string& out) const;

    platform::FileSystem& m_files;  // borrowed
    const ItemTree& m_tree;         // borrowed
    std::filesystem::path m_dir;
};

}  // namespace phonesim
