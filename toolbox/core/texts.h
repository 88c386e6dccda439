// Cobble's texts by resource number (strings/cobble_<lcid>.ts), looked up in the calling
// thread's UI language with clientcommon::LoadText, and the few it shows as they stand.
#pragma once

#include <cstdint>
#include <string_view>

namespace cobble {

inline constexpr uint32_t kTextAboutMenu = 101;       // "&About ZEL Toolbox ..."
inline constexpr uint32_t kTextDownloading = 102;     // "Downloading %s..."
inline constexpr uint32_t kTextCancel = 104;          // "Cancel"
inline constexpr uint32_t kTextAbnormalData = 105;    // "Abnormal data."
inline constexpr uint32_t kTextNoServer = 106;        // "Connecting to the server failed."
inline constexpr uint32_t kTextDownloadFailed = 107;  // "Downloading the file failed."
inline constexpr uint32_t kTextRemoving = 108;        // "Removing %s..."
inline constexpr uint32_t kTextRemoveQuestion = 109;  // "Remove '%s'?"
inline constexpr uint32_t kTextCaption = 110;         // "Toolbox"

// Told beyond the windows' own texts: a widget the request names that is not there, a package
// that is not installed, a folder that is not removed.
inline constexpr uint32_t kTextNotOffered = 111;    // "The widget to install is not among the new widgets."
inline constexpr uint32_t kTextNotInstalled = 112;  // "The widget to remove is not installed. Nothing was removed."
inline constexpr uint32_t kTextBadFolderName =
    113;                                          // "'%s' is not the name of a widget's folder. Nothing was removed."
inline constexpr uint32_t kTextNotRemoved = 114;  // "'%s' was not removed completely: %s"
inline constexpr uint32_t kTextRefused = 115;     // "The package of '%s' is not safe to install ... (%s)"
inline constexpr uint32_t kTextUnpacking = 116;   // "Unpacking %s..."
inline constexpr uint32_t kTextNotInstallable = 117;  // "'%s' could not be installed: %s"
inline constexpr uint32_t kTextUnusableName = 118;    // "its file name cannot be used here"

// The About box.
inline constexpr uint32_t kTextAboutCaption = 120;  // "About ZEL Toolbox"
inline constexpr uint32_t kTextAboutVersion = 121;  // "ZEL Toolbox Version 1.0"
inline constexpr uint32_t kTextCopyright = 122;
inline constexpr uint32_t kTextOk = 123;

// Shown as they stand, in every language.
inline constexpr std::string_view kInvalidModeParam = "Invalid Mode param";
inline constexpr std::string_view kInvalidXmlSearch = "INVALID XML!";
inline constexpr std::string_view kInvalidXmlRemove = "Invalid xml Data";

}  // namespace cobble
