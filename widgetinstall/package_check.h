// Whether a downloaded zip package may be unpacked into a widget's folder at all. A package is
// outside input: it is read whole from its central directory before anything of it is written,
// and refused whole when any entry would not land as a plain file or folder inside the widget's
// folder, so a refused package changes nothing.
//
// Refused: an archive that cannot be read; more than kMaxEntries entries; an entry whose name
// could leave the folder or cannot be a name there (CheckZipEntryName: "../", absolute paths,
// backslashes, drive prefixes, device names, empty parts; a NUL inside the name); an entry
// that is a symbolic link, a device, a pipe or a socket; an encrypted entry; two entries of
// the same name, or a file whose name another entry uses as its folder; more than
// kMaxPackageBytes once unpacked, or more than kMaxExpansion times the archive's own size
// beyond kExpansionFloor (a zip bomb: a tiny archive that unpacks to a huge one). Sizes are the
// ones the directory declares; the extractor never writes more than an entry declares (its
// data is cut there and then fails its CRC).
//
// Threads: any.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace widgetinstall {

inline constexpr uint64_t kMaxPackageBytes = uint64_t{1} << 30;
inline constexpr uint64_t kExpansionFloor = uint64_t{64} << 20;
inline constexpr uint64_t kMaxExpansion = 100;
inline constexpr uint64_t kMaxEntries = 65536;

struct PackageVerdict {
    struct Problem {
        std::string entry;  // the stored name; empty for the archive as a whole
        std::string reason;
    };
    bool accepted = false;
    std::vector<Problem> problems;  // why it was refused (at most a few dozen)
    uint64_t declaredBytes = 0;     // the entries' sizes once unpacked
    uint64_t entries = 0;

    // "name: reason; name: reason" (at most `limit` problems), for messages and traces.
    std::string Describe(size_t limit = 3) const;
};

PackageVerdict CheckPackage(const std::string& archivePath);

}  // namespace widgetinstall
