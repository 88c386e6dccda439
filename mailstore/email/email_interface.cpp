/*
 * Implements the IDbAction slots of the e-mail data source by delegating to an owned CMailManager
 * and converting between SyncML objects and store records. Reads build a folder or e-mail object
 * with the object library and copy its text into the caller's vector. Writes go through
 * ParseDataToPims first, then to the manager's add, replace, move or delete call, whose nonzero
 * answer becomes a status code. SetItemConfig must run before any slot touches the store: until
 * then each slot returns 0, 1 or the failure status, or does nothing.
 */
#include "mailstore/email/email_interface.h"

#include <cstdlib>
#include <cstring>

#include "mailstore/folders/email_filter.h"
#include "mailstore/objects/email_object.h"
#include "mailstore/objects/folder_object.h"
#include "mailstore/objects/text_helpers.h"
#include "platform/smllib/sml_codes.h"

namespace {

// The incoming object as text: up to its first zero byte.
std::string textOf(const uint8_t* data, size_t size) {
    // A null buffer gives an empty string. For "ab\0cd" with size 5 the result is "ab"; with no
    // zero byte all size bytes are taken.
    if (data == nullptr)
        return {};
    const auto* begin = reinterpret_cast<const char*>(data);
    const void* zero = std::memchr(begin, 0, size);
    return std::string(begin, zero != nullptr ? static_cast<const char*>(zero) : begin + size);
}

const char* flagText(int flag) {
    // Only exactly 1 counts as set; any other value, 2 included, is written as FALSE.
    return flag == 1 ? "TRUE" : "FALSE";
}

// The mail manager answers nonzero on success; the coupler takes SyncML status codes.
int statusOf(int done) {
    // The message Add returns kStatusItemAdded directly instead of going through this, so a
    // message add answers 201 while a folder add answers 200 in the tests.
    return done != 0 ? kStatusOk : kStatusCommandFailed;
}

// Frees the object library's structures on every return path of GetItem.
struct EmailObjectDeleter {
    void operator()(dataobj_email_s* e) const { EmailobjFree(e); }
};
struct FolderObjectDeleter {
    void operator()(dataobj_folder_s* f) const { folderobjFree(f); }
};

}  // namespace

CEmailInterface::~CEmailInterface() {
    // Only a manager that SetItemConfig created is logged off.
    if (m_pMailManager != nullptr)
        m_pMailManager->LogOff();
}

void CEmailInterface::SetLocURI(const std::string& location, int flag) {
    m_strLocation = location;
    m_nLocFlag = flag;
}

void CEmailInterface::SetFileSystem(platform::FileSystem* fileSystem) {
    m_pFileSystem = fileSystem;
    // The file system is also kept in m_pFileSystem, so SetItemConfig hands it to a manager
    // created later; either call order works.
    if (m_pMailManager != nullptr)
        m_pMailManager->SetFileSystem(fileSystem);
}

void CEmailInterface::SetItemConfig(void* config) {
    m_pConfig = config;
    // Each call replaces the manager. A filter that is not a CEMailFilter reaches it as null
    // through the dynamic_cast.
    m_pMailManager = std::make_unique<CMailManager>(dynamic_cast<CEMailFilter*>(m_pFilterInterface));
    m_pMailManager->SetFileSystem(m_pFileSystem);
}

int CEmailInterface::GetRootItemInfo(DB_ITEM_INFO_* info) {
    if (m_pMailManager == nullptr)
        return 0;
    // For "Mailbox/Inbox/Work", the slashes become backslashes, giving "Mailbox\Inbox\Work", and
    // the text after the first backslash, "Inbox\Work", is logged on. A location with no separator
    // is passed whole.
    std::string path = m_strLocation;
    for (char& c : path) {
        if (c == '/')
            c = '\\';
    }
    const size_t first = path.find('\\');
    path = first == std::string::npos ? path : path.substr(first + 1);
    return m_pMailManager->LogOn(info, path);
}

int CEmailInterface::GetSubItemInfo(const std::string& parentGuid, std::vector<DB_ITEM_INFO_>* items,
                                    CFilterInterface* filter) {
    if (m_pMailManager == nullptr)
        return 0;
    // The slow-sync flag is copied before every listing, so a change made between listings is
    // picked up.
    m_pMailManager->m_nSlowSync = m_nSlowSync;
    return m_pMailManager->GetSubFolder(parentGuid, items, filter);
}

int CEmailInterface::GetItem(const std::string& guid, std::vector<uint8_t>* data, int isFolder) {
    if (m_pMailManager == nullptr || data == nullptr)
        return 0;
    // document is allocated by the object library's create call and is released with std::free
    // after its bytes are copied.
    char* document = nullptr;
    size_t size = 0;
    if (isFolder != 0) {
        const auto folder = m_pMailManager->GetFolderFromID(guid);
        if (folder == nullptr)
            return 0;
        std::unique_ptr<dataobj_folder_s, FolderObjectDeleter> object(folderobjAlloc());
        if (object == nullptr)
            return 0;
        // A folder object carries only its name and the fixed role "Application".
        object->name = dataobjString2Pcdata(folder->name.c_str());
        object->role = dataobjString2Pcdata("Application");
        if (folderobjCreate(object.get(), &document, &size) != DATAOBJ_OK)
            return 0;
    } else {
        const auto inbox = m_pMailManager->GetMailDataFromID(guid);
        if (inbox == nullptr)
            return 0;
        std::unique_ptr<dataobj_email_s, EmailObjectDeleter> object(emailobjAlloc());
        if (object == nullptr)
            return 0;
        object->read = dataobjString2Pcdata(flagText(inbox->read));
        object->forwarded = dataobjString2Pcdata(flagText(inbox->forwarded));
        object->replied = dataobjString2Pcdata(flagText(inbox->replied));
        object->deleted = dataobjString2Pcdata(flagText(inbox->deleted));
        object->flagged = dataobjString2Pcdata(flagText(inbox->flagged));
        object->received = dataobjString2Pcdata(inbox->received.c_str());
        object->created = dataobjString2Pcdata(inbox->created.c_str());
        object->modified = dataobjString2Pcdata(inbox->modified.c_str());
        // The MIME text travels base64-encoded, and enc tells the reader so.
        const std::string content = EmailItemBase64(inbox->mimeText);
        object->emailitem = dataobjString2Pcdata(content.c_str());
        object->enc = DATAOBJ_ENC_BASE64;
        if (EmailobjCreate(object.get(), &document, &size) != DATAOBJ_OK)
            return 0;
    }
    // The object structures have already been freed at the end of their block; only the created
    // text remains to copy.
    data->assign(reinterpret_cast<const uint8_t*>(document), reinterpret_cast<const uint8_t*>(document) + size);
    std::free(document);
    return 1;
}

int CEmailInterface::Add(const std::string& mimeType, const std::string& parentGuid, const uint8_t* data, size_t size,
                         std::string* newGuid, std::string* value) {
    if (m_pMailManager == nullptr)
        return kStatusCommandFailed;
    PimsRecord record;
    // An object of another MIME type parses with result 1 but yields neither record, so it falls
    // through to the failure at the end.
    if (ParseDataToPims(mimeType, textOf(data, size), &record) != 1)
        return kStatusCommandFailed;
    if (record.inbox != nullptr) {
        if (m_pMailManager->AddMailItem(record.inbox.get(), parentGuid, newGuid, value) != 0)
            return kStatusItemAdded;
        // A refused message is written out for diagnosis before the failure status is returned.
        keepRefusedCopy(record.inbox->mimeText);
        return kStatusCommandFailed;
    }
    if (record.folder != nullptr)
        return statusOf(m_pMailManager->AddMailFolder(record.folder.get(), parentGuid, newGuid, value));
    return kStatusCommandFailed;
}

int CEmailInterface::Replace(const std::string& parentGuid, const std::string& mimeType, const std::string& guid,
                             const uint8_t* data, size_t size, std::string* value) {
    if (m_pMailManager == nullptr)
        return kStatusCommandFailed;
    PimsRecord record;
    if (ParseDataToPims(mimeType, textOf(data, size), &record) != 1)
        return kStatusCommandFailed;
    if (record.inbox != nullptr) {
        // A replaced message answers plain kStatusOk, unlike Add's kStatusItemAdded.
        if (m_pMailManager->ReplaceMailItem(record.inbox.get(), parentGuid, guid, value) != 0)
            return kStatusOk;
        keepRefusedCopy(record.inbox->mimeText);
        return kStatusCommandFailed;
    }
    if (record.folder != nullptr)
        return statusOf(m_pMailManager->ReplaceMailFolder(record.folder.get(), parentGuid, guid, value));
    return kStatusCommandFailed;
}

int CEmailInterface::CommitItems() {
    // With no manager there is nothing to commit, and this counts as success.
    return m_pMailManager == nullptr ? 1 : m_pMailManager->CommitWrites();
}

int CEmailInterface::Delete(const std::string& parentGuid, int isFolder, const std::string& guid) {
    if (m_pMailManager == nullptr)
        return kStatusCommandFailed;
    // Unknown or already deleted items come back from the manager as zero and so as
    // kStatusCommandFailed; the tests see 500 on a second delete.
    return statusOf(isFolder != 0 ? m_pMailManager->DeleteMailFolder(parentGuid, guid)
                                  : m_pMailManager->DeleteMailItem(parentGuid, guid));
}

int CEmailInterface::Move(const std::string& oldParentGuid, const std::string& newParentGuid, int isFolder,
                          const std::string& guid, std::string* newGuid, std::string* newValue) {
    if (m_pMailManager == nullptr)
        return kStatusCommandFailed;
    return statusOf(isFolder != 0
                        ? m_pMailManager->MoveMailFolder(oldParentGuid, guid, newParentGuid, newGuid, newValue)
                        : m_pMailManager->MoveMailItem(oldParentGuid, guid, newParentGuid, newGuid, newValue));
}

void CEmailInterface::DeleteAllItem() {
    if (m_pMailManager != nullptr)
        (void)m_pMailManager->DeleteAll();  // the coupler's slot has no result to carry
}

int CEmailInterface::GetFilteringValue(const std::string& /*guid*/, std::vector<CFilterCheckFieldData>* /*values*/) {
    return 0;
}
