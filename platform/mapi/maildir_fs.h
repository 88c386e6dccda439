// Small helpers of the Maildir store: random names, hex, the store's result codes for file
// system failures, folder paths, and making a Maildir folder. File access itself goes through
// platform::FileSystem. Internal.
#pragma once

#include <filesystem>
#include <random>
#include <string>
#include <string_view>

#include "platform/mapi/mapi_codes.h"
#include "platform/win/file_system.h"
#include "platform/win/status.h"

namespace mapi::detail {

// Per-thread random engine for ids and temporary names.
std::mt19937_64& rng();
std::string randomBytes(size_t n);
std::string toHex(std::string_view bytes);
// Both cases accepted; false for odd lengths or other characters.
bool fromHex(std::string_view hex, std::string& out);

// errno → the result code the store reports.
HRESULT errnoResult(int err);
// The store's result code for a failed Status: MAPI_E_NOT_FOUND for notFound(), else its errno
// mapped by errnoResult (MAPI_E_DISK_ERROR without one).
HRESULT statusResult(const platform::Status& status);
// Maildir++ folder directory names: "." then non-empty components separated by ".".
bool isFolderDirName(const std::string& name);
// The directory of Maildir++ folder `dir` ("" for the Inbox: the Maildir itself).
std::filesystem::path folderPath(const std::filesystem::path& root, const std::string& dir);
// True when `path` is a folder (links followed); false also when it cannot be looked at.
bool isFolder(platform::FileSystem& fs, const std::filesystem::path& path);
// Makes `dir` with cur/ new/ tmp/ (mode 0700), each where missing; a subfolder also gets its
// "maildirfolder" file.
[[nodiscard]] platform::Status makeMaildir(platform::FileSystem& fs, const std::filesystem::path& dir, bool subfolder);

}  // namespace mapi::detail
