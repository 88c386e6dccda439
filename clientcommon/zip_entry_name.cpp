/*
 * Classifies a zip entry name as a file, a folder or refused before anything is written below the
 * extraction folder. CheckZipEntryName first tests the whole name (length, leading slash, drive
 * prefix). It then walks the '/'-separated parts, passing each one to the device-name test and a
 * byte scan. The first rule that fails sets the reason and ends the check.
 */
#include "clientcommon/zip_entry_name.h"

namespace clientcommon {
namespace {

// The names the widgets' home system keeps for its devices: "CON", "NUL", "COM1", "LPT1"...,
// also with an extension ("aux.txt") and in any letter case. A package holding one cannot be
// laid out there, so it is refused here as well.
bool isDeviceName(std::string_view part) {
    // The stem is everything before the first dot, so "nul.txt" and "nul.tar.gz" both give "NUL".
    // With no dot, find returns npos and substr takes the whole part.
    std::string stem(part.substr(0, part.find('.')));
    for (char& c : stem) {
        // Uppercases ASCII letters only and does not depend on the locale.
        c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    }
    if (stem == "CON" || stem == "PRN" || stem == "AUX" || stem == "NUL") {
        return true;
    }
    // Only COM1 to COM9 and LPT1 to LPT9 match, so "COM0" and "COM10" pass.
    return stem.size() == 4 && (stem.compare(0, 3, "COM") == 0 || stem.compare(0, 3, "LPT") == 0) && stem[3] >= '1' &&
           stem[3] <= '9';
}

}  // namespace

ZipNameVerdict CheckZipEntryName(std::string_view name, std::string* why) {
    // The reason is stored only when the caller passed somewhere to put it.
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
    // Refuses "C:", "C:foo" and "C:/x" alike, whatever the first byte is.
    if (name.size() >= 2 && name[1] == ':') {
        return refuse("drive prefix");
    }
    // Dropping one final slash keeps a folder name from producing an empty last part, but "a//"
    // becomes "a/" and is still refused for its empty part.
    const bool folder = name.back() == '/';
    if (folder) {
        name.remove_suffix(1);
    }
    size_t start = 0;
    // The loop runs while start is at most the size so that an empty final part is still examined.
    // For "a/b": part "a" ends at 1, start becomes 2, part "b" ends at 3, start becomes 4 and the
    // loop stops.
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
        if (isDeviceName(part)) {
            return refuse("a device name");
        }
        for (unsigned char c : part) {
            if (c == '\\') {
                return refuse("backslash in a name");
            }
            // Bytes 0x80 and above pass, so UTF-8 names are accepted.
            if (c < 0x20 || c == 0x7F) {
                return refuse("control character in a name");
            }
        }
        start = end + 1;
    }
    return folder ? ZipNameVerdict::kFolder : ZipNameVerdict::kFile;
}

}  // namespace clientcommon
