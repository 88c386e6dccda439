/*
 * Removes an installed widget's folder after checking that the given name is a plain file name.
 * Every stat is made without following links, so a link is handled as a link. RemoveWidgetFolder
 * removes a non-folder in the folder's place directly; otherwise it makes the folder writable and
 * hands it to removeTree. removeTree deletes a folder's non-folder entries, then recurses into the
 * collected subfolders, then removes the folder itself. A not-found result at any step counts as
 * success, and any other failure returns at once, leaving the rest in place.
 */
#include "widgetinstall/widget_removal.h"

#include <filesystem>

#include "clientcommon/folder_path.h"

namespace widgetinstall {

namespace fs = std::filesystem;

namespace {

// Makes a read-only file or folder writable for its owner, as deleting it (or what it holds)
// needs on the widgets' home system; a refusal shows in the removal that follows.
void clearReadOnly(platform::FileSystem& files, const fs::path& path, const platform::FileInfo& info) {
    // A folder needs read, write and search rights for its entries to be listed and deleted; a
    // file needs only write. For example, a folder at 0500 lacks 0200, so it is changed to 0700.
    const uint32_t needed = info.type == platform::FileType::kDirectory ? 0700 : 0200;
    if ((info.permissions & needed) != needed) {
        (void)files.changePermissions(path, info.permissions | needed);
    }
}

platform::Status removeTree(platform::FileSystem& files, const fs::path& folder) {
    std::vector<platform::FolderEntry> entries;
    // A folder that vanished after it was found counts as already removed.
    if (platform::Status s = files.listFolderEntries(folder, entries); !s) {
        return s.notFound() ? platform::Status::Ok() : s;
    }
    std::vector<fs::path> subfolders;
    for (const platform::FolderEntry& entry : entries) {
        const fs::path path = folder / entry.name;
        platform::FileInfo info;
        // An entry gone between listing and stat is skipped, not treated as a failure.
        if (platform::Status s = files.stat(path, info, platform::FollowLinks::kNo); !s) {
            if (s.notFound()) {
                continue;
            }
            return s;
        }
        // A subfolder is made writable now but removed only after all of this folder's files, so a
        // failing file stops the walk before any descent.
        if (info.type == platform::FileType::kDirectory) {
            clearReadOnly(files, path, info);
            subfolders.push_back(path);
            continue;
        }
        // Only regular files get the permission change; links and other types are removed as they
        // are.
        if (info.type == platform::FileType::kRegular) {
            clearReadOnly(files, path, info);
        }
        if (platform::Status s = files.remove(path); !s && !s.notFound()) {
            return s;  // a link is removed as itself, never followed
        }
    }
    for (const fs::path& sub : subfolders) {
        if (platform::Status s = removeTree(files, sub); !s) {
            return s;
        }
    }
    // The folder is removed last, once it is empty; if it is already gone, that counts as success.
    const platform::Status removed = files.removeFolder(folder);
    return removed.notFound() ? platform::Status::Ok() : removed;
}

}  // namespace

platform::Status RemoveWidgetFolder(platform::FileSystem& files, const std::string& widgetsFolder,
                                    const std::string& groupName) {
    // The name is checked before it becomes a path, so a name like "" or ".." can never resolve to
    // the widgets folder or its parent.
    if (!clientcommon::IsSafeFileName(groupName)) {
        return platform::Status::Error("\"" + groupName + "\" is not the name of a widget's folder");
    }
    const fs::path folder = fs::path(widgetsFolder) / groupName;
    platform::FileInfo info;
    if (platform::Status s = files.stat(folder, info, platform::FollowLinks::kNo); !s) {
        return s.notFound() ? platform::Status::Ok() : s;
    }
    // Because the stat did not follow links, a link to a folder lands here and is removed as a
    // single entry.
    if (info.type != platform::FileType::kDirectory) {
        const platform::Status removed = files.remove(folder);  // a link (or a file) in the folder's place
        return removed.notFound() ? platform::Status::Ok() : removed;
    }
    clearReadOnly(files, folder, info);
    return removeTree(files, folder);
}

}  // namespace widgetinstall
