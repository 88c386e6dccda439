// Watchtower's texts by resource number: the string resources of strings/watchtower_<lcid>.ts,
// looked up in the calling thread's UI language (platform/win/string_table.h), and the few
// texts the program shows as they stand.
//
// Threads: any thread with the program's string table installed.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace watchtower {

// Panels, headers and tabs.
inline constexpr uint32_t kTextAppUpdateHeader = 102;       // "* About ZEL Application Update"
inline constexpr uint32_t kTextAppUpdateDescription = 103;  // the same wording as 1010
inline constexpr uint32_t kTextAppUpdateAvailable = 104;    // "Application update is available."
inline constexpr uint32_t kTextCloseQuestion = 105;         // "ZEL needs to be shut down ..."
inline constexpr uint32_t kTextNoInternet = 106;            // "Internet connection is not available. ..."
inline constexpr uint32_t kTextNoDetails = 107;             // "There are no update details."
inline constexpr uint32_t kTextDeviceTab = 108;             // "Device Update"
inline constexpr uint32_t kTextUpdateTab = 109;             // "ZEL Update"
inline constexpr uint32_t kTextDeviceDescription = 110;     // "It updates a user's device software."
inline constexpr uint32_t kTextNoDevice = 111;              // "No device has been selected."
inline constexpr uint32_t kTextFullUpdateHeader = 1008;     // "* About ZEL Full Update"
inline constexpr uint32_t kTextFullUpdateDescription = 1010;
inline constexpr uint32_t kTextInstalledVersion = 1012;  // "Installed version: %s"
inline constexpr uint32_t kTextUpdateVersion = 1014;     // "Update version: %s"
inline constexpr uint32_t kTextCaption = 1016;           // "Update": the dialogs' and boxes' caption
inline constexpr uint32_t kTextUpToDate = 1018;          // "The latest version is already installed."
inline constexpr uint32_t kTextDetailsButton = 1019;     // "Details"
inline constexpr uint32_t kTextUpdateButton = 1020;      // "Update"
inline constexpr uint32_t kTextInvalidXml = 1021;        // "Invalid XML"
inline constexpr uint32_t kTextCloseButton = 1022;       // "Close"

// Told when a hand-over to an updater fails (the main program or the updater unreachable).
inline constexpr uint32_t kTextUpdaterNotStarted = 112;  // "... could not be started (%s)."
inline constexpr uint32_t kTextCloseNotAsked = 113;      // ZEL_CLOSE_FROM_UPDATE not delivered
inline constexpr uint32_t kTextDeviceNotAsked = 114;     // ZEL_RUN_BINARYUPDATE not delivered

// The About box.
inline constexpr uint32_t kTextAboutCaption = 120;
inline constexpr uint32_t kTextSuiteVersion = 121;    // "ZEL Version %s"
inline constexpr uint32_t kTextCheckerVersion = 122;  // "Update Checker Version 1.0.0"
inline constexpr uint32_t kTextCopyright = 123;
inline constexpr uint32_t kTextOk = 124;

// Box texts shown as they stand, in every language.
inline constexpr std::string_view kDownXmlException = "DownXML Exception";
inline constexpr std::string_view kComError = "_com_error";

// The checker's build tag, after kTextCheckerVersion in the About box.
inline constexpr std::string_view kBuildTag = "(Linux build 1)";

// Resource text `id`; empty when the table has none.
std::string Text(uint32_t id);
// Resource text `id` with its first "%s" replaced by `arg` (the text as it stands without one).
std::string TextWith(uint32_t id, std::string_view arg);

}  // namespace watchtower
