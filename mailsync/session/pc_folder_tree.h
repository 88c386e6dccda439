// The PC's mail folders as the folder-selection dialog shows them: one root per mail store
// (named as the store), and below it the store's mail folders. A folder's path in a pairing is
// the names from the store down to it, so its first element is the store's name.
//
// Threads: the user-interface thread (the dialog reads it once when it opens).
#pragma once

#include <string>
#include <vector>

#include "mailsync/session/folder_node.h"
#include "platform/win/status.h"

namespace saltmarsh {

// Reads every store's mail folders. A store or folder that cannot be listed fails the whole
// read (an incomplete tree would offer folders as if they were all).
[[nodiscard]] platform::Status ReadPcFolderTree(std::vector<FolderNode>* stores);

// Whether `path` ("Mailbox/Inbox/Work") names a folder of `stores`.
bool PcFolderTreeHas(const std::vector<FolderNode>& stores, const std::string& path);

}  // namespace saltmarsh
