// MessageWriter: changes the Maildir store's message files: writes a message (Maildir delivery:
// tmp/, flushed, renamed into cur/; or into the group commit while it groups), sets its flags
// (a rename), moves it to another folder of the store (a rename that never replaces), and
// deletes it. Every change but a grouped write commits the waiting writes first. What it
// changes is recorded in the message index and the reader's names seen.
//
// Ownership: borrows the file system, the store's LastError, index, reader and waiting writes,
// which must outlive it. Threads: one at a time, the store's.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "platform/mapi/last_error.h"
#include "platform/mapi/mapi_codes.h"
#include "platform/mapi/message_file.h"
#include "platform/mapi/message_index.h"
#include "platform/mapi/message_reader.h"
#include "platform/mapi/pending_writes.h"
#include "platform/win/file_system.h"

namespace mapi::detail {

class MessageWriter {
public:
    MessageWriter(platform::FileSystem& fs, std::filesystem::path root, LastError& errors, MessageIndex& index,
                  MessageReader& reader, PendingWrites& pending);

    // As MaildirStore::newUniqueName, writeMessage, setFlags and deleteMessage.
    std::string newUniqueName();
    HRESULT write(const std::string& dir, const std::string& unique, const std::string& flags, const std::string& bytes,
                  const MessageFile* replacing, MessageFile& out);
    HRESULT setFlags(const MessageFile& file, const std::string& flags, MessageFile& out);
    HRESULT remove(const MessageFile& file);
    // Moves `file` (as stored now: see MessageIndex::current) into folder `destDir` of this
    // store, keeping its name. MAPI_E_COLLISION when a message of that name is there already.
    // REQUIRES: no write is waiting (PendingWrites::settle).
    HRESULT moveWithin(const MessageFile& file, const std::string& destDir, MessageFile& out);

private:
    // `file` is where its message is now.
    void placed(const MessageFile& file);

    platform::FileSystem& m_fs;  // borrowed
    std::filesystem::path m_root;
    LastError& m_errors;       // borrowed
    MessageIndex& m_index;     // borrowed
    MessageReader& m_reader;   // borrowed
    PendingWrites& m_pending;  // borrowed
    uint64_t m_counter = 0;    // unique names made by this writer
};

}  // namespace mapi::detail
