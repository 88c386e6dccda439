// The two widget list files in the widgets folder: "ZEL_Installed_App.xml" (the widgets the user
// has) and "ZEL_New_App.xml" (widgets offered but not installed). Both are UTF-8 with a
// byte-order mark: the declaration line, CR LF, then a root "Groups" with one "Group" per widget
// holding exactly 13 children in a fixed order, then CR LF.
//
// Paths inside the lists are derived from the widgets folder and the widget's name, so a
// widget's name must be usable as one folder name: records whose GROUP_NAME is empty or could
// leave the widgets folder (IsSafeFileName) are left out when a list is read or written, and a
// shortcut image whose file name could leave the widget's folder gets no SHORTCUT path.
//
// Every function here runs on the user-interface thread of the program that owns the list.
#pragma once

#include <string>
#include <string_view>

#include "clientcommon/zel_widget_info.h"

namespace clientcommon {

inline constexpr std::string_view kInstalledListName = "ZEL_Installed_App.xml";
inline constexpr std::string_view kNewListName = "ZEL_New_App.xml";
// More widgets than this in one list or reply are not read (nobody offers that many).
inline constexpr size_t kMaxWidgets = 10000;

// Which children a program's reader takes from each Group.
enum class ListReader {
    kLiveUpdateChecker,  // GUID, GROUP_NAME, GROUP_VERSION, CRC, SIZE, EXEC_URL, SHORTCUT, WIDTH, HEIGHT
    kAllChildren,        // all 13 (application updater; toolbox installer's install and remove modes)
    kToolboxSearch,      // as the live-update checker
};

enum class ListKind {
    kInstalled,  // EXEC_URL = widget folder + file title of the downloaded file + ".dat"
    kNew,        // EXEC_URL = FILE_URL (the download address; the stored EXEC_URL when FILE_URL is empty)
};

enum class ListReadResult { kMissing, kRead, kUnparsable };

// Parses list text. False when it does not parse (`out` is then unchanged); records are
// appended in document order otherwise.
bool ParseWidgetList(std::string_view xml, ListReader reader, CZELWidgetList& out);

// Reads a list file (any encoding with its byte-order mark, lines joined). A missing file is
// kMissing and adds nothing.
ListReadResult ReadWidgetList(const std::string& path, ListReader reader, CZELWidgetList& out);

// The list document as written (without the byte-order mark and the final CR LF).
std::string WidgetListDocument(const CZELWidgetList& records, ListKind kind, const std::string& widgetsFolder);

// Writes the list file atomically. False when it could not be written (the old file stays);
// the programs do not report this.
bool WriteWidgetList(const std::string& path, const CZELWidgetList& records, ListKind kind,
                     const std::string& widgetsFolder);

// widgets folder + GROUP_NAME + "/".
std::string WidgetFolder(const std::string& widgetsFolder, const CZELWidgetInfo& widget);
// The installed list's EXEC_URL: widget folder + file title of field 16 + ".dat".
std::string InstalledExecUrl(const std::string& widgetsFolder, const CZELWidgetInfo& widget);
// widget folder + the file name of SHORTCUT_IMAGE; empty when that name is not a safe file name.
std::string ShortcutPath(const std::string& widgetsFolder, const CZELWidgetInfo& widget);
// The file-name part of a path or address written with "/" or "\" separators.
std::string LastPathPart(std::string_view path);

}  // namespace clientcommon
