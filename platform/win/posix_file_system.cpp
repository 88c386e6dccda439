/*
 * Implements the FileSystem interface with Linux system calls. Each method works on a path
 * directly and turns a failed call into a Status through systemFailure. The files and folders it
 * opens come back as small objects that each own one descriptor and its path, and close that
 * descriptor in their destructors. Folder listing goes through forEachEntry, which skips "." and
 * ".." and hands every other entry to a callback; entryType asks the kernel for a type only when
 * the folder records none. open, read, write and flock are retried on EINTR, but close is not.
 */
#include "platform/win/posix_file_system.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace platform {
namespace fs = std::filesystem;
namespace {

// The failure of a system call on `path`, with errno; ENOENT is "not found".
Status systemFailure(const char* what, const fs::path& path, int err) {
    // Only ENOENT becomes NotFound, so callers such as the hive loader can tell a missing file
    // from one they cannot read. Every other errno keeps its number in the Error.
    if (err == ENOENT) {
        return Status::NotFound(std::string("not found: ") + path.string());
    }
    return Status::Error(std::string("cannot ") + what + " " + path.string() + ": " + std::strerror(err), err);
}

// When a signal interrupts open, the call is repeated. Any other failure returns -1 and leaves
// errno for the caller. mode matters only when flags include O_CREAT, as in createFile and
// lockFile.
int openRetry(const char* path, int flags, mode_t mode = 0) {
    int fd;
    do {
        fd = ::open(path, flags, mode);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

int64_t nanoseconds(const timespec& t) {
    // Example: 2 seconds and 500 ns give 2000000500. An int64 holds about 292 years of nanoseconds
    // counted from 1970.
    return static_cast<int64_t>(t.tv_sec) * 1000000000LL + t.tv_nsec;
}

void fill(const struct stat& st, FileInfo& info) {
    // A mode that is none of these three, such as a socket or a device, falls through to kOther.
    info.type = S_ISREG(st.st_mode)   ? FileType::kRegular
                : S_ISDIR(st.st_mode) ? FileType::kDirectory
                : S_ISLNK(st.st_mode) ? FileType::kSymlink
                                      : FileType::kOther;
    info.device = static_cast<uint64_t>(st.st_dev);
    info.inode = static_cast<uint64_t>(st.st_ino);
    info.size = static_cast<uint64_t>(st.st_size);
    info.mtimeNs = nanoseconds(st.st_mtim);
    info.ctimeNs = nanoseconds(st.st_ctim);
    // The mask 07777 keeps the rwx bits plus setuid, setgid and sticky, and drops the file-type
    // bits.
    info.permissions = static_cast<uint32_t>(st.st_mode & 07777);
}

// Calls `visit` for every entry of the folder but "." and "..".
template <typename Visit>
Status forEachEntry(const fs::path& path, Visit visit) {
    DIR* dir = ::opendir(path.c_str());
    if (dir == nullptr) {
        return systemFailure("list", path, errno);
    }
    for (;;) {
        // readdir returns null both at the end and on an error, so errno is cleared before each
        // call to tell the two apart afterwards.
        errno = 0;
        const dirent* entry = ::readdir(dir);
        if (entry == nullptr) {
            break;
        }
        const char* name = entry->d_name;
        // Only the exact names "." and ".." are skipped; names such as ".hidden" or "..x" are
        // passed to visit.
        if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'))) {
            continue;
        }
        // visit gets the open DIR so that entryType can stat the entry relative to this folder
        // without rebuilding its path.
        visit(dir, *entry);
    }
    const int err = errno;  // readdir leaves errno alone at the end and sets it on failure
    ::closedir(dir);
    // If an error stops the listing partway, the entries already visited have gone to the
    // callback; listFolder and listFolderEntries then clear them.
    if (err != 0) {
        return Status::Error("cannot list " + path.string() + ": " + std::strerror(err), err);
    }
    return Status::Ok();
}

// The entry's type as the folder records it; a file system that records none gets a stat of
// the entry (not following a link).
FileType entryType(DIR* dir, const dirent& entry) {
    // Only DT_UNKNOWN falls through to a stat. Other recorded types, such as sockets or devices,
    // become kOther without any further call.
    switch (entry.d_type) {
        case DT_REG:
            return FileType::kRegular;
        case DT_DIR:
            return FileType::kDirectory;
        case DT_LNK:
            return FileType::kSymlink;
        case DT_UNKNOWN:
            break;
        default:
            return FileType::kOther;
    }
    struct stat st {};
    // fstatat on dirfd(dir) looks the name up in the folder being read, not through its path
    // again.
    if (::fstatat(::dirfd(dir), entry.d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
        return FileType::kOther;  // gone meanwhile, or not to be looked at: its type cannot be told
    }
    // Going through fill classifies the mode exactly as stat() callers see it.
    FileInfo info;
    fill(st, info);
    return info.type;
}

// Owns the descriptor from openForReading and closes it when destroyed. With no close() of its
// own, it reports only read errors.
class PosixReadableFile : public ReadableFile {
public:
    PosixReadableFile(int fd, fs::path path) : m_fd(fd), m_path(std::move(path)) {}
    ~PosixReadableFile() override { ::close(m_fd); }

    // A single read call: got may be smaller than size, and Ok with got 0 means end of file.
    Status readSome(char* buffer, size_t size, size_t& got) override {
        got = 0;
        ssize_t n;
        do {
            n = ::read(m_fd, buffer, size);
        } while (n < 0 && errno == EINTR);
        if (n < 0) {
            return systemFailure("read", m_path, errno);
        }
        got = static_cast<size_t>(n);
        return Status::Ok();
    }

private:
    int m_fd;
    fs::path m_path;
};

// Owns a descriptor from createFile. m_fd -1 marks the file as closed, and after that every method
// except the destructor fails with EBADF.
class PosixWritableFile : public WritableFile {
public:
    PosixWritableFile(int fd, fs::path path) : m_fd(fd), m_path(std::move(path)) {}
    ~PosixWritableFile() override {
        if (m_fd >= 0) {
            ::close(m_fd);  // errors ignored: a caller who cares calls close()
        }
    }

    // A single write call: written may be less than bytes.size(), so the caller loops on the
    // remainder.
    Status writeSome(std::string_view bytes, size_t& written) override {
        written = 0;
        if (m_fd < 0) {
            return Status::Error("write after close: " + m_path.string(), EBADF);
        }
        ssize_t n;
        do {
            n = ::write(m_fd, bytes.data(), bytes.size());
        } while (n < 0 && errno == EINTR);
        if (n < 0) {
            return systemFailure("write", m_path, errno);
        }
        written = static_cast<size_t>(n);
        return Status::Ok();
    }

    // fsync flushes both data and metadata. On a closed file this reports EBADF and never calls
    // fsync with -1.
    Status sync() override {
        if (m_fd < 0 || ::fsync(m_fd) != 0) {
            return systemFailure("flush", m_path, m_fd < 0 ? EBADF : errno);
        }
        return Status::Ok();
    }

    // Offset 0 with length 0 covers the whole file. The call starts writeback without waiting for
    // it, which can leave a later sync() less to do.
    void startFlush() override {
        if (m_fd >= 0) {
            (void)::sync_file_range(m_fd, 0, 0, SYNC_FILE_RANGE_WRITE);  // a hint: its failure changes nothing
        }
    }

    // Because this acts on the open descriptor, it changes the file that was created even if its
    // path has since been renamed or replaced.
    Status setPermissions(uint32_t permissions) override {
        if (m_fd < 0 || ::fchmod(m_fd, static_cast<mode_t>(permissions & 07777)) != 0) {
            return systemFailure("set the permissions of", m_path, m_fd < 0 ? EBADF : errno);
        }
        return Status::Ok();
    }

    Status close() override {
        if (m_fd < 0) {
            return Status::Error("closed twice: " + m_path.string(), EBADF);
        }
        const int fd = m_fd;
        // m_fd is reset before the close, so the destructor never closes this descriptor number
        // again after another open may have reused it.
        m_fd = -1;
        // Not retried on EINTR: Linux has closed the descriptor whatever close() said.
        if (::close(fd) != 0 && errno != EINTR) {
            return systemFailure("close", m_path, errno);
        }
        return Status::Ok();
    }

private:
    int m_fd;
    fs::path m_path;
};

// Holds a folder's descriptor so that statAt looks names up in that folder even if the folder's
// path changes later.
class PosixFolderHandle : public FolderHandle {
public:
    PosixFolderHandle(int fd, fs::path path) : m_fd(fd), m_path(std::move(path)) {}
    ~PosixFolderHandle() override { ::close(m_fd); }

    // A symbolic link called name is described itself, not followed. An error names the joined
    // path m_path / name.
    Status statAt(const std::string& name, FileInfo& info) override {
        struct stat st {};
        if (::fstatat(m_fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            return systemFailure("look at", m_path / name, errno);
        }
        fill(st, info);
        return Status::Ok();
    }

private:
    int m_fd;  // O_PATH: good for lookups only
    fs::path m_path;
};

// Holds the descriptor that carries the flock taken by lockFile, so the lock lasts exactly as long
// as this object does.
class PosixFileLock : public FileLock {
public:
    explicit PosixFileLock(int fd) : m_fd(fd) {}
    ~PosixFileLock() override { ::close(m_fd); }  // releases the lock

private:
    int m_fd;
};

}  // namespace

Status PosixFileSystem::openForReading(const fs::path& path, std::unique_ptr<ReadableFile>& file) {
    const int fd = openRetry(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return systemFailure("open", path, errno);
    }
    // From here the ReadableFile owns fd. On failure, file is left as it was.
    file = std::make_unique<PosixReadableFile>(fd, path);
    return Status::Ok();
}

Status PosixFileSystem::readFile(const fs::path& path, std::string& out) {
    const int fd = openRetry(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return systemFailure("open", path, errno);
    }
    // out is cleared only after the open succeeds, so a missing file leaves the caller's string
    // untouched.
    out.clear();
    char buffer[65536];
    bool sized = false;
    for (;;) {
        if (!sized && out.size() >= sizeof buffer) {
            // A file bigger than one read (a change log of many thousand entries, say) goes into
            // one allocation of its size instead of a doubling series of copies. Small ones, the
            // most of them, cost no extra call.
            sized = true;
            struct stat st {};
            // Example: a 1 MiB file is read in 64 KiB pieces. After the first piece, out.size()
            // reaches 65536, fstat reports 1048576, and one reserve covers the rest. A file that
            // is not regular, or reports size 0, skips the reserve.
            if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) {
                out.reserve(static_cast<size_t>(st.st_size));
            }
        }
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            // errno is saved first because close may overwrite it.
            const int err = errno;
            ::close(fd);
            return systemFailure("read", path, err);
        }
        // A read of zero bytes means end of file; a short read of some bytes just loops again.
        if (n == 0) {
            break;
        }
        out.append(buffer, static_cast<size_t>(n));
    }
    ::close(fd);
    return Status::Ok();
}

// Names come in the order readdir gives them, unsorted. On failure the vector is emptied, so a
// partial list is never returned.
Status PosixFileSystem::listFolder(const fs::path& path, std::vector<std::string>& names) {
    names.clear();
    Status listed = forEachEntry(path, [&](DIR*, const dirent& entry) { names.emplace_back(entry.d_name); });
    if (!listed.ok()) {
        names.clear();
    }
    return listed;
}

Status PosixFileSystem::listFolderEntries(const fs::path& path, std::vector<FolderEntry>& entries) {
    entries.clear();
    Status listed = forEachEntry(path, [&](DIR* dir, const dirent& entry) {
        entries.push_back({entry.d_name, entryType(dir, entry)});
    });
    if (!listed.ok()) {
        entries.clear();
    }
    return listed;
}

Status PosixFileSystem::stat(const fs::path& path, FileInfo& info, FollowLinks follow) {
    struct stat st {};
    // kYes uses stat, which reports a link's target; any other value uses lstat, which reports the
    // link itself.
    const int rc = follow == FollowLinks::kYes ? ::stat(path.c_str(), &st) : ::lstat(path.c_str(), &st);
    if (rc != 0) {
        return systemFailure("look at", path, errno);
    }
    fill(st, info);
    return Status::Ok();
}

Status PosixFileSystem::openFolder(const fs::path& path, std::unique_ptr<FolderHandle>& folder) {
    // With O_PATH the folder is opened for lookups only; O_DIRECTORY makes a path that is not a
    // folder fail with ENOTDIR.
    const int fd = openRetry(path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        return systemFailure("open the folder", path, errno);
    }
    folder = std::make_unique<PosixFolderHandle>(fd, path);
    return Status::Ok();
}

Status PosixFileSystem::createFile(const fs::path& path, CreateMode mode, uint32_t permissions,
                                   std::unique_ptr<WritableFile>& file) {
    // kNew adds O_EXCL, so an existing file fails with EEXIST; any other mode uses O_TRUNC, which
    // empties an existing file. The process umask further reduces the permissions given to open.
    const int flags = O_WRONLY | O_CREAT | O_CLOEXEC | (mode == CreateMode::kNew ? O_EXCL : O_TRUNC);
    const int fd = openRetry(path.c_str(), flags, static_cast<mode_t>(permissions & 07777));
    if (fd < 0) {
        return systemFailure("create", path, errno);
    }
    file = std::make_unique<PosixWritableFile>(fd, path);
    return Status::Ok();
}

Status PosixFileSystem::rename(const fs::path& from, const fs::path& to, RenameMode mode) {
    if (mode == RenameMode::kReplace) {
        // rename() replaces an existing target atomically.
        if (::rename(from.c_str(), to.c_str()) != 0) {
            return systemFailure("rename", from, errno);
        }
        return Status::Ok();
    }
    // RENAME_NOREPLACE makes the kernel refuse atomically, with EEXIST, when to already exists.
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) {
        return Status::Ok();
    }
    // Only EINVAL and ENOSYS, which show that the flag is unsupported, lead to the fallback;
    // EEXIST and every other error are reported.
    if (errno != EINVAL && errno != ENOSYS) {
        return systemFailure("rename", from, errno);
    }
    // A file system without the no-replace rename: link() never replaces either.
    if (::link(from.c_str(), to.c_str()) != 0) {
        return systemFailure("rename", from, errno);
    }
    // ENOENT here means from is already gone, so the file remains only under to, and this counts
    // as success.
    if (::unlink(from.c_str()) != 0 && errno != ENOENT) {
        return systemFailure("remove", from, errno);
    }
    return Status::Ok();
}

Status PosixFileSystem::remove(const fs::path& path) {
    // unlink removes anything but a folder; folders go through removeFolder.
    if (::unlink(path.c_str()) != 0) {
        return systemFailure("remove", path, errno);
    }
    return Status::Ok();
}

Status PosixFileSystem::makeFolder(const fs::path& path, uint32_t permissions) {
    if (::mkdir(path.c_str(), static_cast<mode_t>(permissions & 07777)) != 0) {
        return systemFailure("make the folder", path, errno);
    }
    return Status::Ok();
}

Status PosixFileSystem::removeFolder(const fs::path& path) {
    // rmdir succeeds only on an empty folder.
    if (::rmdir(path.c_str()) != 0) {
        return systemFailure("remove the folder", path, errno);
    }
    return Status::Ok();
}

Status PosixFileSystem::changePermissions(const fs::path& path, uint32_t permissions) {
    // glibc carries out AT_SYMLINK_NOFOLLOW through an O_PATH descriptor: a symbolic link is
    // refused (EOPNOTSUPP) instead of handing its target's mode to the caller.
    if (::fchmodat(AT_FDCWD, path.c_str(), static_cast<mode_t>(permissions & 07777), AT_SYMLINK_NOFOLLOW) != 0) {
        return systemFailure("set the permissions of", path, errno);
    }
    return Status::Ok();
}

Status PosixFileSystem::syncFolder(const fs::path& path) {
    // fsync on the folder makes a created, renamed or removed entry in it durable. It needs a real
    // descriptor, so the folder is opened O_RDONLY rather than O_PATH.
    const int fd = openRetry(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        return systemFailure("open the folder", path, errno);
    }
    const int rc = ::fsync(fd);
    // errno is captured before close can change it.
    const int err = errno;
    ::close(fd);
    if (rc != 0) {
        return systemFailure("flush the folder", path, err);
    }
    return Status::Ok();
}

Status PosixFileSystem::lockFile(const fs::path& path, std::unique_ptr<FileLock>& lock) {
    // The lock file is created with mode 0600 if it is missing. flock locks belong to the open
    // descriptor, so two lockFile calls within one process also exclude each other.
    const int fd = openRetry(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) {
        return systemFailure("open the lock", path, errno);
    }
    // flock blocks until the exclusive lock is granted. A signal makes it wait again, and any
    // other error closes fd and fails.
    while (::flock(fd, LOCK_EX) != 0) {
        if (errno != EINTR) {
            const int err = errno;
            ::close(fd);
            return systemFailure("lock", path, err);
        }
    }
    lock = std::make_unique<PosixFileLock>(fd);
    return Status::Ok();
}

FileSystem& DefaultFileSystem() {
    // Built on the first call. The class holds no state, so this single instance serves every
    // caller.
    static PosixFileSystem instance;
    return instance;
}

}  // namespace platform
