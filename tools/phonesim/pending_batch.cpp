#include "tools/phonesim/pending_batch.h"

#include <cerrno>
#include <set>
#include <utility>
#include <vector>

namespace phonesim {

namespace fs = std::filesystem;
using platform::Status;

PendingBatch::PendingBatch(platform::FileSystem& files, ItemTree& tree, fs::path storeDir, fs::path waitingDir)
    : m_files(files), m_tree(tree), m_storeDir(std::move(storeDir)), m_waitingDir(std::move(waitingDir)) {}

PendingBatch::~PendingBatch() {
    discard();  // a batch that never ended: nobody was told these were stored
}

Status PendingBatch::emptyFolder() {
    if (Status cleared = m_files.removeTree(m_waitingDir); !cleared) {
        return cleared;
    }
    if (Status made = m_files.makeFolder(m_waitingDir, 0700); !made && made.sysError() != EEXIST) {
        return made;
    }
    return Status::Ok();
}

bool PendingBatch::end() {
    return m_depth > 0 && --m_depth == 0 && m_held;
}

bool PendingBatch::holdSave() {
    m_held = m_depth > 0;
    return m_held;
}

fs::path PendingBatch::fileOf(const std::string& luid) const {
    const auto it = m_waiting.find(luid);
    return it != m_waiting.end() ? it->second.temp : m_storeDir / m_tree.pathOf(luid);
}

Status PendingBatch::writeMessage(const std::string& luid, const std::string& mime, bool added) {
    m_tree.noteContentChange();
    if (m_depth == 0) {
        return m_files.writeFileAtomically(m_storeDir / m_tree.pathOf(luid), mime);
    }
    // A file stays open per waiting message: a long batch puts its messages in place on its way
    // (its index entries still wait for its end).
    if (m_waiting.size() >= kMaxWaiting && m_waiting.count(luid) == 0) {
        if (Status flushed = commit(); !flushed) {
            return flushed;
        }
    }
    WaitingFile file;
    file.temp = m_waitingDir / (luid + "." + std::to_string(++m_tempCounter));
    file.added = added;
    Status s = m_files.createFile(file.temp, platform::CreateMode::kNew, 0600, file.file);
    if (s.ok()) {
        s = file.file->append(mime);
    }
    if (!s.ok()) {
        file.file.reset();
        (void)m_files.remove(file.temp);  // ignored: the waiting folder is emptied at every Open
        return s;
    }
    auto earlier = m_waiting.find(luid);
    if (earlier != m_waiting.end()) {
        file.added = earlier->second.added;
        earlier->second.file.reset();
        (void)m_files.remove(earlier->second.temp);  // ignored, as above
        earlier->second = std::move(file);
    } else {
        m_waiting.emplace(luid, std::move(file));
    }
    return Status::Ok();
}

Status PendingBatch::commit() {
    if (m_waiting.empty()) {
        return Status::Ok();
    }
    std::map<std::string, WaitingFile> waiting;
    waiting.swap(m_waiting);
    // All under way first, then the flushes wait together: the journal commits them as one.
    std::vector<platform::WritableFile*> flushing;
    flushing.reserve(waiting.size());
    for (auto& [luid, file] : waiting) {
        file.file->startFlush();
        flushing.push_back(file.file.get());
    }
    Status result = m_files.syncFiles(flushing);
    for (auto& [luid, file] : waiting) {
        if (!result.ok()) {
            break;
        }
        result = file.file->close();
    }
    std::set<fs::path> folders;
    for (auto& [luid, file] : waiting) {
        file.file.reset();
        const fs::path target = m_storeDir / m_tree.pathOf(luid);
        if (result.ok()) {
            result = m_files.rename(file.temp, target);
            if (result.ok()) {
                folders.insert(target.parent_path());
                continue;
            }
        }
        (void)m_files.remove(file.temp);  // ignored: the waiting folder is emptied at every Open
        if (file.added) {
            m_tree.erase(luid);
        }
    }
    for (const fs::path& folder : folders) {
        if (Status synced = m_files.syncFolder(folder); !synced.ok() && result.ok()) {
            result = synced;
        }
    }
    if (!result.ok()) {
        m_flushFailed = true;
    }
    return result;
}

Status PendingBatch::settle() {
    if (Status flushed = commit(); !flushed) {
        m_flushFailed = false;  // reported here
        return flushed;
    }
    if (m_flushFailed) {
        // A flush on the way (before a deletion, or for a long batch) dropped new messages
        // whose Statuses this batch may have built: the batch fails as a whole.
        m_flushFailed = false;
        return Status::Error("message files of this batch could not be flushed");
    }
    return Status::Ok();
}

void PendingBatch::discard() {
    for (auto& [luid, file] : m_waiting) {
        file.file.reset();
        (void)m_files.remove(file.temp);  // ignored: the waiting folder is emptied at every Open
    }
    m_waiting.clear();
}

}  // namespace phonesim
