/*
 * Maps MAPI store calls onto a shared MaildirStore. The store parses each entry identifier into a
 * kind and a payload, and the kind decides which Folder or Message gets built, each holding the
 * same shared_ptr to the store. Property reads are answered from the store and the m_default flag.
 * SaveChanges and GroupWrites pass straight through to the store's grouped write commit. OpenEntry
 * parses the identifier only to pick a branch, and OpenFolder or OpenMessage then parses it again.
 */
#include "platform/mapi/msg_store.h"

#include "platform/mapi/maildir_store.h"
#include "platform/mapi/message_model.h"

namespace mapi {

using detail::EntryKind;

MsgStore::MsgStore(std::shared_ptr<detail::MaildirStore> store, bool isDefault)
    : m_store(std::move(store)), m_default(isDefault) {}

// Matches on PROP_ID alone, so the type half of a tag is ignored. Clearing first leaves exactly
// one value per tag, in request order. For example, {PR_DISPLAY_NAME, an unknown tag} gives a
// string and then a MAPI_E_NOT_FOUND error value, and the call returns MAPI_W_ERRORS_RETURNED.
HRESULT MsgStore::GetProps(const PropTagArray& tags, uint32_t, PropValues& values) {
    values.clear();
    bool anyError = false;
    for (PropTag tag : tags) {
        switch (PROP_ID(tag)) {
            case PROP_ID(PR_ENTRYID):
                values.push_back(PropValue::Binary(tag, m_store->storeEntryId));
                break;
            case PROP_ID(PR_DISPLAY_NAME):
                values.push_back(PropValue::String(tag, m_store->displayName()));
                break;
            case PROP_ID(PR_DEFAULT_STORE):
                values.push_back(PropValue::Bool(tag, m_default));
                break;
            case PROP_ID(PR_IPM_SUBTREE_ENTRYID):
                values.push_back(PropValue::Binary(tag, m_store->entryId(EntryKind::kContainer)));
                break;
            case PROP_ID(PR_OBJECT_TYPE):
                values.push_back(PropValue::Long(tag, MAPI_STORE));
                break;
            default:
                values.push_back(PropValue::Error(tag, MAPI_E_NOT_FOUND));
                anyError = true;
                break;
        }
    }
    return anyError ? MAPI_W_ERRORS_RETURNED : S_OK;
}

// Every property write is refused, whatever the values.
HRESULT MsgStore::SetProps(const PropValues&) {
    return MAPI_E_NO_ACCESS;
}
HRESULT MsgStore::SaveChanges(uint32_t) {
    return m_store->commitWrites();
}

void MsgStore::GroupWrites() {
    m_store->groupWrites();
}

// An empty identifier is taken as the root and skips parsing, so it never reaches parseEntryId's
// error paths.
HRESULT MsgStore::OpenFolder(const std::string& entryId, uint32_t, std::unique_ptr<Folder>& folder) {
    if (entryId.empty()) {
        folder = std::make_unique<Folder>(m_store, Folder::Kind::kRoot, "", "");
        return S_OK;
    }
    EntryKind kind;
    std::string payload;
    if (HRESULT hr = m_store->parseEntryId(entryId, kind, payload); FAILED(hr)) {
        return hr;
    }
    switch (kind) {
        case EntryKind::kRoot:
            folder = std::make_unique<Folder>(m_store, Folder::Kind::kRoot, "", "");
            return S_OK;
        case EntryKind::kContainer:
            folder = std::make_unique<Folder>(m_store, Folder::Kind::kContainer, "", "");
            return S_OK;
        // The payload is the folder's id, and the store resolves it to a directory; a failed
        // lookup's HRESULT is returned unchanged.
        case EntryKind::kFolder: {
            detail::FolderInfo info;
            if (HRESULT hr = m_store->folderById(payload, info); FAILED(hr)) {
                return hr;
            }
            folder = std::make_unique<Folder>(m_store, Folder::Kind::kMail, info.dir, info.id);
            return S_OK;
        }
        // A message identifier lands here.
        default:
            return MAPI_E_INVALID_OBJECT;
    }
}

// Unlike OpenFolder, an empty identifier is not special here and goes to parseEntryId.
HRESULT MsgStore::OpenMessage(const std::string& entryId, uint32_t, std::unique_ptr<Message>& message) {
    EntryKind kind;
    std::string unique;
    if (HRESULT hr = m_store->parseEntryId(entryId, kind, unique); FAILED(hr)) {
        return hr;
    }
    if (kind != EntryKind::kMessage) {
        return MAPI_E_INVALID_OBJECT;
    }
    detail::MessageFile file;
    detail::FileKey key;
    // locateMessage fills both the file and its key, so the key set below is the one just read,
    // hence keyFresh.
    if (HRESULT hr = m_store->locateMessage(unique, file, &key); FAILED(hr)) {
        return hr;
    }
    auto model = std::make_shared<detail::MessageModel>();
    model->key = key;
    model->keyFresh = true;
    model->store = m_store;
    model->dir = file.dir;
    model->unique = file.unique;
    model->flags = file.flags;
    model->file = file;
    message = std::make_unique<Message>(std::move(model));
    return S_OK;
}

HRESULT MsgStore::OpenEntry(const std::string& entryId, uint32_t flags, ObjectType& type,
                            std::unique_ptr<MapiProp>& object) {
    // Starting at kRoot lets an empty identifier skip parsing and fall through to OpenFolder,
    // which opens the root for it.
    EntryKind kind = EntryKind::kRoot;
    std::string payload;
    if (!entryId.empty()) {
        if (HRESULT hr = m_store->parseEntryId(entryId, kind, payload); FAILED(hr)) {
            return hr;
        }
    }
    if (kind == EntryKind::kMessage) {
        std::unique_ptr<Message> message;
        if (HRESULT hr = OpenMessage(entryId, flags, message); FAILED(hr)) {
            return hr;
        }
        type = MAPI_MESSAGE;
        object = std::move(message);
        return S_OK;
    }
    std::unique_ptr<Folder> folder;
    if (HRESULT hr = OpenFolder(entryId, flags, folder); FAILED(hr)) {
        return hr;
    }
    type = MAPI_FOLDER;
    object = std::move(folder);
    return S_OK;
}

// The message class is ignored. The Inbox is the folder whose directory is "", the Maildir++ top
// level; an empty id means the store has no such folder.
HRESULT MsgStore::GetReceiveFolder(const std::string&, uint32_t, std::string& entryId, std::string* explicitClass) {
    const std::string inbox = m_store->folderIdOfDir("");
    if (inbox.empty()) {
        return MAPI_E_NOT_FOUND;
    }
    entryId = m_store->entryId(EntryKind::kFolder, inbox);
    if (explicitClass) {
        explicitClass->clear();  // the default receive folder: every class arrives there
    }
    return S_OK;
}

}  // namespace mapi
