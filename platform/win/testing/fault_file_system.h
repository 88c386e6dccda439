// A FileSystem for tests that works on real files through another FileSystem (the POSIX one
// by default) and can, at any call: fail it with a chosen errno, write only part of what was
// asked, stop the "process" there (that call and every later one fail and change nothing, as
// after a kill), or really kill the process (SIGKILL, for tests that fork). It records every
// call, so a test can run an operation once, count its calls, and then stop it at each of them
// in turn.
//
// It also keeps a journal of what a power loss would undo: file content written since its
// last sync(), and names made, renamed or removed in a folder since that folder's last
// syncFolder(). loseUnsynced() undoes them on disk, the way a machine that lost power would
// come back (a rename into a folder counts as flushed once the target folder is flushed).
//
// Ownership: borrows the underlying FileSystem, which must outlive it; files and folder
// handles it hands out must not outlive it. Threads: safe for concurrent use.
#pragma once

#include <cerrno>
#include <cstddef>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/win/file_system.h"

namespace platform::testing {

enum class FsCall {
    kAny,       // in a FaultRule: every kind of call
    kReadFile,  // also opening a file for reading
    kRead,      // one piece read from a file opened for reading
    kListFolder,
    kStat,
    kOpenFolder,
    kStatAt,
    kCreateFile,
    kWrite,
    kSync,
    kSetPermissions,
    kClose,
    kRename,
    kRemove,
    kMakeFolder,
    kRemoveFolder,
    kSyncFolder,
    kLockFile,
};
const char* FsCallName(FsCall call);

struct FsCallRecord {
    FsCall call = FsCall::kAny;
    std::filesystem::path path;  // the file or folder the call is about (the source of a rename)
};

enum class FaultAction {
    kFail,        // the call fails with the rule's errno and does nothing
    kShortWrite,  // a write writes half of what it was asked (at least one byte) and says so
    kStop,        // the process stops here: this call and every later one fail, doing nothing
    kKill,        // the process is killed (SIGKILL) before the call does anything
};

struct FaultRule {
    FsCall call = FsCall::kAny;  // which calls count
    std::string pathContains;    // only calls whose path contains this; empty: every path
    int nth = 1;                 // the nth counted call is hit (1-based); 0: every counted call
    FaultAction action = FaultAction::kFail;
    int sysError = EIO;  // for kFail; ENOENT makes the failure a "not found"

    static FaultRule Fail(FsCall call, int sysError = EIO, std::string pathContains = {}, int nth = 1) {
        return {call, std::move(pathContains), nth, FaultAction::kFail, sysError};
    }
    static FaultRule Stop(FsCall call, std::string pathContains = {}, int nth = 1) {
        return {call, std::move(pathContains), nth, FaultAction::kStop, EIO};
    }
    static FaultRule Kill(FsCall call, std::string pathContains = {}, int nth = 1) {
        return {call, std::move(pathContains), nth, FaultAction::kKill, EIO};
    }
    // Every write (of files whose path contains `pathContains`) is cut short.
    static FaultRule ShortWrites(std::string pathContains = {}) {
        return {FsCall::kWrite, std::move(pathContains), 0, FaultAction::kShortWrite, EIO};
    }
};

class FaultFileSystem : public FileSystem {
public:
    explicit FaultFileSystem(FileSystem& real = DefaultFileSystem());
    ~FaultFileSystem() override;

    void addFault(FaultRule rule);
    // Stops at the call with this 1-based index among all calls recorded since the last
    // clearCalls() (see calls()).
    void stopAtCall(size_t index);
    // Removes every rule and the stop; calls work again.
    void clearFaults();
    bool stopped() const;

    std::vector<FsCallRecord> calls() const;
    size_t callCount() const;
    void clearCalls();

    // A power loss and restart: undoes, on disk, everything not flushed (see above), then
    // forgets the journal. Faults stay as they are.
    void loseUnsynced();
    // Forgets the journal: everything done so far counts as flushed.
    void markAllSynced();

    // --- FileSystem ---
    Status readFile(const std::filesystem::path& path, std::string& out) override;
    Status openForReading(const std::filesystem::path& path, std::unique_ptr<ReadableFile>& file) override;
    Status listFolder(const std::filesystem::path& path, std::vector<std::string>& names) override;
    // Counted and failed as a listFolder call (FsCall::kListFolder): the same listing.
    Status listFolderEntries(const std::filesystem::path& path, std::vector<FolderEntry>& entries) override;
    Status stat(const std::filesystem::path& path, FileInfo& info, FollowLinks follow) override;
    Status openFolder(const std::filesystem::path& path, std::unique_ptr<FolderHandle>& folder) override;
    Status createFile(const std::filesystem::path& path, CreateMode mode, uint32_t permissions,
                      std::unique_ptr<WritableFile>& file) override;
    Status rename(const std::filesystem::path& from, const std::filesystem::path& to, RenameMode mode) override;
    Status remove(const std::filesystem::path& path) override;
    Status makeFolder(const std::filesystem::path& path, uint32_t permissions) override;
    Status removeFolder(const std::filesystem::path& path) override;
    // Counted and failed as FsCall::kSetPermissions, like a file's setPermissions.
    Status changePermissions(const std::filesystem::path& path, uint32_t permissions) override;
    Status syncFolder(const std::filesystem::path& path) override;
    Status lockFile(const std::filesystem::path& path, std::unique_ptr<FileLock>& lock) override;

private:
    class File;
    class ReadFile;
    class Folder;
    friend class File;
    friend class ReadFile;
    friend class Folder;

    // What the call may do: nullopt to go ahead; else the failure to return. `shortWrite` is set
    // when a write must be cut short. Takes the lock itself.
    std::optional<Status> enter(FsCall call, const std::filesystem::path& path, bool* shortWrite = nullptr);

    // The journal, under m_mutex.
    struct Undo {
        enum class Kind { kRemoveCreated, kUnrename, kRestoreRemoved, kRemoveMadeFolder, kRestoreFolder };
        Kind kind;
        std::filesystem::path folder;        // whose flush makes it permanent
        std::filesystem::path from;          // kUnrename: the old name
        std::filesystem::path path;          // the name made, renamed to or removed
        std::optional<std::string> content;  // the content a rename replaced, or a removed file's
    };
    void noteWrite(const std::filesystem::path& path);  // before the first unflushed write
    void noteSync(const std::filesystem::path& path);
    void moveUnsynced(const std::filesystem::path& from, const std::filesystem::path& to);
    std::optional<std::string> contentOf(const std::filesystem::path& path);

    FileSystem& m_real;  // borrowed
    mutable std::mutex m_mutex;
    std::vector<FaultRule> m_rules;
    std::vector<int> m_seen;  // per rule: calls counted so far
    size_t m_stopAt = 0;      // 0: none
    bool m_stopped = false;
    std::vector<FsCallRecord> m_calls;
    std::vector<Undo> m_journal;
    // Files whose content is not flushed: current path -> the content a power loss leaves.
    std::map<std::filesystem::path, std::string> m_unsynced;
};

}  // namespace platform::testing
