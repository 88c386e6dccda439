// The mail manager's open message store. Owns the store object; Release drops it (folders and
// messages opened from it stay usable, see platform/mapi/msg_store.h). One thread at a time.
#pragma once

#include <memory>
#include <string>

#include "platform/mapi/mapi_session.h"

class CMAPIMsgStore {
public:
    // Opens the store `entryId` of `session` with `flags`, releasing the one held before.
    mapi::HRESULT Open(mapi::Session& session, const std::string& entryId, uint32_t flags);
    void Release() { m_pStore.reset(); }
    bool IsOpen() const { return m_pStore != nullptr; }
    // The store; null when none is open. Borrowed until Release or the next Open.
    mapi::MsgStore* Get() const { return m_pStore.get(); }

    // Typed opens that write the MAPIERR line on failure. An empty identifier opens the store's
    // root folder; callers that mean "no folder" must not pass one.
    mapi::HRESULT OpenFolder(const std::string& entryId, std::unique_ptr<mapi::Folder>& folder) const;
    mapi::HRESULT OpenMessage(const std::string& entryId, std::unique_ptr<mapi::Message>& message) const;

private:
    std::unique_ptr<mapi::MsgStore> m_pStore;
};
