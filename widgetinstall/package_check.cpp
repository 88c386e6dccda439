/*
 * Inspects a zip package's central directory through minizip without extracting anything, and
 * collects reasons to refuse it in a PackageVerdict. CheckPackage walks the entries and hands each
 * name and header to a Checker. The Checker records bad names, links, special files, encryption
 * and duplicates, and remembers every path and which of them are files. After the walk,
 * conflicts() compares those sets, and the summed declared sizes are checked against an absolute
 * limit and an expansion ratio.
 */
#include "widgetinstall/package_check.h"

#include <sys/stat.h>
#include <unzip.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <memory>
#include <set>

#include "clientcommon/folder_path.h"
#include "clientcommon/zip_entry_name.h"

namespace widgetinstall {
namespace {

constexpr size_t kMaxProblems = 50;
constexpr uLong kUnixHost = 3;
constexpr size_t kNameRoom = 65536;  // a stored name has at most 65535 bytes

struct ArchiveCloser {
    void operator()(void* a) const { unzClose(static_cast<unzFile>(a)); }
};

// An archive without entries: minizip cannot open it (its end record at offset 0 reads as "not
// found"), yet it is a valid, empty package.
bool isEmptyArchive(const std::string& path) {
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> f(std::fopen(path.c_str(), "rb"), &std::fclose);
    unsigned char head[22] = {};
    // An archive with no entries is only a comment-less 22-byte end record, so its signature must
    // sit at offset 0 and the entry count in bytes 8 and 9 must be zero.
    return f && std::fread(head, 1, sizeof head, f.get()) == sizeof head && std::memcmp(head, "PK\x05\x06", 4) == 0 &&
           head[8] == 0 && head[9] == 0;
}

class Checker {
public:
    explicit Checker(PackageVerdict& verdict) : m_verdict(verdict) {}

    // Past the cap further reasons are dropped, but the verdict is still refused since the list is
    // non-empty.
    void refuse(std::string entry, std::string reason) {
        if (m_verdict.problems.size() < kMaxProblems) {
            m_verdict.problems.push_back({std::move(entry), std::move(reason)});
        }
    }

    void entry(const std::string& name, size_t storedLength, const unz_file_info64& info) {
        // A name shorter than its stored length means strnlen stopped at an embedded NUL, e.g.
        // "a.txt\0.exe" arrives as five characters against ten stored.
        if (storedLength != name.size()) {
            refuse(name, "a NUL inside the name");
            return;
        }
        std::string why;
        const clientcommon::ZipNameVerdict kind = clientcommon::CheckZipEntryName(name, &why);
        if (kind == clientcommon::ZipNameVerdict::kRefused) {
            refuse(name, why);
            return;
        }
        // The upper byte of version-made-by names the creating system; only for Unix do the high
        // 16 bits of the external attributes hold a file mode. A zero type means no mode and
        // passes.
        if ((info.version >> 8) == kUnixHost) {
            const unsigned type = (info.external_fa >> 16) & S_IFMT;
            if (type == S_IFLNK) {
                refuse(name, "a symbolic link");
                return;
            }
            if (type != 0 && type != S_IFREG && type != S_IFDIR) {
                refuse(name, "a device, pipe or socket");
                return;
            }
        }
        if ((info.flag & 1) != 0) {
            refuse(name, "encrypted");
            return;
        }
        const bool folder = kind == clientcommon::ZipNameVerdict::kFolder;
        // A folder's trailing character is dropped so that "a/" and a file "a" meet as one path,
        // and the second is refused as a duplicate.
        const std::string path = folder ? name.substr(0, name.size() - 1) : name;
        if (!m_paths.insert(path).second) {
            refuse(name, "a second entry of this name");
            return;
        }
        if (!folder) {
            m_files.insert(path);
        }
    }

    // A file whose name another entry takes as its folder: one of them could not be laid out.
    void conflicts() {
        for (const std::string& path : m_paths) {
            // Every prefix before a '/' is a folder the entry needs; for "a/b/c" the prefixes "a"
            // and "a/b" are tried, refusing the path at most once.
            for (size_t slash = path.find('/'); slash != std::string::npos; slash = path.find('/', slash + 1)) {
                if (m_files.count(path.substr(0, slash)) != 0) {
                    refuse(path, "its folder " + path.substr(0, slash) + " is a file of the package");
                    break;
                }
            }
        }
    }

private:
    PackageVerdict& m_verdict;
    std::set<std::string> m_paths;
    std::set<std::string> m_files;
};

}  // namespace

std::string PackageVerdict::Describe(size_t limit) const {
    std::string text;
    for (size_t i = 0; i < problems.size() && i < limit; ++i) {
        if (!text.empty()) {
            text += "; ";
        }
        text += problems[i].entry.empty() ? problems[i].reason : problems[i].entry + ": " + problems[i].reason;
    }
    if (problems.size() > limit) {
        text += "; ...";
    }
    return text;
}

PackageVerdict CheckPackage(const std::string& archivePath) {
    PackageVerdict verdict;
    Checker checker(verdict);
    std::unique_ptr<void, ArchiveCloser> archive(unzOpen64(archivePath.c_str()));
    if (!archive) {
        // minizip fails on an empty archive too, so a failed open is accepted only when the file
        // is that bare end record.
        verdict.accepted = isEmptyArchive(archivePath);
        if (!verdict.accepted) {
            checker.refuse({}, "the archive cannot be read");
        }
        return verdict;
    }
    std::unique_ptr<char[]> name(new char[kNameRoom + 1]);
    uint64_t compressed = 0;
    int rc = unzGoToFirstFile(archive.get());
    for (; rc == UNZ_OK; rc = unzGoToNextFile(archive.get())) {
        if (++verdict.entries > kMaxEntries) {
            checker.refuse({}, "more than " + std::to_string(kMaxEntries) + " entries");
            return verdict;
        }
        unz_file_info64 info{};
        // A failed info read leaves rc at UNZ_OK, so the break is reported below as a damaged
        // directory.
        if (unzGetCurrentFileInfo64(archive.get(), &info, name.get(), kNameRoom, nullptr, 0, nullptr, 0) != UNZ_OK) {
            break;
        }
        const size_t stored = std::min<size_t>(info.size_filename, kNameRoom);
        name[stored] = '\0';
        const std::string entryName(name.get(), ::strnlen(name.get(), stored));
        checker.entry(entryName, info.size_filename, info);
        // Saturating: a directory declaring absurd sizes must not wrap around to a small total.
        verdict.declaredBytes += std::min<uint64_t>(info.uncompressed_size, kMaxPackageBytes + 1);
        compressed += info.compressed_size;
    }
    if (rc != UNZ_END_OF_LIST_OF_FILE) {
        checker.refuse({}, "the archive's directory is damaged");
    }
    checker.conflicts();
    std::error_code ec;
    const uint64_t archiveSize = std::filesystem::file_size(archivePath, ec);
    // The two size refusals are exclusive. Above kExpansionFloor, the declared total divided by
    // kMaxExpansion is compared with the file's size, or with the summed compressed sizes when
    // file_size fails, never less than 1.
    if (verdict.declaredBytes > kMaxPackageBytes) {
        checker.refuse({}, "it unpacks to more than " + std::to_string(kMaxPackageBytes >> 20) + " MiB");
    } else if (verdict.declaredBytes > kExpansionFloor &&
               verdict.declaredBytes / kMaxExpansion > std::max<uint64_t>(ec ? compressed : archiveSize, 1)) {
        checker.refuse({}, "it unpacks to " + std::to_string(verdict.declaredBytes >> 20) + " MiB from an archive of " +
                               std::to_string((ec ? compressed : archiveSize) >> 10) + " KiB (a zip bomb)");
    }
    verdict.accepted = verdict.problems.empty();
    return verdict;
}

}  // namespace widgetinstall
