// The phone's mail folders as the folder-selection dialog shows them, read from the folder
// description the phone sends ("Email-Folder Info for Sync"). The root is the description's
// root ("/"), the phone itself; below it the phone's folders by name.
//
// Threads: any; no state.
#pragma once

#include <string_view>

#include "mailsync/session/folder_node.h"
#include "platform/win/status.h"

namespace saltmarsh {

// Reads `description` into `root`. A description that cannot be read fails with the parser's
// code in the reason, and leaves `root` as it was.
[[nodiscard]] platform::Status ReadPhoneFolderTree(std::string_view description, FolderNode* root);

}  // namespace saltmarsh
