#include "clientcommon/zip_entry_name.h"

namespace clientcommon {

ZipNameVerdict CheckZipEntryName(std::string_view name, std::string* why) {
    auto refuse = [why](const char* reason) {
        if (why != nullptr) {
            *why = reason;
        }
        return ZipNameVerdict::kRefused;
    };
    if (name.empty()) {
        return refuse("empty name");
    }
    if (name.size() > 4096) {
        return refuse("name too long");
    }
    if (name.front() == '/') {
        return refuse("absolute path");
    }
    if (name.size() >= 2 && name[1] == ':') {
        return refuse("drive prefix");
    }
    const bool folder = name.back() == '/';
    if (folder) {
        name.remove_suffix(1);
    }
    size_t start = 0;
    while (start <= name.size()) {
        size_t end = name.find('/', start);
        if (end == std::string_view::npos) {
            end = name.size();
        }
        const std::string_view part = name.substr(start, end - start);
        if (part.empty()) {
            return refuse("empty path part");
        }
        if (part == "." || part == "..") {
            return refuse("relative path part");
        }
        if (part.size() > 255) {
            return refuse("path part too long");
        }
        for (unsigned char c : part) {
            if (c == '\\') {
                return refuse("backslash in a name");
            }
            if (c < 0x20 || c == 0x7F) {
                return refuse("control character in a name");
            }
        }
        start = end + 1;
    }
    return folder ? ZipNameVerdict::kFolder : ZipNameVerdict::kFile;
}

}  // namespace clientcommon
