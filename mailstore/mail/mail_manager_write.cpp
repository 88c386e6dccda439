// CMailManager: writing a message from the phone (add and replace), deleting and moving one.
#include <algorithm>
#include <set>

#include "mailstore/folders/email_filter.h"
#include "mailstore/folders/email_filter_record.h"
#include "mailstore/mail/cmapi_table.h"
#include "mailstore/mail/entry_id_hex.h"
#include "mailstore/mail/mail_manager.h"
#include "mailstore/mail/mail_time.h"
#include "mailstore/mail/mapi_error_log.h"
#include "mailstore/mime/mime_headers.h"
#include "mailstore/mime/mime_message.h"
#include "platform/mapi/addr_book.h"
#include "platform/mapi/mapi_attach.h"
#include "platform/win/debug_out.h"

namespace {

// PR_MESSAGE_FLAGS of a message from the phone: read, with attachments (the store keeps the
// read bit only).
constexpr int32_t kPhoneMessageFlags = 0x11;

// True when the date rule drops a message received on `received` (its date, local).
bool olderThanDateRule(const CEMailFilter* filter, const std::string& received) {
    if (filter == nullptr || filter->m_nDateRuleOn == 0)
        return false;
    const auto when = MimeParseReceivedText(received);
    if (!when)
        return false;  // no usable date: the rule cannot drop it
    int32_t status = kOleDateValid;
    const double date = OleDateFromLocal(when->year, when->month, when->day, 0, 0, 0, &status);
    long day = 0;
    if (status != kOleDateValid || !OleDateDay(date, &day))
        return false;
    return day < OleDateToday() - filter->m_nDays;
}

void addRecipients(mapi::AdrList& list, const std::vector<MIMEAddress>& entries, int32_t type) {
    for (const MIMEAddress& entry : entries) {
        list.push_back({mapi::PropValue::Long(mapi::PR_RECIPIENT_TYPE, type),
                        mapi::PropValue::String(mapi::PR_DISPLAY_NAME, entry.name.empty() ? entry.address : entry.name),
                        mapi::PropValue::String(mapi::PR_EMAIL_ADDRESS, entry.address)});
    }
}

std::string messageChangeKey(mapi::Message& message) {
    mapi::PropValue modified;
    if (mapi::FAILED(LogMapiError(mapi::HrGetOneProp(message, mapi::PR_LAST_MODIFICATION_TIME, modified))))
        return {};
    mapi::PropValue flags;
    const bool hasFlags =
        mapi::SUCCEEDED(mapi::HrGetOneProp(message, mapi::PR_MESSAGE_FLAGS, flags)) && flags.type() == mapi::PT_LONG;
    return MessageChangeKey(modified.asTime(), hasFlags ? flags.asLong() : 0);
}

// Attachments the message already has, as (file name, size): a replaced message from the phone
// carries its attachments again and they are not stored twice.
std::set<std::pair<std::string, int32_t>> existingAttachments(mapi::Message& message) {
    std::set<std::pair<std::string, int32_t>> out;
    std::unique_ptr<mapi::Table> attachments;
    if (mapi::FAILED(LogMapiError(message.GetAttachmentTable(0, attachments))))
        return out;
    CMAPITable table(std::move(attachments));
    if (mapi::SUCCEEDED(table.QueryAllRows({mapi::PR_ATTACH_LONG_FILENAME, mapi::PR_ATTACH_SIZE}))) {
        for (const mapi::Row& row : table.Rows())
            out.emplace(row[0].asString(), row[1].asLong());
    }
    return out;
}

// The recipients the phone was never given (rows after the first kMaxRecipients of the
// table) are appended to the phone's list, so rewriting the message does not drop them.
void keepUnsentRecipients(mapi::Message& message, mapi::AdrList& recipients) {
    std::unique_ptr<mapi::Table> rows;
    if (mapi::FAILED(LogMapiError(message.GetRecipientTable(0, rows))))
        return;
    CMAPITable table(std::move(rows));
    if (mapi::FAILED(table.QueryAllRows({mapi::PR_RECIPIENT_TYPE, mapi::PR_DISPLAY_NAME, mapi::PR_EMAIL_ADDRESS})))
        return;
    const auto& all = table.Rows();
    for (size_t i = CMailManager::kMaxRecipients; i < all.size(); ++i) {
        const mapi::Row& row = all[i];
        const bool listed = std::any_of(recipients.begin(), recipients.end(), [&](const mapi::PropValues& entry) {
            const mapi::PropValue* type = mapi::FindProp(entry, mapi::PR_RECIPIENT_TYPE);
            const mapi::PropValue* address = mapi::FindProp(entry, mapi::PR_EMAIL_ADDRESS);
            return type != nullptr && address != nullptr && type->asLong() == row[0].asLong() &&
                   address->asString() == row[2].asString();
        });
        if (!listed)
            recipients.push_back({row[0], row[1], row[2]});
    }
}

}  // namespace

int CMailManager::AddMailItem(INBOX* inbox, const std::string& parentGuid, std::string* guid, std::string* value) {
    return writeMessage(inbox, parentGuid, nullptr, guid, value);
}

int CMailManager::ReplaceMailItem(INBOX* inbox, const std::string& parentGuid, const std::string& guid,
                                  std::string* value) {
    return writeMessage(inbox, parentGuid, &guid, nullptr, value);
}

int CMailManager::writeMessage(INBOX* inbox, const std::string& parentGuid, const std::string* guid,
                               std::string* newGuid, std::string* value) {
    if (inbox == nullptr)
        return 0;
    const auto parsed = MimeMessage::Parse(inbox->mimeText);
    if (!parsed)
        return 0;
    if (mapi::FAILED(reopenStore()))
        return 0;

    std::unique_ptr<mapi::Message> message;
    if (guid == nullptr) {
        std::unique_ptr<mapi::Folder> folder;
        if (mapi::FAILED(openFolder(parentGuid, folder)) ||
            mapi::FAILED(LogMapiError(folder->CreateMessage(0, message)))) {
            platform::DebugOut("Failed to create a message interface");
            return 0;
        }
    } else {
        const auto entry = EntryIdFromHex(*guid);
        if (!entry || entry->empty() || mapi::FAILED(m_context.m_store.OpenMessage(*entry, message))) {
            platform::DebugOut("Failed to get a message interface");
            return 0;
        }
    }

    if (olderThanDateRule(m_context.m_pFilter, inbox->received)) {
        // Not written. A replace stands as done (the stored message stays); an add has made
        // nothing, so it fails rather than hand back an identifier of no message.
        if (guid != nullptr && value != nullptr)
            *value = messageChangeKey(*message);
        return guid != nullptr ? 1 : 0;
    }
    if (guid != nullptr && holdsContent(*guid, inbox->mimeText))
        return applyPhoneFlags(*inbox, *message, value);

    mapi::PropValues props{
        mapi::PropValue::Long(mapi::PR_MESSAGE_FLAGS, kPhoneMessageFlags),
        mapi::PropValue::Long(mapi::PR_FLAG_STATUS, inbox->flagged != 0 ? mapi::FOLLOWUP_FLAGGED : 0),
        mapi::PropValue::Long(mapi::PR_MSG_STATUS, inbox->replied != 0 ? mapi::MSGSTATUS_ANSWERED : 0),
        mapi::PropValue::Long(mapi::PR_LAST_VERB_EXECUTED, inbox->forwarded != 0 ? mapi::EXCHIVERB_FORWARD : 0),
        mapi::PropValue::Long(mapi::PR_INTERNET_CPID, mapi::kCpidUtf8),
        mapi::PropValue::String(mapi::PR_SUBJECT, MimeSubject(*parsed)),
        mapi::PropValue::String(mapi::PR_MESSAGE_CLASS, "IPM.Note"),
    };
    const auto from = MimeAddressList(*parsed, "from");
    if (!from.empty()) {
        const MIMEAddress& sender = from.front();
        props.push_back(mapi::PropValue::String(mapi::PR_SENT_REPRESENTING_NAME, sender.name));
        props.push_back(mapi::PropValue::String(mapi::PR_SENT_REPRESENTING_EMAIL_ADDRESS, sender.address));
        props.push_back(mapi::PropValue::String(mapi::PR_SENT_REPRESENTING_ADDRTYPE, "SMTP"));
        props.push_back(mapi::PropValue::String(mapi::PR_SENDER_NAME, sender.name));
        props.push_back(mapi::PropValue::String(mapi::PR_SENDER_EMAIL_ADDRESS, sender.address));
        props.push_back(mapi::PropValue::String(mapi::PR_SENDER_ADDRTYPE, "SMTP"));
    }
    // Header dates keep their zone; the phone's received text is UTC, as its "Z" says, so the
    // stored delivery time gives back the same text when the message is listed again.
    if (const auto date = MimeDate(*parsed)) {
        const std::string* header = parsed->header("date");
        if (const auto time = FileTimeFromUtc(*date, header != nullptr ? HeaderZoneSeconds(*header) : 0))
            props.push_back(mapi::PropValue::Time(mapi::PR_CLIENT_SUBMIT_TIME, *time));
    }
    std::optional<mapi::FileTime> delivery;
    if (const auto received = MimeParseReceivedText(inbox->received))
        delivery = FileTimeFromUtc(*received);
    if (const auto header = MimeReceivedDate(*parsed)) {
        const std::string* value = parsed->header("Received");
        if (const auto time = FileTimeFromUtc(*header, value != nullptr ? HeaderZoneSeconds(*value) : 0))
            delivery = time;
    }
    if (delivery)
        props.push_back(mapi::PropValue::Time(mapi::PR_MESSAGE_DELIVERY_TIME, *delivery));
    if (mapi::FAILED(LogMapiError(message->SetProps(props))))
        return 0;

    // Recipients: a failure here costs only the recipient list.
    m_context.m_to = MimeAddressList(*parsed, "To");
    m_context.m_cc = MimeAddressList(*parsed, "Cc");
    m_context.m_bcc = MimeAddressList(*parsed, "bcc");
    mapi::AdrList recipients;
    addRecipients(recipients, m_context.m_to, mapi::MAPI_TO);
    addRecipients(recipients, m_context.m_cc, mapi::MAPI_CC);
    addRecipients(recipients, m_context.m_bcc, mapi::MAPI_BCC);
    if (guid != nullptr)
        keepUnsentRecipients(*message, recipients);
    std::unique_ptr<mapi::AddrBook> book;
    if (mapi::SUCCEEDED(LogMapiError(m_context.m_session.Get()->OpenAddressBook(0, 0, book)))) {
        (void)LogMapiError(book->ResolveName(0, 0, "", recipients));
        // Saved with everything else below: a save here would write the whole message a
        // second time.
        (void)LogMapiError(message->ModifyRecipients(0, recipients));
    }
    m_context.m_to.clear();
    m_context.m_cc.clear();
    m_context.m_bcc.clear();

    // Body parts: the first plain and HTML bodies, every other part an attachment.
    const auto already = guid != nullptr ? existingAttachments(*message) : std::set<std::pair<std::string, int32_t>>{};
    for (const CEmailContent& part : parsed->parts()) {
        const bool attachment = part.isAttachment();
        if (!attachment && part.m_strContentType == "text/plain") {
            (void)LogMapiError(message->SetProps({mapi::PropValue::String(mapi::PR_BODY, part.m_data)}));
            continue;
        }
        if (!attachment && part.m_strContentType == "text/html") {
            (void)LogMapiError(message->SetProps({mapi::PropValue::String(mapi::PR_BODY_HTML, part.m_data)}));
            continue;
        }
        const int32_t size = static_cast<int32_t>(std::min<size_t>(part.m_data.size(), INT32_MAX));
        if (already.count({part.m_strName, size}) != 0)
            continue;
        std::unique_ptr<mapi::Attach> attach;
        int32_t number = 0;
        if (mapi::FAILED(LogMapiError(message->CreateAttach(0, number, attach))))
            continue;
        (void)LogMapiError(attach->SetProps({
            mapi::PropValue::String(mapi::PR_ATTACH_LONG_FILENAME, part.m_strName),
            mapi::PropValue::String(mapi::PR_ATTACH_MIME_TAG, part.m_strContentType),
            mapi::PropValue::Long(mapi::PR_ATTACH_METHOD, mapi::ATTACH_BY_VALUE),
            mapi::PropValue::Long(mapi::PR_ATTACH_SIZE, size),
            mapi::PropValue::Binary(mapi::PR_ATTACH_DATA_BIN, part.m_data),
            mapi::PropValue::String(mapi::PR_ATTACH_CONTENT_ID, part.m_strContentID),
        }));
        (void)LogMapiError(attach->SaveChanges(mapi::FORCE_SAVE));
    }

    (void)LogMapiError(message->SetReadFlag(mapi::SUPPRESS_RECEIPT));
    if (mapi::FAILED(LogMapiError(message->SaveChanges(mapi::FORCE_SAVE)))) {
        if (guid == nullptr) {
            // A save that failed part-way may have put the message in the folder already. An
            // add that reports failure must leave nothing, or the phone's retry doubles it.
            mapi::PropValue entry;
            std::unique_ptr<mapi::Folder> folder;
            if (mapi::SUCCEEDED(mapi::HrGetOneProp(*message, mapi::PR_ENTRYID, entry)) &&
                mapi::SUCCEEDED(openFolder(parentGuid, folder)))
                (void)folder->DeleteMessages({entry.asBinary()}, 0);  // nothing there is as good
        }
        return 0;
    }
    // Both sides now hold the phone's text: the phone may send it back with a flag changed.
    std::string written = guid != nullptr ? *guid : std::string();
    if (guid == nullptr) {
        mapi::PropValue entry;
        if (mapi::SUCCEEDED(LogMapiError(mapi::HrGetOneProp(*message, mapi::PR_ENTRYID, entry))))
            written = HexFromEntryId(entry.asBinary());
        if (newGuid != nullptr)
            *newGuid = written;
    } else {
        m_sent.Forget(*guid);  // the texts of the old content are no longer this message's
    }
    if (!written.empty())
        m_sent.Remember(written, inbox->mimeText);
    if (value != nullptr)
        *value = messageChangeKey(*message);
    return 1;
}

bool CMailManager::holdsContent(const std::string& guid, const std::string& mimeText) {
    if (m_sent.Holds(guid, mimeText))
        return true;
    // Not remembered: compare with the message as it would be sent now (this also remembers
    // that rendering).
    const auto rendered = GetMailDataFromID(guid);
    return rendered != nullptr && SentRenderings::DigestOf(rendered->mimeText) == SentRenderings::DigestOf(mimeText);
}

int CMailManager::applyPhoneFlags(const INBOX& inbox, mapi::Message& message, std::string* value) {
    // A message from the phone is stored as read, whatever its read flag says.
    const mapi::PropValues flags{
        mapi::PropValue::Long(mapi::PR_FLAG_STATUS, inbox.flagged != 0 ? mapi::FOLLOWUP_FLAGGED : 0),
        mapi::PropValue::Long(mapi::PR_MSG_STATUS, inbox.replied != 0 ? mapi::MSGSTATUS_ANSWERED : 0),
        mapi::PropValue::Long(mapi::PR_LAST_VERB_EXECUTED, inbox.forwarded != 0 ? mapi::EXCHIVERB_FORWARD : 0),
    };
    if (mapi::FAILED(LogMapiError(message.SetProps(flags))) ||
        mapi::FAILED(LogMapiError(message.SetReadFlag(mapi::SUPPRESS_RECEIPT))) ||
        mapi::FAILED(LogMapiError(message.SaveChanges(mapi::FORCE_SAVE))))
        return 0;
    if (value != nullptr)
        *value = messageChangeKey(message);
    return 1;
}

int CMailManager::DeleteMailItem(const std::string& parentGuid, const std::string& guid) {
    const auto entry = EntryIdFromHex(guid);
    if (!entry || entry->empty())
        return 0;
    std::unique_ptr<mapi::Folder> folder;
    if (mapi::FAILED(openFolder(parentGuid, folder))) {
        platform::DebugOut("Failed to get a folder interface");
        return 0;
    }
    if (mapi::FAILED(LogMapiError(folder->DeleteMessages({*entry}, 0))))
        return 0;
    m_sent.Forget(guid);
    return 1;
}

int CMailManager::MoveMailItem(const std::string& oldParentGuid, const std::string& guid,
                               const std::string& newParentGuid, std::string* newGuid, std::string* value) {
    const auto entry = EntryIdFromHex(guid);
    if (!entry || entry->empty())
        return 0;
    std::unique_ptr<mapi::Folder> from;
    std::unique_ptr<mapi::Folder> to;
    if (mapi::FAILED(openFolder(oldParentGuid, from)) || mapi::FAILED(openFolder(newParentGuid, to))) {
        platform::DebugOut("Failed to get a folder interface");
        return 0;
    }
    if (mapi::FAILED(LogMapiError(from->CopyMessages({*entry}, *to, mapi::MESSAGE_MOVE))))
        return 0;
    // The store keeps a moved message's entry identifier.
    if (newGuid != nullptr)
        *newGuid = HexFromEntryId(*entry);
    if (value != nullptr) {
        std::unique_ptr<mapi::Message> message;
        if (mapi::SUCCEEDED(m_context.m_store.OpenMessage(*entry, message)))
            *value = messageChangeKey(*message);
    }
    return 1;
}
