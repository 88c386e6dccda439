#include "platform/mapi/message_file.h"

#include <algorithm>

namespace mapi::detail {

std::string messagePath(const std::filesystem::path& root, const MessageFile& file) {
    // Plain concatenation: listing asks for every message's path, and composing a
    // std::filesystem::path re-splits it into components at every "/" step.
    std::string path = root.native();
    if (!file.dir.empty()) {
        path += '/';
        path += file.dir;
    }
    path += '/';
    path += file.subdir;
    path += '/';
    path += file.fileName;
    return path;
}

std::string sortedFlags(std::string flags) {
    std::sort(flags.begin(), flags.end());
    flags.erase(std::unique(flags.begin(), flags.end()), flags.end());
    return flags;
}

}  // namespace mapi::detail
