// The one way the system's own code reaches files: read, list, look at, write atomically,
// make and remove folders, rename, remove, flush. DefaultFileSystem() is the POSIX implementation; tests hand the code
// under test a fault-injecting one (platform/win/testing/fault_file_system.h) that can fail or
// stop at any call, write short, and lose what was not flushed, so every failure path runs.
//
// Results tell "not found" (Status::notFound()) from every other failure: a caller that takes
// a missing file or folder as "nothing yet" must still fail when one exists but cannot be read.
// Failures from the system carry its errno (Status::sysError()); EINTR never reaches callers.
//
// The primitive calls are virtual; what is built from them (atomic writes, removing a tree,
// keeping a damaged file aside) is written once here, so a fake runs the very sequence of
// calls the POSIX implementation makes.
//
// Ownership: whoever hands out a FileSystem keeps it alive for as long as the objects it was
// handed to use it (they borrow it). DefaultFileSystem() lives for the whole process.
// Threads: every call may come from any thread; implementations are safe for concurrent use.
// Objects they hand out (files, folder handles, locks) belong to one thread at a time.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/win/status.h"

namespace platform {

enum class FileType { kRegular, kDirectory, kSymlink, kOther };

// What a stat says of a file.
struct FileInfo {
    FileType type = FileType::kOther;
    uint64_t device = 0;
    uint64_t inode = 0;
    uint64_t size = 0;
    int64_t mtimeNs = 0;
    int64_t ctimeNs = 0;
    uint32_t permissions = 0;  // the mode's permission bits (07777)
};

// A name in a folder with the type of its directory entry. A symbolic link is kSymlink (never
// followed); kOther is anything else, or an entry whose type could not be told.
struct FolderEntry {
    std::string name;
    FileType type = FileType::kOther;
};

enum class FollowLinks { kYes, kNo };
enum class CreateMode {
    kNew,       // fails (sysError EEXIST) when the file exists
    kTruncate,  // opens an existing file emptied, or makes a new one
};
enum class RenameMode {
    kReplace,    // an existing target is replaced, atomically
    kNoReplace,  // fails (sysError EEXIST) when the target exists; never replaces it
};

// How far an atomic write goes before it counts as done. Either way the file appears whole or
// not at all; kFlushed also survives a power loss, at the price of disk flushes. Working files
// that are made again whenever needed (a message rendered for sending, a keepsake copy) take
// kVisible.
enum class Durability { kFlushed, kVisible };

struct AtomicWriteOptions {
    // kFlushed: the content is flushed before it takes the target's name, and the folder after.
    Durability durability = Durability::kFlushed;
    // kNoReplace: the write fails (sysError EEXIST) when the target exists.
    RenameMode replace = RenameMode::kReplace;
    // Where the content waits until it is complete; it must lie on the target's file system.
    // Empty: a fresh hidden-by-suffix name beside the target ("<target>.tmp<random>"). When the
    // name is taken, a random suffix is added to it.
    std::filesystem::path tempPath;
    // Permission bits of a new file. A file replaced (kReplace) keeps its own.
    uint32_t permissions = 0600;

    static AtomicWriteOptions With(Durability durability) {
        AtomicWriteOptions options;
        options.durability = durability;
        return options;
    }
    static AtomicWriteOptions With(RenameMode replace) {
        AtomicWriteOptions options;
        options.replace = replace;
        return options;
    }
};

// A file open for writing at its end. Owned by the caller; destroying it closes it (errors
// ignored: call close() to see them).
class WritableFile {
public:
    virtual ~WritableFile() = default;
    // Writes up to `bytes.size()` bytes; `written` says how many. Fewer than asked is a short
    // write, not a failure: the caller writes the rest (append() does).
    [[nodiscard]] virtual Status writeSome(std::string_view bytes, size_t& written) = 0;
    // The content written so far reaches the disk.
    [[nodiscard]] virtual Status sync() = 0;
    // A hint: the disk may start writing what was written so far, without waiting for it, so
    // that a later sync() of many files finds most of the work done. Promises nothing and
    // cannot fail; an implementation may ignore it.
    virtual void startFlush() {}
    [[nodiscard]] virtual Status setPermissions(uint32_t permissions) = 0;
    // Later calls fail. Write-back errors the system kept until now are reported here.
    [[nodiscard]] virtual Status close() = 0;

    // Writes all of `bytes`, going on after short writes.
    [[nodiscard]] Status append(std::string_view bytes);
};

// A file open for reading from its start. Owned by the caller; destroying it closes it.
class ReadableFile {
public:
    virtual ~ReadableFile() = default;
    // Reads up to `size` bytes into `buffer`; `got` says how many, 0 at the end of the file.
    [[nodiscard]] virtual Status readSome(char* buffer, size_t size, size_t& got) = 0;
};

// An open folder, for looking at many files in it cheaply (one path component each).
class FolderHandle {
public:
    virtual ~FolderHandle() = default;
    // The file `name` of this folder, not following a symbolic link. notFound() when absent.
    [[nodiscard]] virtual Status statAt(const std::string& name, FileInfo& info) = 0;
};

// An exclusive lock between processes, held while the object lives; the system drops it when
// the process dies.
class FileLock {
public:
    virtual ~FileLock() = default;
};

class FileSystem {
public:
    virtual ~FileSystem() = default;

    // --- Primitive calls ---
    // The whole content of a file into `out` (replaced). notFound() when there is no file.
    [[nodiscard]] virtual Status readFile(const std::filesystem::path& path, std::string& out) = 0;
    // Opens a file to read it piece by piece (a file too big to hold at once). notFound() when
    // there is no file.
    [[nodiscard]] virtual Status openForReading(const std::filesystem::path& path,
                                                std::unique_ptr<ReadableFile>& file) = 0;
    // Every name in a folder but "." and "..", in no particular order. notFound() when there is
    // no such folder; any other failure (no permission, not a folder) is a failure, never an
    // empty list.
    [[nodiscard]] virtual Status listFolder(const std::filesystem::path& path, std::vector<std::string>& names) = 0;
    // The same listing with each entry's type, as the folder records it: a walk over a tree of
    // folders costs no stat per name (one is made only for an entry of unrecorded type).
    // notFound() and failures as listFolder().
    [[nodiscard]] virtual Status listFolderEntries(const std::filesystem::path& path,
                                                   std::vector<FolderEntry>& entries) = 0;
    [[nodiscard]] virtual Status stat(const std::filesystem::path& path, FileInfo& info,
                                      FollowLinks follow = FollowLinks::kYes) = 0;
    [[nodiscard]] virtual Status openFolder(const std::filesystem::path& path,
                                            std::unique_ptr<FolderHandle>& folder) = 0;
    [[nodiscard]] virtual Status createFile(const std::filesystem::path& path, CreateMode mode, uint32_t permissions,
                                            std::unique_ptr<WritableFile>& file) = 0;
    [[nodiscard]] virtual Status rename(const std::filesystem::path& from, const std::filesystem::path& to,
                                        RenameMode mode = RenameMode::kReplace) = 0;
    // Removes a file (not a folder). notFound() when it is not there.
    [[nodiscard]] virtual Status remove(const std::filesystem::path& path) = 0;
    // Makes one folder. An existing one is a failure with sysError EEXIST.
    [[nodiscard]] virtual Status makeFolder(const std::filesystem::path& path, uint32_t permissions) = 0;
    // Removes an empty folder. notFound() when it is not there.
    [[nodiscard]] virtual Status removeFolder(const std::filesystem::path& path) = 0;
    // Sets the permission bits (07777) of a file or folder. A symbolic link is never followed:
    // its target keeps its permissions and the call fails. notFound() when it is not there.
    [[nodiscard]] virtual Status changePermissions(const std::filesystem::path& path, uint32_t permissions) = 0;
    // Makes the names made, renamed and removed in the folder survive a power loss.
    [[nodiscard]] virtual Status syncFolder(const std::filesystem::path& path) = 0;
    // Waits for the exclusive lock on `path` (made when missing).
    [[nodiscard]] virtual Status lockFile(const std::filesystem::path& path, std::unique_ptr<FileLock>& lock) = 0;
    // How many file flushes syncFiles() may have waiting at once. 1: one after the other, in
    // order (what a fake that counts calls wants).
    [[nodiscard]] virtual size_t concurrentFlushes() const { return 1; }

    // --- Built on the calls above ---
    // Flushes every file of `files` as its sync() does. With concurrentFlushes() > 1 several
    // flushes wait at once: a journaling file system commits flushes that wait together in one
    // journal commit, so a batch costs about one commit instead of one per file. Each file is
    // handed to one thread for its flush while the caller waits. The result is the first
    // failure in `files`' order; flushed one after the other, the files after it are not tried.
    [[nodiscard]] Status syncFiles(std::span<WritableFile* const> files);
    // Writes `bytes` as the whole content of `path`, atomically: readers see the old content or
    // the new one, never a part. A failure leaves `path` as it was. With kFlushed the folder's
    // flush after the rename is best effort: the new content is in place whatever it says.
    [[nodiscard]] Status writeFileAtomically(const std::filesystem::path& path, std::string_view bytes,
                                             const AtomicWriteOptions& options = {});
    // Makes `path` and the folders above it that are missing; an existing folder is success.
    [[nodiscard]] Status makeFolders(const std::filesystem::path& path, uint32_t permissions = 0700);
    // Removes `path` with everything below it; success when it is not there.
    [[nodiscard]] Status removeTree(const std::filesystem::path& path);
    // Renames `path` to "<path><suffix>" (then "<path><suffix>.1", ...) under a name nothing
    // has yet: a file kept aside is never overwritten. `kept` receives the new name.
    [[nodiscard]] Status keepAside(const std::filesystem::path& path, std::string_view suffix,
                                   std::filesystem::path* kept = nullptr);
};

// The POSIX implementation, for the whole process.
FileSystem& DefaultFileSystem();

}  // namespace platform
