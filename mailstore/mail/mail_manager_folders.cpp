// CMailManager: folder operations from the phone and emptying the root folder.
#include "mailstore/mail/cmapi_table.h"
#include "mailstore/mail/entry_id_hex.h"
#include "mailstore/mail/mail_manager.h"
#include "mailstore/mail/mapi_error_log.h"
#include "platform/win/debug_out.h"

namespace {

// DEL_MESSAGES | DEL_FOLDERS: a folder goes with everything in it.
constexpr uint32_t kDeleteAll = 5;
// The assertion ties the literal to the store's two flags, so the build stops if their combination
// ever differs from the value the deletes below pass.
static_assert(kDeleteAll == (mapi::DEL_MESSAGES | mapi::DEL_FOLDERS));

}  // namespace

// Creates a generic folder named folder->name under parentGuid, then reports the created folder's
// PR_ENTRYID in hex as its GUID and the name as its change key. Every failure returns the store's
// code, and *guid and *value are written only after every step has succeeded.
mapi::HRESULT CMailManager::addFolder(FOLDER* folder, const std::string& parentGuid, std::string* guid,
                                      std::string* value) {
    // A null folder or an empty name is refused before the store is reopened.
    if (folder == nullptr || folder->name.empty())
        return mapi::MAPI_E_INVALID_PARAMETER;
    if (mapi::HRESULT hr = reopenStore(); mapi::FAILED(hr))
        return hr;
    std::unique_ptr<mapi::Folder> parent;
    if (mapi::HRESULT hr = openFolder(parentGuid, parent); mapi::FAILED(hr))
        return hr;
    // The store keeps any name inside the folder it is made in (see platform/mapi).
    std::unique_ptr<mapi::Folder> created;
    if (mapi::HRESULT hr =
            LogMapiError(parent->CreateFolder(mapi::FOLDER_GENERIC, folder->name, "", mapi::MAPI_UNICODE, created));
        mapi::FAILED(hr))
        return hr;
    mapi::PropValue entry;
    // If this read fails, the folder already exists in the store even though the caller is told
    // that the add failed.
    if (mapi::HRESULT hr = LogMapiError(mapi::HrGetOneProp(*created, mapi::PR_ENTRYID, entry)); mapi::FAILED(hr))
        return hr;
    if (guid != nullptr)
        *guid = HexFromEntryId(entry.asBinary());
    if (value != nullptr)
        *value = folder->name;
    return mapi::S_OK;
}

// Renames in place by setting PR_DISPLAY_NAME on the folder opened by its own GUID. The new name
// is also the folder's change key, so *value gets it.
mapi::HRESULT CMailManager::renameFolder(FOLDER* folder, const std::string& guid, std::string* value) {
    if (folder == nullptr || folder->name.empty())
        return mapi::MAPI_E_INVALID_PARAMETER;
    if (mapi::HRESULT hr = reopenStore(); mapi::FAILED(hr))
        return hr;
    std::unique_ptr<mapi::Folder> target;
    if (mapi::HRESULT hr = openFolder(guid, target); mapi::FAILED(hr))
        return hr;
    if (mapi::HRESULT hr =
            LogMapiError(target->SetProps({mapi::PropValue::String(mapi::PR_DISPLAY_NAME, folder->name)}));
        mapi::FAILED(hr))
        return hr;
    if (value != nullptr)
        *value = folder->name;
    return mapi::S_OK;
}

// Decodes the GUID before reopening the store, so a malformed or empty one fails with
// MAPI_E_INVALID_ENTRYID without touching the store. The folder is deleted through its parent, and
// kDeleteAll takes its messages and sub-folders with it.
mapi::HRESULT CMailManager::deleteFolder(const std::string& parentGuid, const std::string& guid) {
    const auto entry = EntryIdFromHex(guid);
    if (!entry || entry->empty())
        return mapi::MAPI_E_INVALID_ENTRYID;
    if (mapi::HRESULT hr = reopenStore(); mapi::FAILED(hr))
        return hr;
    std::unique_ptr<mapi::Folder> parent;
    if (mapi::HRESULT hr = openFolder(parentGuid, parent); mapi::FAILED(hr))
        return hr;
    return LogMapiError(parent->DeleteFolder(*entry, kDeleteAll));
}

// Both parents are opened before anything moves, so a bad source or target GUID fails with the
// folder still where it was. The reply GUID is the old identifier encoded again as hex.
mapi::HRESULT CMailManager::moveFolder(const std::string& oldParentGuid, const std::string& guid,
                                       const std::string& newParentGuid, std::string* newGuid, std::string* value) {
    const auto entry = EntryIdFromHex(guid);
    if (!entry || entry->empty())
        return mapi::MAPI_E_INVALID_ENTRYID;
    if (mapi::HRESULT hr = reopenStore(); mapi::FAILED(hr))
        return hr;
    std::unique_ptr<mapi::Folder> from;
    std::unique_ptr<mapi::Folder> to;
    if (mapi::HRESULT hr = openFolder(oldParentGuid, from); mapi::FAILED(hr))
        return hr;
    if (mapi::HRESULT hr = openFolder(newParentGuid, to); mapi::FAILED(hr))
        return hr;
    if (mapi::HRESULT hr = LogMapiError(from->CopyFolder(*entry, *to, "", mapi::FOLDER_MOVE)); mapi::FAILED(hr))
        return hr;
    // The folder keeps its entry identifier; its change key is its name.
    if (newGuid != nullptr)
        *newGuid = HexFromEntryId(*entry);
    // The name is read only when the caller asks for it, from the folder opened again by its
    // unchanged identifier. If that read fails, *value is left as it was and the move still
    // reports S_OK.
    if (value != nullptr) {
        std::unique_ptr<mapi::Folder> moved;
        mapi::PropValue name;
        if (mapi::SUCCEEDED(m_context.m_store.OpenFolder(*entry, moved)) &&
            mapi::SUCCEEDED(LogMapiError(mapi::HrGetOneProp(*moved, mapi::PR_DISPLAY_NAME, name))))
            *value = name.asString();
    }
    return mapi::S_OK;
}

// The folder operations the data source calls answer nonzero on success, like the message
// ones; the store's code of a failure has been logged by then (LogMapiError).
int CMailManager::AddMailFolder(FOLDER* folder, const std::string& parentGuid, std::string* guid,
                                std::string* value) {
    return mapi::SUCCEEDED(addFolder(folder, parentGuid, guid, value)) ? 1 : 0;
}

// parentGuid plays no part here, because a rename needs only the folder's own GUID.
int CMailManager::ReplaceMailFolder(FOLDER* folder, const std::string& /*parentGuid*/, const std::string& guid,
                                    std::string* value) {
    return mapi::SUCCEEDED(renameFolder(folder, guid, value)) ? 1 : 0;
}

int CMailManager::DeleteMailFolder(const std::string& parentGuid, const std::string& guid) {
    return mapi::SUCCEEDED(deleteFolder(parentGuid, guid)) ? 1 : 0;
}

int CMailManager::MoveMailFolder(const std::string& oldParentGuid, const std::string& guid,
                                 const std::string& newParentGuid, std::string* newGuid, std::string* value) {
    return mapi::SUCCEEDED(moveFolder(oldParentGuid, guid, newParentGuid, newGuid, value)) ? 1 : 0;
}

// Empties the root in two passes: first the sub-folders, each with its contents, then the root's
// own messages, one per call. A failed step clears ok but does not stop the others, so every other
// item is still tried, and 0 reports that something was left.
int CMailManager::DeleteAll() {
    std::unique_ptr<mapi::Folder> root;
    // "/" is the root; when it cannot be opened, nothing is deleted.
    if (mapi::FAILED(openFolder("/", root)))
        return 0;
    bool ok = true;
    std::unique_ptr<mapi::Table> hierarchy;
    if (mapi::SUCCEEDED(LogMapiError(root->GetHierarchyTable(0, hierarchy)))) {
        CMAPITable folders(std::move(hierarchy));
        if (mapi::SUCCEEDED(folders.QueryAllRows({mapi::PR_ENTRYID}))) {
            for (const mapi::Row& row : folders.Rows())
                ok = mapi::SUCCEEDED(LogMapiError(root->DeleteFolder(row[0].asBinary(), kDeleteAll))) && ok;
        } else {
            ok = false;
        }
    } else {
        ok = false;
    }
    std::unique_ptr<mapi::Table> contents;
    if (mapi::SUCCEEDED(LogMapiError(root->GetContentsTable(0, contents)))) {
        CMAPITable messages(std::move(contents));
        if (mapi::SUCCEEDED(messages.QueryAllRows({mapi::PR_ENTRYID}))) {
            for (const mapi::Row& row : messages.Rows())
                ok = mapi::SUCCEEDED(LogMapiError(root->DeleteMessages({row[0].asBinary()}, 0))) && ok;
        } else {
            ok = false;
        }
    } else {
        ok = false;
    }
    return ok ? 1 : 0;
}
