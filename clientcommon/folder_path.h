// Folder creation and the path pieces the update programs take apart. Paths are file paths
// with "/" separators; every function here is pure text work except CreateFolderPath and
// FileExists. Any thread.
#pragma once

#include <string>
#include <string_view>

#include "platform/text/file_name.h"

namespace clientcommon {

// Makes sure the folder `path` (at most 260 characters; a trailing "/" is allowed) exists,
// creating missing parents: it tries the full path, cuts at the last "/" while creation fails
// for a missing parent, then goes down again. At most kMaxFolderAttempts creations are tried
// in one call, so only a few missing levels are made at once. True when the folder exists at
// the end; false on any other failure (the levels made so far stay).
bool CreateFolderPath(std::string_view path);
inline constexpr int kMaxFolderAttempts = 10;
inline constexpr size_t kMaxPathLength = 260;

// "a/b/c.zip" -> folder "a/b/" (with its separator; empty without one), name "c.zip",
// title "c" (the name up to its last "."), extension "zip" (without the dot; empty when the
// name has no ".").
std::string PathFolder(std::string_view path);
std::string PathFileName(std::string_view path);
std::string PathFileTitle(std::string_view path);
std::string PathExtension(std::string_view path);

// The file name of an address: the text after its last "/" once the query ("?...") and
// fragment ("#...") are cut off.
std::string UrlFileName(std::string_view url);

// True when `path` names an existing regular file.
bool FileExists(std::string_view path);

// True when `name` can stand as one file or folder name inside a folder chosen by the program:
// not empty, not "." or "..", no "/" or "\\", no control character (below 0x20 or 0x7F),
// well-formed UTF-8, at most 255 bytes (platform::text::IsSafeFileName). Names from a server, a
// list or an archive are checked with it before they become part of a path.
inline bool IsSafeFileName(std::string_view name) {
    return platform::text::IsSafeFileName(name);
}

}  // namespace clientcommon
