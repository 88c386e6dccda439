// One folder of a folder tree as the folder-selection dialog shows it: its name and its
// sub-folders in order. A folder's path in a pairing is the names from the root down to it.
#pragma once

#include <string>
#include <vector>

namespace saltmarsh {

struct FolderNode {
    std::string name;
    std::vector<FolderNode> children;
};

}  // namespace saltmarsh
