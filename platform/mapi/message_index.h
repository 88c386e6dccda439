// MessageIndex: where the Maildir store last saw each message, by its unique name. Filled by
// listings and by the store's own writes; a look-up verifies the file is still there before it
// trusts an entry (MaildirStore::locateMessage), so an entry may be stale.
//
// Ownership: a plain value owned by the store; it touches no file. Threads: one at a time.
#pragma once

#include <string>
#include <unordered_map>
#include <vector>

#include "platform/mapi/message_file.h"

namespace mapi::detail {

class MessageIndex {
public:
    // Null when the message was never seen; valid until the next change.
    const MessageFile* find(const std::string& unique) const;
    // Message `unique` is at `file` now.
    void put(const std::string& unique, const MessageFile& file) { m_files[unique] = file; }
    void erase(const std::string& unique) { m_files.erase(unique); }
    // Drops the message's entry while it still names `file`.
    void forget(const MessageFile& file);
    // Drops the entries of messages in folder `dir` and the folders below it.
    void forgetTree(const std::string& dir);
    // Drops the entries of messages in exactly these folders.
    void forgetFolders(const std::vector<std::string>& dirs);
    // `file` as stored now: a message that waited in tmp/ and was committed since has another
    // name. Anything not in tmp/ is returned as it is.
    MessageFile current(const MessageFile& file) const;

private:
    std::unordered_map<std::string, MessageFile> m_files;  // unique name → file
};

}  // namespace mapi::detail
