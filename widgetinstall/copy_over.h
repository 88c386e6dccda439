// Putting a new copy of a file in place of the old one so that the old one is never lost: the
// copy is written beside the destination under a temporary name, flushed, and renamed over it.
// Until the rename the destination holds its old content; when anything fails, it still does
// and the temporary file is gone. A read-only destination is made writable first (as the
// widgets' home system needs before a file can be replaced), and missing folders on the way
// to it are made.
//
// Threads: any; the callback runs on the calling thread.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>

#include "platform/win/file_system.h"

namespace widgetinstall {

// The copy goes in blocks of this size.
inline constexpr size_t kCopyBlockSize = 1024;

// Called after every block written, with the block's size.
using BlockWritten = std::function<void(size_t bytes)>;

// Copies `source` over `destination` (both file paths). notFound() when there is no source;
// any other failure leaves `destination` as it was.
[[nodiscard]] platform::Status CopyOver(platform::FileSystem& fs, const std::filesystem::path& source,
                                        const std::filesystem::path& destination, const BlockWritten& written = {});

}  // namespace widgetinstall
