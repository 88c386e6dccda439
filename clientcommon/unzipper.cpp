/*
 * Extracts a zip archive on a CThread worker into a destination folder and records per-entry
 * problems instead of stopping. OnInitialize opens the archive to add up the declared sizes. It
 * refuses the whole archive when the entry count or the total exceeds the limits. RunWork reopens
 * the archive and extracts each entry that passes the name, link and encryption checks. It sends
 * progress as a percentage of that total and a done message to the owner at the end.
 */
#include "clientcommon/unzipper.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <unzip.h>

#include <cerrno>
#include <cstring>
#include <memory>

#include "clientcommon/folder_path.h"
#include "clientcommon/zip_entry_name.h"

namespace clientcommon {
namespace {

// Problems beyond this many are dropped without a count.
constexpr size_t kMaxProblems = 100;
// In the zip format, the high byte of "version made by" names the host, and 3 is Unix; only then
// do the high 16 bits of the external attributes hold a Unix mode.
constexpr uLong kUnixHost = 3;

struct ArchiveCloser {
    void operator()(void* a) const { unzClose(static_cast<unzFile>(a)); }
};
using Archive = std::unique_ptr<void, ArchiveCloser>;

// Creates every folder of `relative` (a "/"-separated path) below `base`, refusing to pass
// through anything that is not a real folder (a symbolic link placed there included).
bool makeFolders(const std::string& base, std::string_view relative) {
    std::string path = base;
    size_t start = 0;
    while (start < relative.size()) {
        size_t end = relative.find('/', start);
        if (end == std::string_view::npos) {
            end = relative.size();
        }
        path += relative.substr(start, end - start);
        // An existing component is accepted. lstat does not follow links, so a link or a file at
        // any component fails the whole path.
        if (::mkdir(path.c_str(), 0777) != 0 && errno != EEXIST) {
            return false;
        }
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
            return false;
        }
        path += '/';
        start = end + 1;
    }
    return true;
}

// minizip cannot open an archive without entries (its end record at offset 0 reads as "not
// found"): such an archive is recognised here, so it counts as empty rather than unreadable.
bool isEmptyArchive(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    // The end record is 22 bytes. For an archive with no entries it starts the file, and bytes 8
    // to 11 hold its two entry counts, both zero.
    unsigned char head[22] = {};
    const ssize_t n = ::read(fd, head, sizeof head);
    ::close(fd);
    return n == static_cast<ssize_t>(sizeof head) && std::memcmp(head, "PK\x05\x06", 4) == 0 && head[8] == 0 &&
           head[9] == 0 && head[10] == 0 && head[11] == 0;
}

bool writeAll(int fd, const char* data, size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

}  // namespace

CUnzipper::CUnzipper() : CThread("CUnzipper", Synchronized::kYes, Notified::kYes) {}

CUnzipper::~CUnzipper() {
    Stop(true);
}

void CUnzipper::SetDestination(std::string folder) {
    if (!folder.empty() && folder.back() != '/') {
        folder += '/';
    }
    m_destination = std::move(folder);
}

void CUnzipper::problem(std::string entry, std::string reason) {
    if (m_problems.size() < kMaxProblems) {
        m_problems.push_back({std::move(entry), std::move(reason)});
    }
}

int CUnzipper::ThreadHandler() {
    (void)CreateFolderPath(m_destination);  // a folder that cannot be made fails every entry below
    return RunCommandLoop();
}

void CUnzipper::OnInitialize() {
    m_total = 0;
    m_refused = false;
    m_percent = -1;
    m_written = 0;
    m_problems.clear();
    Archive archive(unzOpen64(m_archive.c_str()));
    if (archive) {
        uint64_t entries = 0;
        for (int rc = unzGoToFirstFile(archive.get()); rc == UNZ_OK; rc = unzGoToNextFile(archive.get())) {
            unz_file_info64 info{};
            if (unzGetCurrentFileInfo64(archive.get(), &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK) {
                break;
            }
            // Declared sizes decide before anything is written: a bomb is refused whole.
            if (++entries > kMaxEntries || info.uncompressed_size > kMaxTotalBytes - m_total) {
                m_refused = true;
                problem({}, "the archive declares more than the extractor accepts");
                break;
            }
            m_total += info.uncompressed_size;
        }
    } else if (!isEmptyArchive(m_archive)) {
        problem({}, "the archive cannot be read");
    }
    SendToWindow(m_progressWindow, kMsgProgressRange, 0, 100);
    SendToWindow(m_progressWindow, kMsgProgressStep, 1, 0);
}

bool CUnzipper::extractCurrent(void* archivePtr, const std::string& name, bool folder, uint64_t& done) {
    auto* archive = static_cast<unzFile>(archivePtr);
    // A file's parent is everything before its last slash: "a/b/c.txt" gives "a/b" and "c.txt"
    // gives "". A folder "a/b/" is made whole as "a/b".
    const size_t slash = name.rfind('/', folder ? name.size() - 2 : std::string::npos);
    const std::string parent = slash == std::string::npos ? std::string() : name.substr(0, slash);
    if (!makeFolders(m_destination, folder ? std::string_view(name).substr(0, name.size() - 1) : parent)) {
        problem(name, "its folder cannot be made");
        return false;
    }
    if (folder) {
        return true;
    }
    if (unzOpenCurrentFile(archive) != UNZ_OK) {
        problem(name, "its data cannot be read");
        return false;
    }
    const std::string target = m_destination + name;
    // O_NOFOLLOW makes open fail when the target is a symbolic link; O_TRUNC overwrites an
    // existing file.
    const int fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) {
        unzCloseCurrentFile(archive);
        problem(name, std::string("it cannot be created: ") + std::strerror(errno));
        return false;
    }
    std::unique_ptr<char[]> buffer(new char[kChunk]);
    bool ok = true;
    for (;;) {
        // A stop fails the entry, so its partial file is removed below.
        if (IsStopRequested()) {
            ok = false;
            break;
        }
        const int n = unzReadCurrentFile(archive, buffer.get(), kChunk);
        if (n == 0) {
            break;
        }
        if (n < 0) {
            problem(name, "its data does not inflate");
            ok = false;
            break;
        }
        if (!writeAll(fd, buffer.get(), static_cast<size_t>(n))) {
            problem(name, std::string("writing it failed: ") + std::strerror(errno));
            ok = false;
            break;
        }
        done += static_cast<uint64_t>(n);
        // The percentage of the declared total written so far, capped at 100 when entries inflate
        // past their declared sizes: 30 of 200 bytes gives 15.
        const int percent = m_total == 0 ? 0 : static_cast<int>(std::min<uint64_t>(done, m_total) * 100 / m_total);
        if (percent != m_percent) {
            // The position only changes with the percentage; repeating it would move nothing.
            m_percent = percent;
            SendToWindow(m_progressWindow, kMsgProgressPos, static_cast<platform::WPARAM>(percent), 0);
        }
    }
    // Closing reports the CRC result only after all data was read. It runs on every path after a
    // successful open, so the walk can move on.
    const int closed = unzCloseCurrentFile(archive);
    if (ok && closed == UNZ_CRCERROR) {
        problem(name, "its data does not match its CRC");
        ok = false;
    }
    if (::close(fd) != 0 && ok) {
        problem(name, "writing it failed");
        ok = false;
    }
    if (!ok) {
        ::unlink(target.c_str());  // a broken entry leaves no file
    }
    return ok;
}

int CUnzipper::RunWork() {
    if (!m_refused) {
        // Opened again because OnInitialize closed its handle. A refused archive skips extraction
        // but still sends the done message.
        Archive archive(unzOpen64(m_archive.c_str()));
        uint64_t done = 0;
        static constexpr size_t kNameRoom = 65536;  // a stored name has at most 65535 bytes
        // The byte beyond the name room stays NUL, so strnlen below stops inside the buffer.
        std::unique_ptr<char[]> nameBuffer(new char[kNameRoom + 1]);
        nameBuffer[kNameRoom] = '\0';
        int rc = archive ? unzGoToFirstFile(archive.get()) : UNZ_END_OF_LIST_OF_FILE;
        for (; rc == UNZ_OK && !IsStopRequested(); rc = unzGoToNextFile(archive.get())) {
            unz_file_info64 info{};
            if (unzGetCurrentFileInfo64(archive.get(), &info, nameBuffer.get(), kNameRoom, nullptr, 0, nullptr, 0) !=
                UNZ_OK) {
                problem({}, "the archive's directory is damaged");
                break;
            }
            // minizip copies at most kNameRoom bytes, so a longer stored name is cut here and then
            // refused.
            const std::string name(nameBuffer.get(), std::min<size_t>(info.size_filename, kNameRoom));
            std::string why;
            const ZipNameVerdict verdict = CheckZipEntryName(name, &why);
            if (verdict == ZipNameVerdict::kRefused || info.size_filename > kNameRoom ||
                name.size() != ::strnlen(nameBuffer.get(), kNameRoom)) {  // a NUL inside the name
                problem(name, why.empty() ? "unusable name" : why);
                continue;
            }
            if ((info.version >> 8) == kUnixHost && ((info.external_fa >> 16) & S_IFMT) == S_IFLNK) {
                problem(name, "symbolic link");
                continue;
            }
            if ((info.flag & 1) != 0) {
                problem(name, "encrypted");
                continue;
            }
            // Folders count in m_written like files. done accumulates across entries, so progress
            // covers the whole archive.
            if (extractCurrent(archive.get(), name, verdict == ZipNameVerdict::kFolder, done)) {
                ++m_written;
            }
        }
        // The walk broke off if it ended on anything but end-of-list. A stop leaves rc at UNZ_OK
        // and adds no problem.
        if (rc != UNZ_OK && rc != UNZ_END_OF_LIST_OF_FILE) {
            problem({}, "the archive's directory is damaged");
        }
    }
    // The owner is told even after a refusal or a failure; after a stop, SendToWindow sends
    // nothing.
    SendToWindow(m_ownerWindow, kMsgDone, 0, 0);
    return 0;
}

}  // namespace clientcommon
