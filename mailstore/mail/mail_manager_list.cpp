// CMailManager: listing a folder's sub-folders and messages, through the user's filter.
#include <ctime>

#include "mailstore/folders/email_filter.h"
#include "mailstore/folders/email_filter_record.h"
#include "mailstore/mail/cmapi_table.h"
#include "mailstore/mail/entry_id_hex.h"
#include "mailstore/mail/mail_manager.h"
#include "mailstore/mail/mail_time.h"
#include "mailstore/mail/mapi_error_log.h"
#include "mailstore/mail/stale_tmp_files.h"
#include "platform/common/utility.h"
#include "platform/win/debug_out.h"

namespace {

// The folder's change key: its display name as UTF-8 from the row's code page.
std::string folderChangeKey(const mapi::PropValue& name, const mapi::PropValue& codePage) {
    std::string utf8;
    // A row without a long code page, for example one where the property came back as an error,
    // passes -1 to the encoder instead of a number read from that value.
    const int cpid = codePage.type() == mapi::PT_LONG ? codePage.asLong() : -1;
    // A name that is not valid in its code page still comes back, with replacements.
    (void)CUtility::UTF8EncodingEXT(name.asString(), cpid, utf8);
    return utf8;
}

// The key of the duplicate check's index: the parent and the subject, which no GUID contains.
std::string subjectKey(const std::string& parentGuid, const std::string& subject) {
    std::string key = parentGuid;
    // The separator keeps parent and subject apart. Without it, parent "AB" with subject "C" and
    // parent "A" with subject "BC" would share the key "ABC".
    key += '\0';
    key += subject;
    return key;
}

}  // namespace

// Opens the folder, clears its tmp/ when due, and appends one item per sub-folder row: id is the
// hex entry identifier and value is the UTF-8 name. Each sub-folder is also recorded in m_folders
// under the resolved parent GUID, which is what GetFolderFromID later searches. The folder's
// messages follow through listMessages.
int CMailManager::GetSubFolder(const std::string& parentGuid, std::vector<DB_ITEM_INFO_>* items,
                               CFilterInterface* filter) {
    // A null vector is a failure (0), while a session without a root answers 1 with nothing
    // appended.
    if (items == nullptr)
        return 0;
    if (m_context.m_rootEntryId.empty())
        return 1;  // no root was found: the session has no items
    std::unique_ptr<mapi::Folder> folder;
    if (mapi::FAILED(openFolder(parentGuid, folder)))
        return 0;
    // insert(...).second is true only the first time a directory is met, so a directory's tmp/ is
    // cleared at most once until m_swept is emptied. An empty directory name means the Maildir
    // itself. The sweep's result is ignored, so it never fails the listing.
    if (folder->kind() == mapi::Folder::Kind::kMail && !m_maildir.empty() && m_swept.insert(folder->directory()).second)
        (void)RemoveStaleTmpFiles(m_pFileSystem != nullptr ? *m_pFileSystem : platform::DefaultFileSystem(),
                                  folder->directory().empty() ? m_maildir : m_maildir / folder->directory());
    // "/" is replaced by the root's hex GUID, so m_folders and m_listed record the same parent
    // text whichever form the phone used, and m_rootListed turns true for either form.
    const std::string parent = parentGuid == "/" ? GetRootEntryID() : parentGuid;
    m_rootListed = m_rootListed || parent == GetRootEntryID();

    // A folder or message table that cannot be read fails the listing: read as empty, it would
    // tell the coupler that everything in the folder was deleted.
    std::unique_ptr<mapi::Table> hierarchy;
    if (mapi::HRESULT hr = LogMapiError(folder->GetHierarchyTable(0, hierarchy)); mapi::FAILED(hr))
        return listingFailed(*folder, hr, "its sub-folders");
    CMAPITable table(std::move(hierarchy));
    if (mapi::HRESULT hr = table.QueryAllRows({mapi::PR_ENTRYID, mapi::PR_DISPLAY_NAME, mapi::PR_INTERNET_CPID});
        mapi::FAILED(hr))
        return listingFailed(*folder, hr, "its sub-folders");
    for (const mapi::Row& row : table.Rows()) {
        // Rows whose entry identifier is not binary are skipped rather than failing the listing.
        if (row[0].type() != mapi::PT_BINARY)
            continue;
        DB_ITEM_INFO_ info;
        info.isFolder = 1;
        info.id = HexFromEntryId(row[0].asBinary());
        info.value = folderChangeKey(row[1], row[2]);
        m_folders.push_back({parent, info.value, info.id});
        items->push_back(std::move(info));
    }
    // When the messages fail, items already holds the sub-folders appended above; the 0 is what
    // marks the listing as incomplete.
    return listMessages(parent, *folder, items, filter) ? 1 : 0;
}

// Builds LastError from the folder's display name (left empty unless it reads as PT_STRING8), the
// part that failed, and the store's own words, or the code's name when the store gives none; for
// example: the folder "Work" cannot be listed (a message): followed by that text. It always
// returns 0, which listMessages turns into false.
int CMailManager::listingFailed(mapi::Folder& folder, mapi::HRESULT hr, const char* what) {
    std::string name;
    mapi::PropValue value;
    if (mapi::SUCCEEDED(mapi::HrGetOneProp(folder, mapi::PR_DISPLAY_NAME, value)) && value.type() == mapi::PT_STRING8)
        name = value.asString();
    mapi::MAPIERROR error;
    (void)folder.GetLastError(hr, 0, error);  // no words: the code's name below says it
    m_strLastError = "the folder \"" + name + "\" cannot be listed (" + std::string(what) +
                     "): " + (error.lpszError.empty() ? std::string(mapi::ErrorName(hr)) : error.lpszError);
    platform::DebugOutF("CMailManager: %s\n", m_strLastError.c_str());
    return 0;
}

bool CMailManager::listMessages(const std::string& parentGuid, mapi::Folder& folder, std::vector<DB_ITEM_INFO_>* items,
                                CFilterInterface* filter) {
    (void)CUtility::GetFileDirectory();  // creates the data directory when missing
    std::unique_ptr<mapi::Table> contents;
    if (mapi::HRESULT hr = LogMapiError(folder.GetContentsTable(0, contents)); mapi::FAILED(hr))
        return listingFailed(folder, hr, "its messages") != 0;
    CMAPITable table(std::move(contents));
    if (mapi::HRESULT hr = table.QueryAllRows({mapi::PR_ENTRYID}); mapi::FAILED(hr))
        return listingFailed(folder, hr, "its messages") != 0;
    // The attachment rule always comes from the context's own CEMailFilter, even when another
    // filter is given to decide which messages are admitted.
    CEMailFilter* mailFilter = m_context.m_pFilter;
    if (filter == nullptr)
        filter = mailFilter;
    for (const mapi::Row& row : table.Rows()) {
        if (row[0].type() != mapi::PT_BINARY)
            continue;
        std::unique_ptr<mapi::Message> message;
        // Only MAPI_E_NOT_FOUND lets the loop go on; any other failure to open a message ends the
        // whole listing with false.
        if (mapi::HRESULT hr = m_context.m_store.OpenMessage(row[0].asBinary(), message); mapi::FAILED(hr)) {
            if (hr == mapi::MAPI_E_NOT_FOUND)
                continue;                                        // gone since the table was made: skipped
            return listingFailed(folder, hr, "a message") != 0;  // there, but cannot be looked at
        }
        mapi::PropValues props;
        // If the properties cannot be fetched at all, the message is skipped. If they come back
        // but the modification time carries an error other than MAPI_E_NOT_FOUND, the listing
        // fails instead.
        if (mapi::FAILED(LogMapiError(
                message->GetProps({mapi::PR_LAST_MODIFICATION_TIME, mapi::PR_MESSAGE_SIZE,
                                   mapi::PR_MESSAGE_DELIVERY_TIME, mapi::PR_HASATTACH, mapi::PR_MESSAGE_FLAGS},
                                  0, props))))
            continue;
        if (props[0].isError() && props[0].error() != mapi::MAPI_E_NOT_FOUND)
            return listingFailed(folder, props[0].error(), "a message") != 0;  // there, but unreadable
        DB_ITEM_INFO_ info;
        info.isFolder = 0;
        info.id = HexFromEntryId(row[0].asBinary());
        info.value = MessageChangeKey(props[0].asTime(), props[4].type() == mapi::PT_LONG ? props[4].asLong() : 0);

        EMailFilterRecord record;
        record.messageSize = props[1].asLong();
        // Sizes are read only when the rule is on and PR_HASATTACH is set, and only sizes the
        // filter admits are added. For example, attachments of 100 and 5000 bytes where only 100
        // passes add 100. A table that cannot be read adds nothing and does not fail the message.
        if (mailFilter != nullptr && mailFilter->m_nAttachRuleOn != 0 && props[3].asBool()) {
            std::unique_ptr<mapi::Table> attachments;
            if (mapi::SUCCEEDED(LogMapiError(message->GetAttachmentTable(0, attachments)))) {
                CMAPITable attachTable(std::move(attachments));
                if (mapi::SUCCEEDED(attachTable.QueryAllRows({mapi::PR_ATTACH_SIZE}))) {
                    for (const mapi::Row& a : attachTable.Rows()) {
                        if (mailFilter->FilterAttach(a[0].asLong()) != 0)
                            record.attachmentTotal += static_cast<uint32_t>(a[0].asLong());
                    }
                }
            }
        }
        // A message without a delivery time is dated now, so the filter judges it as if it had
        // just arrived.
        const mapi::FileTime delivery = props[2].type() == mapi::PT_SYSTIME
                                            ? props[2].asTime()
                                            : mapi::FileTimeFromTimePoint(std::chrono::system_clock::now());
        record.deliveryTime =
            OleDateFromTime(static_cast<std::time_t>(mapi::UnixFromFileTime(delivery)), &record.deliveryTimeStatus);
        // With no filter given and none in the context, every message is admitted.
        if (filter != nullptr && filter->FilterApply(&info, &record) == 0)
            continue;

        // Remembered in every session, not only when the listing knows it is slow: the phone
        // can turn a session slow after the tree was listed, and its duplicate check needs these.
        m_listed.push_back({parentGuid, row[0].asBinary(), info.id, info.value});
        items->push_back(std::move(info));
    }
    return true;
}

// Built on the first call only: m_messagesBuilt is set before the loop, so messages listed after
// that first call are not added to m_messages or the subject index.
const std::vector<INBOX>& CMailManager::KnownMessages() {
    if (m_messagesBuilt)
        return m_messages;
    m_messagesBuilt = true;
    m_messages.reserve(m_listed.size());
    for (const ListedMessage& listed : m_listed) {
        std::unique_ptr<mapi::Message> message;
        mapi::PropValues props;
        // Messages that cannot be opened or read are left out, so a position in m_messages need
        // not equal the same entry's position in m_listed.
        if (mapi::FAILED(m_context.m_store.OpenMessage(listed.entryId, message)) ||
            mapi::FAILED(LogMapiError(message->GetProps(
                {mapi::PR_MESSAGE_DELIVERY_TIME, mapi::PR_SUBJECT, mapi::PR_SENDER_NAME, mapi::PR_SENDER_EMAIL_ADDRESS},
                0, props))))
            continue;  // gone since it was listed: it cannot be a duplicate any more
        INBOX known;
        known.guid = listed.guid;
        known.parentGuid = listed.parentGuid;
        known.value = listed.value;
        const mapi::FileTime delivery = props[0].type() == mapi::PT_SYSTIME
                                            ? props[0].asTime()
                                            : mapi::FileTimeFromTimePoint(std::chrono::system_clock::now());
        known.received = ZuluTextFromFileTime(delivery);
        known.subject = props[1].asString();
        known.senderName = props[2].asString();
        known.senderAddress = props[3].asString();
        m_messages.push_back(std::move(known));
    }
    m_messagesBySubject.clear();
    for (size_t i = 0; i < m_messages.size(); ++i)
        m_messagesBySubject[subjectKey(m_messages[i].parentGuid, m_messages[i].subject)].push_back(i);
    return m_messages;
}

// The parent must be in the form the listing stored it in, which is the root's hex GUID rather
// than "/", because keys are compared exactly. The pointers returned point into m_messages, and an
// empty result means no known message has that parent and subject.
std::vector<const INBOX*> CMailManager::KnownMessagesWithSubject(const std::string& parentGuid,
                                                                 const std::string& subject) {
    const std::vector<INBOX>& all = KnownMessages();
    std::vector<const INBOX*> out;
    const auto it = m_messagesBySubject.find(subjectKey(parentGuid, subject));
    if (it != m_messagesBySubject.end()) {
        for (size_t i : it->second)
            out.push_back(&all[i]);
    }
    return out;
}

// Compares the decoded entry identifiers rather than the hex text, so "ab01" finds a folder listed
// as "AB01". A malformed GUID returns null before the walk, and when a folder was recorded more
// than once, the first record wins.
std::unique_ptr<FOLDER> CMailManager::GetFolderFromID(const std::string& guid) {
    const auto wanted = EntryIdFromHex(guid);
    if (!wanted)
        return nullptr;
    for (const KnownFolder& known : m_folders) {
        if (EntryIdFromHex(known.guid) == wanted) {  // GUIDs are read back in either case
            auto folder = std::make_unique<FOLDER>();
            folder->parentGuid = known.parentGuid;
            folder->name = known.name;
            folder->guid = known.guid;
            return folder;
        }
    }
    return nullptr;
}
