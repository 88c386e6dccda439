// An open message store: one Maildir++ tree. Opens folders and messages by entry identifier
// and names the receive folder (the Inbox).
//
// Ownership: the caller owns the MsgStore (unique_ptr). Folders, messages and tables opened from
// it share the store's state and stay valid after it is released; the metadata caches are
// written back when the last of them (and the session) let go. One thread at a time.
#pragma once

#include <memory>
#include <string>

#include "platform/mapi/mapi_folder.h"
#include "platform/mapi/mapi_message.h"
#include "platform/mapi/mapi_prop.h"

namespace mapi {

namespace detail {
class MaildirStore;
}

class MsgStore : public MapiProp {
public:
    MsgStore(std::shared_ptr<detail::MaildirStore> store, bool isDefault);

    ObjectType objectType() const override { return MAPI_STORE; }
    // PR_ENTRYID, PR_DISPLAY_NAME, PR_DEFAULT_STORE, PR_IPM_SUBTREE_ENTRYID (the container),
    // PR_OBJECT_TYPE.
    HRESULT GetProps(const PropTagArray& tags, uint32_t flags, PropValues& values) override;
    HRESULT SetProps(const PropValues& values) override;  // MAPI_E_NO_ACCESS
    // Makes every message saved so far durable (see GroupWrites); S_OK when there were none.
    HRESULT SaveChanges(uint32_t flags) override;
    // Group commit, our extension: from now on a message's SaveChanges leaves it complete and
    // readable through this store, but it reaches the disk, and other programs' view, only at
    // the store's next SaveChanges, one flush pass for all such messages. A message never
    // committed is dropped when the store is let go. For all opens of this store.
    void GroupWrites();

    // Opens a folder or message of this store; an empty identifier opens the root folder.
    // `type` gets MAPI_FOLDER or MAPI_MESSAGE. MAPI_E_INVALID_ENTRYID for malformed
    // identifiers, MAPI_E_UNKNOWN_ENTRYID for another store's, MAPI_E_NOT_FOUND when gone.
    HRESULT OpenEntry(const std::string& entryId, uint32_t flags, ObjectType& type, std::unique_ptr<MapiProp>& object);
    // The same, typed: MAPI_E_INVALID_OBJECT when the identifier names the other kind.
    HRESULT OpenFolder(const std::string& entryId, uint32_t flags, std::unique_ptr<Folder>& folder);
    HRESULT OpenMessage(const std::string& entryId, uint32_t flags, std::unique_ptr<Message>& message);
    // The folder new mail of `messageClass` arrives in: the Inbox for every class.
    HRESULT GetReceiveFolder(const std::string& messageClass, uint32_t flags, std::string& entryId,
                             std::string* explicitClass);

private:
    std::shared_ptr<detail::MaildirStore> m_store;
    bool m_default;
};

}  // namespace mapi
