/*
 * Wraps the opened message store so that a failing open or folder/message open is logged. Folders
 * and messages are opened with modify and best-access rights.
 */
#include "mailstore/mail/cmapi_msg_store.h"

#include "mailstore/mail/mapi_error_log.h"

mapi::HRESULT CMAPIMsgStore::Open(mapi::Session& session, const std::string& entryId, uint32_t flags) {
    // The old store is dropped first, so a failed Open leaves IsOpen false rather than keeping the
    // previous store.
    m_pStore.reset();
    return LogMapiError(session.OpenMsgStore(0, entryId, flags, m_pStore));
}

mapi::HRESULT CMAPIMsgStore::OpenFolder(const std::string& entryId, std::unique_ptr<mapi::Folder>& folder) const {
    if (m_pStore == nullptr)
        return mapi::MAPI_E_NOT_INITIALIZED;
    return LogMapiError(m_pStore->OpenFolder(entryId, mapi::MAPI_MODIFY | mapi::MAPI_BEST_ACCESS, folder));
}

mapi::HRESULT CMAPIMsgStore::OpenMessage(const std::string& entryId, std::unique_ptr<mapi::Message>& message) const {
    if (m_pStore == nullptr)
        return mapi::MAPI_E_NOT_INITIALIZED;
    return LogMapiError(m_pStore->OpenMessage(entryId, mapi::MAPI_MODIFY | mapi::MAPI_BEST_ACCESS, message));
}
