// MessageFile: one message file of the Maildir store as found on disk, and where it lies.
// Internal.
#pragma once

#include <filesystem>
#include <string>

namespace mapi::detail {

struct MessageFile {
    std::string dir;       // folder directory name: "" for the Inbox, ".A.B" otherwise
    std::string subdir;    // "cur" or "new"
    std::string fileName;  // the whole file name
    std::string unique;    // the part before ":" (the message's identity)
    std::string flags;     // Maildir flag letters after ":2," (empty in new/)
    bool read() const { return flags.find('S') != std::string::npos; }
};

// The file's path in the Maildir at `root`: "<root>[/<dir>]/<subdir>/<fileName>".
std::string messagePath(const std::filesystem::path& root, const MessageFile& file);
// Maildir flag letters as a file name carries them: sorted, each once.
std::string sortedFlags(std::string flags);

}  // namespace mapi::detail
