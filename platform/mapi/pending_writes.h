// PendingWrites: the Maildir store's group commit (MaildirStore::groupWrites).
//
// While grouping, a message written waits complete but unflushed in tmp/ of its folder (listed
// and readable through the store, invisible to other programs) and commit() makes all of them
// durable at once: every file flushed, then each renamed into cur/ (the file it replaces
// removed), then one flush per folder. So a batch of messages costs one barrier instead of one
// per message, and a message another program sees is always whole. Writes never committed (a
// failed commit, the store let go) are removed: nobody was told they were stored.
//
// Ownership: borrows the file system, the store's LastError, its message index and its reader
// (whose names seen and caches follow the files), which must outlive it; owns the waiting files,
// removed when it is destroyed. Threads: one at a time, the store's.
#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "platform/mapi/last_error.h"
#include "platform/mapi/mapi_codes.h"
#include "platform/mapi/message_file.h"
#include "platform/mapi/message_index.h"
#include "platform/mapi/message_reader.h"
#include "platform/win/file_system.h"

namespace mapi::detail {

class PendingWrites {
public:
    // A file descriptor stays open per waiting message: a longer batch commits on its way.
    static constexpr size_t kMaxWaiting = 256;

    // A message waiting in <dir>/tmp/<tempName> for the barrier.
    struct Write {
        std::string dir;
        std::string flags;  // sorted
        std::string tempName;
        std::unique_ptr<platform::WritableFile> file;  // open until the barrier flushes it
        std::optional<MessageFile> replaces;           // the stored file it takes the place of
    };

    PendingWrites(platform::FileSystem& fs, std::filesystem::path root, LastError& errors, MessageIndex& index,
                  MessageReader& reader);
    ~PendingWrites();
    PendingWrites(const PendingWrites&) = delete;
    PendingWrites& operator=(const PendingWrites&) = delete;

    // From now on writes wait for commit().
    void group() { m_grouping = true; }
    bool grouping() const { return m_grouping; }

    // Writes `bytes` as message `unique` of folder `dir`, waiting in its tmp/; `out` is the
    // waiting file. Written again while waiting (the mail manager saves a new message twice),
    // it waits under a new name, so the earlier content stays whole until the later one is.
    HRESULT write(const std::string& dir, const std::string& unique, const std::string& flags, const std::string& bytes,
                  const MessageFile* replacing, MessageFile& out);
    // The barrier (MaildirStore::commitWrites). On failure nothing that waited is left in the
    // Maildir (some may have been renamed into place already, flushed: whole messages). It also
    // fails when a flush made on the way (settle(), or a long batch) dropped writes since the
    // last barrier: their Statuses may be built already and must not leave.
    HRESULT commit();
    // Commits the waiting writes before a change that is not a plain write; a failure is also
    // remembered for the next commit().
    HRESULT settle();
    // Drops every waiting write: its temporary file removed, the index back to what is stored.
    void discard();

    // The waiting writes by unique name.
    const std::map<std::string, Write>& waiting() const { return m_waiting; }

private:
    // Flushes the waiting writes; a failure is remembered for the next barrier.
    HRESULT flushWaiting();
    HRESULT flushAll();
    // A waiting write that will not be placed: its file removed, the index back to what is
    // stored.
    void drop(const std::string& unique, const Write& write);

    platform::FileSystem& m_fs;  // borrowed
    std::filesystem::path m_root;
    LastError& m_errors;      // borrowed
    MessageIndex& m_index;    // borrowed
    MessageReader& m_reader;  // borrowed
    bool m_grouping = false;
    std::map<std::string, Write> m_waiting;  // unique name → waiting write
    HRESULT m_lostWrites = S_OK;             // a flush since the last barrier dropped writes
};

}  // namespace mapi::detail
