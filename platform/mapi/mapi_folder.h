// A folder of the store. The store's root folder holds one container ("Top of Information
// Store"), which holds "Inbox" (the Maildir itself); every Maildir++ folder ".A.B" is Inbox\A\B.
// So a root path "Inbox\Work" is found by a search that compares no name at depth 1.
//
// Ownership: the caller owns the Folder (unique_ptr); tables and messages opened from it stay
// valid after it is released. One thread at a time.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/mapi/mapi_message.h"
#include "platform/mapi/mapi_prop.h"
#include "platform/mapi/mapi_table.h"

namespace mapi {

namespace detail {
class MaildirStore;
}

using EntryList = std::vector<std::string>;  // entry identifiers (bytes)

class Folder : public MapiProp {
public:
    enum class Kind { kRoot, kContainer, kMail };
    static constexpr const char* kContainerName = "Top of Information Store";

    // `dir` and `id`: the Maildir++ directory and folder id (kMail only).
    Folder(std::shared_ptr<detail::MaildirStore> store, Kind kind, std::string dir, std::string id);

    ObjectType objectType() const override { return MAPI_FOLDER; }
    // PR_ENTRYID, PR_DISPLAY_NAME, PR_FOLDER_TYPE (FOLDER_ROOT for the root, else
    // FOLDER_GENERIC), PR_SUBFOLDERS, PR_CONTENT_COUNT, PR_PARENT_ENTRYID, PR_STORE_ENTRYID,
    // PR_OBJECT_TYPE.
    HRESULT GetProps(const PropTagArray& tags, uint32_t flags, PropValues& values) override;
    // PR_DISPLAY_NAME renames the folder at once (its directory and those below it); the entry
    // identifier stays. MAPI_E_COLLISION when a sibling has that name; MAPI_E_NO_ACCESS for the
    // Inbox, the container and the root.
    HRESULT SetProps(const PropValues& values) override;
    HRESULT SaveChanges(uint32_t flags) override;  // folders have nothing pending: S_OK
    // Words for the failure `hr` of the last call on this folder's store (which folder, what
    // the system said); empty text when there is nothing more to say.
    HRESULT GetLastError(HRESULT hr, uint32_t flags, MAPIERROR& error);

    // Rows: the columns of GetProps for each child folder, by name of directory. A store whose
    // folders cannot be listed fails (GetLastError says why); the table is never empty instead.
    HRESULT GetHierarchyTable(uint32_t flags, std::unique_ptr<Table>& table);
    // Rows: the message properties (see Message), for each message file (new/ then cur/). A
    // folder that cannot be listed fails (GetLastError says why); the table is never empty instead.
    HRESULT GetContentsTable(uint32_t flags, std::unique_ptr<Table>& table);
    // A new message in this folder; nothing is on disk until its SaveChanges.
    // MAPI_E_NO_SUPPORT in the root and the container.
    HRESULT CreateMessage(uint32_t flags, std::unique_ptr<Message>& message);
    // Copies (or with MESSAGE_MOVE moves) messages of this folder into `destination`. Moved
    // messages keep their entry identifier. S_OK; MAPI_W_PARTIAL_COMPLETION when some were not
    // found here or failed; the error itself when all failed.
    HRESULT CopyMessages(const EntryList& messages, Folder& destination, uint32_t flags);
    HRESULT DeleteMessages(const EntryList& messages, uint32_t flags);
    // A sub-folder named `name` (any Unicode, "." and "/" included). MAPI_E_COLLISION when it
    // exists (unless OPEN_IF_EXISTS); MAPI_E_INVALID_PARAMETER for an empty or invalid name.
    HRESULT CreateFolder(uint32_t folderType, const std::string& name, const std::string& comment, uint32_t flags,
                         std::unique_ptr<Folder>& folder);
    // Moves the child folder `entryId` (with FOLDER_MOVE; plain copies are not supported) under
    // `destination`, renamed to `newName` when not empty. The entry identifier stays.
    // MAPI_E_FOLDER_CYCLE when the destination lies inside it.
    HRESULT CopyFolder(const std::string& entryId, Folder& destination, const std::string& newName, uint32_t flags);
    // Deletes the child folder `entryId`: flags DEL_MESSAGES and DEL_FOLDERS allow it to hold
    // messages and folders (MAPI_E_HAS_MESSAGES / MAPI_E_HAS_FOLDERS otherwise).
    HRESULT DeleteFolder(const std::string& entryId, uint32_t flags);

    Kind kind() const { return m_kind; }
    // The Maildir++ directory name ("" for the Inbox). Meaningful for kMail only.
    const std::string& directory() const { return m_dir; }

private:
    // Finds the directory again by folder id: another object or program may have renamed it.
    HRESULT resolve();
    HRESULT childDir(const std::string& entryId, std::string& dir);

    std::shared_ptr<detail::MaildirStore> m_store;
    Kind m_kind;
    std::string m_dir;
    std::string m_id;
};

}  // namespace mapi
