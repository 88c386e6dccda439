/*
 * Creates a folder and its missing parents with mkdir, and takes file paths and addresses apart as
 * text; FileExists uses stat to check for a regular file.
 */
#include "clientcommon/folder_path.h"

#include <sys/stat.h>

#include <cerrno>

namespace clientcommon {

bool CreateFolderPath(std::string_view path) {
    std::string full(path);
    // Trailing separators are removed, but a lone "/" stays.
    while (full.size() > 1 && full.back() == '/') {
        full.pop_back();
    }
    if (full.empty() || full.size() > kMaxPathLength) {
        return false;
    }
    std::string current = full;
    int attempts = 0;
    for (;;) {
        // Every mkdir call counts, going up or coming down: "a/b/c" with none of it present takes
        // 5 (a/b/c, a/b, a, then a/b, a/b/c).
        if (attempts >= kMaxFolderAttempts) {
            return false;
        }
        ++attempts;
        const int err = ::mkdir(current.c_str(), 0700) == 0 ? 0 : errno;
        if (err == 0 || err == EEXIST) {
            if (err == EEXIST) {
                struct stat st {};
                // EEXIST also comes back when a file has that name; only a folder lets the walk go
                // on.
                if (::stat(current.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
                    return false;  // a file stands where the folder should be
                }
            }
            if (current.size() == full.size()) {
                return true;
            }
            // Put the cut separator back: the next level down.
            const size_t next = full.find('/', current.size() + 1);
            // Going one level down: with full "a/b/c" and current "a", the next "/" from index 2
            // is at 3, which gives "a/b"; when no "/" is left, npos takes the whole path.
            current = full.substr(0, next);
            continue;
        }
        if (err != ENOENT) {
            return false;
        }
        // A cut at 0 means current is like "/x", and there is no parent left to create.
        const size_t cut = current.rfind('/');
        if (cut == std::string::npos || cut == 0) {
            return false;  // out of parents
        }
        current.resize(cut);
    }
}

std::string PathFolder(std::string_view path) {
    const size_t cut = path.rfind('/');
    return cut == std::string_view::npos ? std::string() : std::string(path.substr(0, cut + 1));
}

std::string PathFileName(std::string_view path) {
    const size_t cut = path.rfind('/');
    return std::string(cut == std::string_view::npos ? path : path.substr(cut + 1));
}

std::string PathFileTitle(std::string_view path) {
    std::string name = PathFileName(path);
    // Only the last dot is cut: "a.tar.gz" has the title "a.tar", and ".profile" has an empty one.
    const size_t dot = name.rfind('.');
    if (dot != std::string::npos) {
        name.resize(dot);
    }
    return name;
}

std::string PathExtension(std::string_view path) {
    const std::string name = PathFileName(path);
    const size_t dot = name.rfind('.');
    return dot == std::string::npos ? std::string() : name.substr(dot + 1);
}

std::string UrlFileName(std::string_view url) {
    // The query is cut off before the name is taken, so "h/f.zip?p=/x" gives "f.zip", not "x".
    const size_t end = url.find_first_of("?#");
    if (end != std::string_view::npos) {
        url = url.substr(0, end);
    }
    return PathFileName(url);
}

bool FileExists(std::string_view path) {
    struct stat st {};
    // A folder with that name gives false.
    return ::stat(std::string(path).c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace clientcommon
