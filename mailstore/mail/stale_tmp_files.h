// Stray files in a Maildir folder's tmp/. A delivery writes a message whole into tmp/ and then
// renames it into new/ or cur/; one interrupted by a crash leaves its file in tmp/ for good,
// where no reader looks. The usual Maildir rule clears them: a file in tmp/ not touched for 36
// hours is removed. A younger one is left alone, however it got there: another program's
// delivery may still be writing it.
//
// Threads: any; the file system is borrowed for the call.
#pragma once

#include <chrono>
#include <cstddef>
#include <filesystem>

#include "platform/win/file_system.h"

inline constexpr std::chrono::hours kStaleTmpAge{36};

// Removes the plain files in `folder`/tmp whose last modification is more than kStaleTmpAge
// before `now`; returns how many went. Anything that cannot be listed, looked at or removed is
// left for the next time (it is only clutter); sub-directories and links are never touched.
size_t RemoveStaleTmpFiles(platform::FileSystem& fs, const std::filesystem::path& folder,
                           std::chrono::system_clock::time_point now = std::chrono::system_clock::now());
