/*
 * Wraps a real FileSystem so that each call, including reads, writes, syncs and closes on the
 * files and folder handles it hands out, first passes through enter(). enter() records the call
 * and decides from the stop state and the rules whether it fails, is cut short, stops or kills the
 * process. Calls that change names (createFile, rename, remove, makeFolder, removeFolder) then
 * push an Undo onto m_journal, and file writes put a content snapshot in m_unsynced. sync() and
 * syncFolder() drop those entries, and loseUnsynced() replays what is left back onto disk. One
 * std::mutex guards the rules, the call log and both journals; enter() takes it itself, so callers
 * lock only after enter() returns, because the mutex is not recursive.
 */
#include "platform/win/testing/fault_file_system.h"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

namespace platform::testing {
namespace fs = std::filesystem;
namespace {

// An Undo is tied to the folder whose syncFolder() makes it permanent; a bare name such as "a.txt"
// has an empty parent, so "." is used to let syncFolder(".") match it.
fs::path folderOf(const fs::path& path) {
    fs::path parent = path.parent_path();
    return parent.empty() ? fs::path(".") : parent;
}

// Writes `content` as the file's whole content, directly (the journal is being undone).
void putContent(FileSystem& real, const fs::path& path, const std::string& content) {
    // Goes straight to the real file system, so these writes are neither recorded nor subject to
    // fault rules; if the file cannot be created, nothing is written.
    std::unique_ptr<WritableFile> file;
    if (real.createFile(path, CreateMode::kTruncate, 0600, file).ok()) {
        (void)file->append(content);  // a test helper: what it cannot write the test will see
        (void)file->close();
    }
}

}  // namespace

// Used only to build error messages; an out-of-range enum value gives "?".
const char* FsCallName(FsCall call) {
    switch (call) {
        case FsCall::kAny:
            return "any";
        case FsCall::kReadFile:
            return "readFile";
        case FsCall::kRead:
            return "read";
        case FsCall::kListFolder:
            return "listFolder";
        case FsCall::kStat:
            return "stat";
        case FsCall::kOpenFolder:
            return "openFolder";
        case FsCall::kStatAt:
            return "statAt";
        case FsCall::kCreateFile:
            return "createFile";
        case FsCall::kWrite:
            return "write";
        case FsCall::kSync:
            return "sync";
        case FsCall::kSetPermissions:
            return "setPermissions";
        case FsCall::kClose:
            return "close";
        case FsCall::kRename:
            return "rename";
        case FsCall::kRemove:
            return "remove";
        case FsCall::kMakeFolder:
            return "makeFolder";
        case FsCall::kRemoveFolder:
            return "removeFolder";
        case FsCall::kSyncFolder:
            return "syncFolder";
        case FsCall::kLockFile:
            return "lockFile";
    }
    return "?";
}

// A file being written: every call goes through the fault rules, every write into the journal.
class FaultFileSystem::File : public WritableFile {
public:
    File(FaultFileSystem& owner, std::unique_ptr<WritableFile> real, fs::path path)
        : m_owner(owner), m_real(std::move(real)), m_path(std::move(path)) {}

    // written is zeroed first so that a refused call reports no bytes. noteWrite runs before the
    // real write so the snapshot holds the content from before it. A cut write of 10 bytes passes
    // 5; a 1-byte write passes whole, so a cut write always writes at least one byte. A
    // zero-length write is passed through as it is.
    Status writeSome(std::string_view bytes, size_t& written) override {
        written = 0;
        bool cut = false;
        if (auto refused = m_owner.enter(FsCall::kWrite, m_path, &cut)) {
            return *refused;
        }
        m_owner.noteWrite(m_path);
        if (cut && bytes.size() > 1) {
            bytes = bytes.substr(0, bytes.size() / 2);
        }
        return m_real->writeSome(bytes, written);
    }
    // The file leaves m_unsynced only when the real sync succeeds; a refused or failed sync leaves
    // its content to be lost by loseUnsynced().
    Status sync() override {
        if (auto refused = m_owner.enter(FsCall::kSync, m_path)) {
            return *refused;
        }
        Status s = m_real->sync();
        if (s.ok()) {
            m_owner.noteSync(m_path);
        }
        return s;
    }
    Status setPermissions(uint32_t permissions) override {
        if (auto refused = m_owner.enter(FsCall::kSetPermissions, m_path)) {
            return *refused;
        }
        return m_real->setPermissions(permissions);
    }
    Status close() override {
        if (auto refused = m_owner.enter(FsCall::kClose, m_path)) {
            return *refused;  // the descriptor goes with the destructor, as with a real close
        }
        return m_real->close();
    }

private:
    FaultFileSystem& m_owner;
    std::unique_ptr<WritableFile> m_real;
    fs::path m_path;
};

// A file being read: every piece goes through the fault rules.
class FaultFileSystem::ReadFile : public ReadableFile {
public:
    ReadFile(FaultFileSystem& owner, std::unique_ptr<ReadableFile> real, fs::path path)
        : m_owner(owner), m_real(std::move(real)), m_path(std::move(path)) {}

    // got is zeroed so a refused read reports nothing read.
    Status readSome(char* buffer, size_t size, size_t& got) override {
        got = 0;
        if (auto refused = m_owner.enter(FsCall::kRead, m_path)) {
            return *refused;
        }
        return m_real->readSome(buffer, size, got);
    }

private:
    FaultFileSystem& m_owner;
    std::unique_ptr<ReadableFile> m_real;
    fs::path m_path;
};

class FaultFileSystem::Folder : public FolderHandle {
public:
    Folder(FaultFileSystem& owner, std::unique_ptr<FolderHandle> real, fs::path path)
        : m_owner(owner), m_real(std::move(real)), m_path(std::move(path)) {}

    // Recorded as folder/name, so a rule's pathContains can match the entry's name.
    Status statAt(const std::string& name, FileInfo& info) override {
        if (auto refused = m_owner.enter(FsCall::kStatAt, m_path / name)) {
            return *refused;
        }
        return m_real->statAt(name, info);
    }

private:
    FaultFileSystem& m_owner;
    std::unique_ptr<FolderHandle> m_real;
    fs::path m_path;
};

FaultFileSystem::FaultFileSystem(FileSystem& real) : m_real(real) {}

FaultFileSystem::~FaultFileSystem() = default;

// m_seen runs parallel to m_rules: m_seen[i] counts the calls rule i has matched. Rules are
// checked in the order they were added.
void FaultFileSystem::addFault(FaultRule rule) {
    std::lock_guard lock(m_mutex);
    m_rules.push_back(std::move(rule));
    m_seen.push_back(0);
}

// Compared with the size of the call log after the new call is appended, so index 3 stops the
// third call recorded. clearCalls() restarts that count but leaves m_stopAt set.
void FaultFileSystem::stopAtCall(size_t index) {
    std::lock_guard lock(m_mutex);
    m_stopAt = index;
}

// Resets the stop as well, but leaves the call log and the journal alone.
void FaultFileSystem::clearFaults() {
    std::lock_guard lock(m_mutex);
    m_rules.clear();
    m_seen.clear();
    m_stopAt = 0;
    m_stopped = false;
}

bool FaultFileSystem::stopped() const {
    std::lock_guard lock(m_mutex);
    return m_stopped;
}

std::vector<FsCallRecord> FaultFileSystem::calls() const {
    std::lock_guard lock(m_mutex);
    return m_calls;
}

size_t FaultFileSystem::callCount() const {
    std::lock_guard lock(m_mutex);
    return m_calls.size();
}

void FaultFileSystem::clearCalls() {
    std::lock_guard lock(m_mutex);
    m_calls.clear();
}

// Every call is recorded before anything else, refused ones included. After that come, in order,
// an earlier stop, the stopAtCall index, and then the rules.
std::optional<Status> FaultFileSystem::enter(FsCall call, const fs::path& path, bool* shortWrite) {
    std::lock_guard lock(m_mutex);
    m_calls.push_back({call, path});
    const auto stoppedHere = [&] {
        return Status::Error(std::string("stopped before ") + FsCallName(call) + " " + path.string(), EIO);
    };
    if (m_stopped) {
        return stoppedHere();
    }
    // 0 means no index is set, so it must never match.
    if (m_stopAt != 0 && m_calls.size() == m_stopAt) {
        m_stopped = true;
        return stoppedHere();
    }
    for (size_t i = 0; i < m_rules.size(); ++i) {
        const FaultRule& rule = m_rules[i];
        if ((rule.call != FsCall::kAny && rule.call != call) ||
            (!rule.pathContains.empty() && path.string().find(rule.pathContains) == std::string::npos)) {
            continue;
        }
        // Counted before the nth check, so counting is 1-based. With nth 2, the first matching
        // call passes, the second is hit, and the third and later pass again because the count is
        // then 3 or more. nth 0 hits every matching call.
        ++m_seen[i];
        if (rule.nth != 0 && m_seen[i] != rule.nth) {
            continue;
        }
        switch (rule.action) {
            case FaultAction::kFail:
                // ENOENT yields a NotFound status rather than an Error, so callers that test for a
                // missing file take that branch.
                if (rule.sysError == ENOENT) {
                    return Status::NotFound("not found (injected): " + path.string());
                }
                return Status::Error(std::string("injected failure of ") + FsCallName(call) + " " + path.string() +
                                         ": " + std::strerror(rule.sysError),
                                     rule.sysError);
            // Does not return: later rules are still checked, so a later kFail rule can still
            // refuse the same write. Only File::writeSome passes a flag; for other calls this
            // action has no effect.
            case FaultAction::kShortWrite:
                if (shortWrite != nullptr) {
                    *shortWrite = true;
                }
                break;
            case FaultAction::kStop:
                m_stopped = true;
                return stoppedHere();
            // The lock is still held, but the process dies, so nothing waits on it.
            case FaultAction::kKill:
                ::kill(::getpid(), SIGKILL);
                ::pause();  // never returns: the signal cannot be caught
                break;
        }
    }
    return std::nullopt;
}

// Reads through the real file system without locking, recording or faults; callers hold m_mutex
// already. nullopt when the read fails, for example when the file does not exist.
std::optional<std::string> FaultFileSystem::contentOf(const fs::path& path) {
    std::string content;
    if (m_real.readFile(path, content).ok()) {
        return content;
    }
    return std::nullopt;
}

// Only the first write since the last sync takes a snapshot; later writes keep it, because a power
// loss returns the file to that earlier content. A missing file snapshots as empty.
void FaultFileSystem::noteWrite(const fs::path& path) {
    std::lock_guard lock(m_mutex);
    if (m_unsynced.count(path) == 0) {
        m_unsynced[path] = contentOf(path).value_or(std::string());
    }
}

void FaultFileSystem::noteSync(const fs::path& path) {
    std::lock_guard lock(m_mutex);
    m_unsynced.erase(path);
}

// The caller must hold m_mutex. The target's own entry is dropped first, because it described the
// file that was renamed over. If the source has no entry, the target ends up with none.
void FaultFileSystem::moveUnsynced(const fs::path& from, const fs::path& to) {
    m_unsynced.erase(to);
    const auto it = m_unsynced.find(from);
    if (it != m_unsynced.end()) {
        m_unsynced[to] = std::move(it->second);
        m_unsynced.erase(from);
    }
}

// Walks the journal newest first so that each undo sees the state its own operation left. For
// "create a, rename a to b", b is renamed back to a first, and then the created a is removed.
// Next, each file still in m_unsynced is reset to its snapshot.
void FaultFileSystem::loseUnsynced() {
    std::lock_guard lock(m_mutex);
    for (auto it = m_journal.rbegin(); it != m_journal.rend(); ++it) {
        const Undo& undo = *it;
        switch (undo.kind) {
            // Its m_unsynced entry is dropped too, so the later pass does not recreate the file.
            case Undo::Kind::kRemoveCreated:
                (void)m_real.remove(undo.path);  // gone already when removed later
                m_unsynced.erase(undo.path);
                break;
            // Renames back, moves the pending snapshot with the name, and then rewrites the
            // content of any file the rename had replaced under the target name.
            case Undo::Kind::kUnrename:
                if (m_real.rename(undo.path, undo.from, RenameMode::kReplace).ok()) {
                    moveUnsynced(undo.path, undo.from);
                }
                if (undo.content) {
                    putContent(m_real, undo.path, *undo.content);
                }
                break;
            // Content that could not be read before the removal comes back as an empty file.
            case Undo::Kind::kRestoreRemoved:
                putContent(m_real, undo.path, undo.content.value_or(std::string()));
                break;
            case Undo::Kind::kRemoveMadeFolder:
                (void)m_real.removeTree(undo.path);
                break;
            case Undo::Kind::kRestoreFolder:
                (void)m_real.makeFolder(undo.path, 0700);
                break;
        }
    }
    m_journal.clear();
    // Only paths that still exist as regular files are rewritten, so a name the journal undo
    // removed is not recreated.
    for (const auto& [path, content] : m_unsynced) {
        FileInfo info;
        if (m_real.stat(path, info, FollowLinks::kNo).ok() && info.type == FileType::kRegular) {
            putContent(m_real, path, content);
        }
    }
    m_unsynced.clear();
}

void FaultFileSystem::markAllSynced() {
    std::lock_guard lock(m_mutex);
    m_journal.clear();
    m_unsynced.clear();
}

// Both readFile and openForReading count as kReadFile; the ReadFile wrapper then counts each piece
// as kRead.
Status FaultFileSystem::readFile(const fs::path& path, std::string& out) {
    if (auto refused = enter(FsCall::kReadFile, path)) {
        return *refused;
    }
    return m_real.readFile(path, out);
}

Status FaultFileSystem::openForReading(const fs::path& path, std::unique_ptr<ReadableFile>& file) {
    if (auto refused = enter(FsCall::kReadFile, path)) {
        return *refused;
    }
    std::unique_ptr<ReadableFile> real;
    Status s = m_real.openForReading(path, real);
    if (s.ok()) {
        file = std::make_unique<ReadFile>(*this, std::move(real), path);
    }
    return s;
}

Status FaultFileSystem::listFolder(const fs::path& path, std::vector<std::string>& names) {
    if (auto refused = enter(FsCall::kListFolder, path)) {
        // The output list is emptied on refusal so the caller never sees stale names.
        names.clear();
        return *refused;
    }
    return m_real.listFolder(path, names);
}

Status FaultFileSystem::listFolderEntries(const fs::path& path, std::vector<FolderEntry>& entries) {
    if (auto refused = enter(FsCall::kListFolder, path)) {
        entries.clear();
        return *refused;
    }
    return m_real.listFolderEntries(path, entries);
}

Status FaultFileSystem::stat(const fs::path& path, FileInfo& info, FollowLinks follow) {
    if (auto refused = enter(FsCall::kStat, path)) {
        return *refused;
    }
    return m_real.stat(path, info, follow);
}

Status FaultFileSystem::openFolder(const fs::path& path, std::unique_ptr<FolderHandle>& folder) {
    if (auto refused = enter(FsCall::kOpenFolder, path)) {
        return *refused;
    }
    std::unique_ptr<FolderHandle> real;
    Status s = m_real.openFolder(path, real);
    if (s.ok()) {
        folder = std::make_unique<Folder>(*this, std::move(real), path);
    }
    return s;
}

Status FaultFileSystem::createFile(const fs::path& path, CreateMode mode, uint32_t permissions,
                                   std::unique_ptr<WritableFile>& file) {
    // enter() must come before the lock_guard below, because it locks the same non-recursive
    // mutex.
    if (auto refused = enter(FsCall::kCreateFile, path)) {
        return *refused;
    }
    std::lock_guard lock(m_mutex);
    // The snapshot is taken before the real create, because kTruncate would erase the old content.
    const std::optional<std::string> before = contentOf(path);
    std::unique_ptr<WritableFile> real;
    Status s = m_real.createFile(path, mode, permissions, real);
    if (!s.ok()) {
        return s;
    }
    // A new file is undone by removing it and starts with empty unflushed content. An existing
    // file keeps any earlier snapshot; otherwise its pre-create content becomes the snapshot.
    if (!before) {
        m_journal.push_back({Undo::Kind::kRemoveCreated, folderOf(path), {}, path, std::nullopt});
        m_unsynced.emplace(path, std::string());
    } else if (m_unsynced.count(path) == 0) {
        m_unsynced.emplace(path, *before);  // truncated: the old content until flushed
    }
    file = std::make_unique<File>(*this, std::move(real), path);
    return s;
}

Status FaultFileSystem::rename(const fs::path& from, const fs::path& to, RenameMode mode) {
    // Recorded and matched under the source path only.
    if (auto refused = enter(FsCall::kRename, from)) {
        return *refused;
    }
    std::lock_guard lock(m_mutex);
    const std::optional<std::string> replaced = contentOf(to);
    Status s = m_real.rename(from, to, mode);
    if (s.ok()) {
        // Tied to the target's folder, so only syncFolder on that folder makes the rename
        // permanent.
        m_journal.push_back({Undo::Kind::kUnrename, folderOf(to), from, to, replaced});
        moveUnsynced(from, to);
    }
    return s;
}

Status FaultFileSystem::remove(const fs::path& path) {
    if (auto refused = enter(FsCall::kRemove, path)) {
        return *refused;
    }
    std::lock_guard lock(m_mutex);
    // Read before removing; this content is what kRestoreRemoved writes back.
    const std::optional<std::string> content = contentOf(path);
    Status s = m_real.remove(path);
    if (s.ok()) {
        m_journal.push_back({Undo::Kind::kRestoreRemoved, folderOf(path), {}, path, content});
        // The file is gone, so it no longer has unflushed content of its own; the journal entry
        // restores it.
        m_unsynced.erase(path);
    }
    return s;
}

Status FaultFileSystem::makeFolder(const fs::path& path, uint32_t permissions) {
    if (auto refused = enter(FsCall::kMakeFolder, path)) {
        return *refused;
    }
    std::lock_guard lock(m_mutex);
    Status s = m_real.makeFolder(path, permissions);
    if (s.ok()) {
        m_journal.push_back({Undo::Kind::kRemoveMadeFolder, folderOf(path), {}, path, std::nullopt});
    }
    return s;
}

Status FaultFileSystem::removeFolder(const fs::path& path) {
    if (auto refused = enter(FsCall::kRemoveFolder, path)) {
        return *refused;
    }
    std::lock_guard lock(m_mutex);
    Status s = m_real.removeFolder(path);
    if (s.ok()) {
        m_journal.push_back({Undo::Kind::kRestoreFolder, folderOf(path), {}, path, std::nullopt});
    }
    return s;
}

Status FaultFileSystem::changePermissions(const fs::path& path, uint32_t permissions) {
    if (auto refused = enter(FsCall::kSetPermissions, path)) {
        return *refused;
    }
    return m_real.changePermissions(path, permissions);  // metadata: nothing a power loss undoes here
}

Status FaultFileSystem::syncFolder(const fs::path& path) {
    if (auto refused = enter(FsCall::kSyncFolder, path)) {
        return *refused;
    }
    // Only a successful sync drops entries. Paths are compared after lexically_normal, so "a/./b"
    // and "a/b" match. File contents are unaffected; only sync() clears those.
    Status s = m_real.syncFolder(path);
    if (s.ok()) {
        std::lock_guard lock(m_mutex);
        const fs::path folder = path.lexically_normal();
        std::erase_if(m_journal, [&](const Undo& undo) { return undo.folder.lexically_normal() == folder; });
    }
    return s;
}

// Checked against the rules like other calls, then handed straight to the real file system;
// nothing is journaled.
Status FaultFileSystem::lockFile(const fs::path& path, std::unique_ptr<FileLock>& lock) {
    if (auto refused = enter(FsCall::kLockFile, path)) {
        return *refused;
    }
    return m_real.lockFile(path, lock);
}

}  // namespace platform::testing
