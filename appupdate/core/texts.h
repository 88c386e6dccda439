// Tidewater's texts by resource number (strings/tidewater_<lcid>.ts), looked up in the calling
// thread's UI language with clientcommon::LoadText.
#pragma once

#include <cstdint>

namespace tidewater {

inline constexpr uint32_t kTextCancel = 107;           // "Cancel"
inline constexpr uint32_t kTextRetryQuestion = 108;    // "Internet connection failed. Try Update again?"
inline constexpr uint32_t kTextOk = 112;               // "OK"
inline constexpr uint32_t kTextNoWidgets = 135;        // "There is nothing to update (no widgets installed)."
inline constexpr uint32_t kTextStep1 = 136;            // "Step 1" .. "Step 4": 136, 138, 140, 142
inline constexpr uint32_t kTextSelectUpdate = 137;     // "Select update"
inline constexpr uint32_t kTextDownload = 139;         // "Download"
inline constexpr uint32_t kTextInstallUpdate = 141;    // "Install update"
inline constexpr uint32_t kTextDone = 143;             // "Done"
inline constexpr uint32_t kTextDownloading = 144;      // "Downloading files to update from the server..."
inline constexpr uint32_t kTextInstalling = 146;       // "Installing update files..."
inline constexpr uint32_t kTextDetails = 147;          // "[Update details]"
inline constexpr uint32_t kTextNothingOffered = 148;   // "There is no item to update."
inline constexpr uint32_t kTextSelectWidget = 149;     // "Select more than one widget."
inline constexpr uint32_t kTextCaption = 150;          // "Widget update"
inline constexpr uint32_t kTextCancelQuestion = 1017;  // "Do you want to cancel the update?"

// Told beyond the dialog's own texts: what became of a widget that was not simply updated.
inline constexpr uint32_t kTextNotFound = 160;      // "The update file was not found on the server."
inline constexpr uint32_t kTextRefused = 161;       // "refused, the package is not safe to install: %s"
inline constexpr uint32_t kTextDeferred = 162;      // "completed when ZEL starts next"
inline constexpr uint32_t kTextNotInstalled = 163;  // "not installed: %s"
inline constexpr uint32_t kTextUnpacking = 164;     // "Unpacking update files..."
inline constexpr uint32_t kTextUnusableName = 165;  // "its file name cannot be used here"

}  // namespace tidewater
