// Names from outside (a phone's folder names, a client's item ids, names in archives and lists)
// that become one file or folder name: the check that such a name stays where it is put.
//
// Threads: every function is reentrant and keeps no pointer to its arguments.
#pragma once

#include <cstddef>
#include <string_view>

namespace platform::text {

struct FileNameRules {
    size_t maxBytes = 255;    // the usual limit of one name on Linux file systems
    bool allowHidden = true;  // a leading '.' ("." and ".." are never allowed)
};

// True when `name` is one path component that means only itself: not empty, not "." or "..",
// no '/' or '\', no control characters (below 0x20, 0x7F), well-formed UTF-8 (so no overlong
// form of '/' or '.'), at most rules.maxBytes bytes, and hidden only when the rules allow.
bool IsSafeFileName(std::string_view name, const FileNameRules& rules = {});

}  // namespace platform::text
