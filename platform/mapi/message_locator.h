// MessageLocator: finds the Maildir store's messages: the files of one folder (list) and the
// file of one message by its unique name (locate), which survives flag changes and moves. Both
// record what they find in the message index. Messages waiting for the group commit are the
// store's already: they are listed and found in tmp/.
//
// Ownership: borrows the file system, the store's LastError, index, reader, waiting writes and
// folders, which must outlive it. Threads: one at a time, the store's.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "platform/mapi/last_error.h"
#include "platform/mapi/maildir_folders.h"
#include "platform/mapi/mapi_codes.h"
#include "platform/mapi/message_file.h"
#include "platform/mapi/message_index.h"
#include "platform/mapi/message_reader.h"
#include "platform/mapi/meta_cache.h"
#include "platform/mapi/pending_writes.h"
#include "platform/win/file_system.h"

namespace mapi::detail {

class MessageLocator {
public:
    MessageLocator(platform::FileSystem& fs, std::filesystem::path root, LastError& errors, MessageIndex& index,
                   MessageReader& reader, const PendingWrites& pending, MaildirFolders& folders);

    // As MaildirStore::listMessages and locateMessage.
    HRESULT list(const std::string& dir, std::vector<MessageFile>& out);
    HRESULT locate(const std::string& unique, MessageFile& out, FileKey* key);

private:
    platform::FileSystem& m_fs;  // borrowed
    std::filesystem::path m_root;
    LastError& m_errors;             // borrowed
    MessageIndex& m_index;           // borrowed
    MessageReader& m_reader;         // borrowed
    const PendingWrites& m_pending;  // borrowed
    MaildirFolders& m_folders;       // borrowed
};

}  // namespace mapi::detail
