// Which names of zip entries may be written below the extraction folder. A zip archive is
// outside input: an entry name must stay inside the folder it is extracted to.
#pragma once

#include <string>
#include <string_view>

namespace clientcommon {

enum class ZipNameVerdict {
    kFile,     // a file at the relative path
    kFolder,   // a folder (the name ends with "/")
    kRefused,  // would leave the folder, or cannot be a path here
};

// Accepts relative "/"-separated names whose every part is a plain file name: not empty (but a
// final "/" marks a folder), not "." or "..", no "\\" (another system's separator), no control
// character, no drive prefix ("C:"), no device name ("CON", "nul.txt", "COM1"), at most 255
// bytes a part and 4096 in all. `why` tells the reason of a refusal.
ZipNameVerdict CheckZipEntryName(std::string_view name, std::string* why = nullptr);

}  // namespace clientcommon
