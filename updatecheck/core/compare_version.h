// CompareVersion: which of two package versions is newer, as the live-update check decides
// whether the update server offers a full update. A version is dotted (or comma-separated)
// decimal numbers; the first four decide.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace watchtower {

// The result when either side is empty after trimming: never an update.
inline constexpr int kVersionMissing = -99;
// Only the first kComparedParts numbers count; missing ones are 0.
inline constexpr size_t kComparedParts = 4;
// A version is read up to this many parts of at most kMaxPartLength characters each; the
// rest of a longer part is ignored (beyond it a number saturates anyway).
inline constexpr size_t kMaxParts = 255;
inline constexpr size_t kMaxPartLength = 39;

// White space (blank, tab, CR, LF, VT, FF) cut from both ends.
std::string_view TrimSpace(std::string_view text);

// The numbers of a trimmed version: split at every "." and ",", each part read like _wtoi
// (leading white space and sign, then digits; 0 when there are none) and taken as unsigned
// 32 bits, as the comparison sees it.
std::vector<uint32_t> VersionParts(std::string_view version);

// 1 when `offered` is newer than `installed`, -1 when older, 0 when the first four numbers
// are equal, kVersionMissing when either is empty. Only 1 means "update available". Each call
// is traced to the debugger output.
int CompareVersion(std::string_view offered, std::string_view installed);

}  // namespace watchtower
