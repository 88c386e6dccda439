// Thin helpers over the file system calls the Maildir store makes: EINTR is handled here once,
// errors become result codes, directories are made and listed. Internal.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "platform/mapi/mapi_codes.h"
#include "platform/win/status.h"

namespace mapi::detail {

// Per-thread random engine for ids and temporary names.
std::mt19937_64& rng();
std::string randomBytes(size_t n);
std::string toHex(std::string_view bytes);
// Both cases accepted; false for odd lengths or other characters.
bool fromHex(std::string_view hex, std::string& out);

// open(2) retried on EINTR; -1 with errno on failure.
int openRetry(const char* path, int flags, mode_t mode = 0);
// write(2) until done; false with errno on failure.
bool writeAll(int fd, std::string_view bytes);
// fsync of a directory, so a rename in it is durable. Best effort.
void syncDir(const std::filesystem::path& dir);
// errno → the result code the store reports.
HRESULT errnoResult(int err);
bool isDir(const std::filesystem::path& p);
// Every name in `dir` ("." and ".." included). A folder that cannot be listed is a failure
// (notFound() when it does not exist), never an empty listing: an unreadable folder read as
// empty would look like every message in it was deleted.
[[nodiscard]] platform::Status readDirNames(const std::filesystem::path& dir, std::vector<std::string>& names);
// The store's result code for a failed Status: its errno mapped by errnoResult.
HRESULT statusResult(const platform::Status& status);
// Maildir++ folder directory names: "." then non-empty components separated by ".".
bool isFolderDirName(const std::string& name);
// Makes `dir` with cur/ new/ tmp/ (mode 0700); a subfolder also gets its "maildirfolder" file.
bool makeMaildir(const std::filesystem::path& dir, bool subfolder);

}  // namespace mapi::detail
