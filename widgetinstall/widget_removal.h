// Removing an installed widget's folder (widgets folder + GROUP_NAME) with everything in it:
// files first, read-only ones made writable, then the subfolders depth first (a read-only
// folder is made writable so its content can go), then the folder itself. The walk stops at
// the first thing that cannot be removed.
//
// The name comes from a list on disk, so it is checked before it becomes a path: an empty name
// or one that is not a plain file name (".." , "a/b", ...) removes nothing -- the folder it
// would name is the widgets folder itself or lies outside it. A symbolic link met on the way,
// the widget's folder itself included, is removed as a link: what it points to is never
// touched.
//
// Threads: any.
#pragma once

#include <string>

#include "platform/win/file_system.h"
#include "platform/win/status.h"

namespace widgetinstall {

// Removes widgetsFolder + groupName (`widgetsFolder` with or without a trailing "/"). Success
// also when there is no such folder. Failure, with nothing removed, for a name that is not a
// widget folder's name.
[[nodiscard]] platform::Status RemoveWidgetFolder(platform::FileSystem& fs, const std::string& widgetsFolder,
                                                  const std::string& groupName);

}  // namespace widgetinstall
