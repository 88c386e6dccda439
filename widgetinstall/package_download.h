// Queueing a widget's package with the multi-file downloader: the file keeps the name its
// address ends in, in the folder the installer chose. That name comes from the server, so it
// must be one plain file name (clientcommon::IsSafeFileName) before it becomes a path; a
// package whose address ends in no such name is not queued.
//
// Threads: the downloader's owner's thread, while no run is going on.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "clientcommon/http_multi_file_down.h"

namespace widgetinstall {

// The file name of `address` (its last part, without query or fragment) when it is a safe file
// name; nullopt otherwise.
std::optional<std::string> PackageFileName(std::string_view address);

// Queues `address` to `folder` + its file name in package mode (binary patch, mode 1). The
// local path, or nullopt (nothing queued) when the address ends in no usable name.
std::optional<std::string> QueuePackage(clientcommon::CHttpMultiFileDown& downloader, const std::string& address,
                                        const std::string& folder, platform::HWND progressWindow,
                                        platform::HWND ownerWindow);

}  // namespace widgetinstall
