// The widget web service (an ASP.NET-style service at the "AppWidgetServerRoot" setting) as the
// update programs use it: the request text naming the installed widgets, the reply's widget
// list, and the shortcut images that come with offered widgets.
//
// Calls (made with CHttpUploader, url-encoded POST):
//   service + "/GetAvailableWidgetList "   strClientInstalledWidget = request text, LCID
//   service + "/GetPackageLevelGroupInfo " PackageVersion, LCID
// Every function runs on the user-interface thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "clientcommon/zel_widget_info.h"

namespace clientcommon {

inline constexpr std::string_view kGetAvailableWidgetList = "/GetAvailableWidgetList ";
inline constexpr std::string_view kGetPackageLevelGroupInfo = "/GetPackageLevelGroupInfo ";

// For every installed widget, in order: package version "|" GROUP_NAME "|" GROUP_VERSION "#".
std::string InstalledWidgetRequest(const std::string& packageVersion, const CZELWidgetList& installed);

// The widget list text inside a reply: the text of the top-level "string" element (of several
// in a row, the last non-empty one before the first empty one), with the "&lt;" and "&gt;" the
// XML reader left replaced by "<" and ">". False when the reply does not parse or carries no
// such text.
bool ReplyWidgetListText(std::string_view reply, std::string& listText);

enum class ValueTrim { kTrim, kKeep };

// Parses a reply into records (appended, in reply order), filling all 27 fields from the
// service's element names; white space around values is trimmed with kTrim (live-update
// checker, application updater) and kept with kKeep (toolbox installer). Widgets without a
// usable name are left out. False when there is no list, or it does not parse.
bool ParseServiceReply(std::string_view reply, ValueTrim trim, CZELWidgetList& out);

// Base64 (standard alphabet) as the shortcut images are sent: every character outside the
// alphabet ("=" included) is skipped; a final group of 2 or 3 characters gives 1 or 2 bytes.
std::vector<uint8_t> DecodeShortcutBase64(std::string_view text);

// Writes the widget's shortcut image (SHORTCUT_BINARY decoded) to widget folder + the file name
// of SHORTCUT_IMAGE, creating the widget folder and replacing any file there. False when the
// name is missing or could leave the widget's folder, or the file cannot be written.
bool WriteShortcutImage(const std::string& widgetsFolder, const CZELWidgetInfo& widget);

}  // namespace clientcommon
