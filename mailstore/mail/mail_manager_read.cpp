// CMailManager: reading a stored message into the MIME writer's content record and its ".eml"
// text, with the recipients and the attachments the filter admits.
#include <cinttypes>
#include <filesystem>

#include "mailstore/folders/email_filter.h"
#include "mailstore/mail/attachment_file_name.h"
#include "mailstore/mail/cmapi_table.h"
#include "mailstore/mail/entry_id_hex.h"
#include "mailstore/mail/mail_manager.h"
#include "mailstore/mail/mail_message_box.h"
#include "mailstore/mail/mail_time.h"
#include "mailstore/mail/mapi_error_log.h"
#include "mailstore/mail/mime_type_table.h"
#include "mailstore/mime/mime_body.h"
#include "platform/common/utility.h"
#include "platform/mapi/mapi_attach.h"
#include "platform/win/atomic_file.h"
#include "platform/win/debug_out.h"

namespace {

constexpr uint32_t kPlainPiece = 2046;
constexpr uint32_t kHtmlPiece = 1024;
constexpr uint32_t kAttachPiece = 1024;

// The whole of a large property, read in pieces; empty when the object has none.
std::string readProperty(mapi::MapiProp& object, mapi::PropTag tag, uint32_t piece) {
    std::unique_ptr<mapi::Stream> stream;
    const mapi::HRESULT hr = object.OpenProperty(tag, 0, 0, stream);
    if (mapi::FAILED(hr)) {
        if (hr != mapi::MAPI_E_NOT_FOUND)
            platform::DebugOutF("******IMAPIProp::OpenProperty ERR 0x%08X\n", static_cast<uint32_t>(hr));
        return {};
    }
    std::string out;
    std::string buffer(piece, '\0');
    for (;;) {
        uint32_t read = 0;
        if (const mapi::HRESULT r = stream->Read(buffer.data(), piece, &read); mapi::FAILED(r)) {
            platform::DebugOutF("*******IStream::Read ERR 0x%08X\n", static_cast<uint32_t>(r));
            break;
        }
        if (read == 0)
            break;
        out.append(buffer, 0, read);
    }
    return out;
}

}  // namespace

std::unique_ptr<INBOX> CMailManager::GetMailDataFromID(const std::string& guid) {
    const auto entry = EntryIdFromHex(guid);
    if (!entry || entry->empty())
        return nullptr;
    std::unique_ptr<mapi::Message> message;
    if (mapi::FAILED(m_context.m_store.OpenMessage(*entry, message)))
        return nullptr;
    const std::string hexId = HexFromEntryId(*entry);

    mapi::PropValues props;
    if (mapi::FAILED(LogMapiError(message->GetProps(
            {mapi::PR_INTERNET_CPID, mapi::PR_MESSAGE_SIZE, mapi::PR_CLIENT_SUBMIT_TIME, mapi::PR_MESSAGE_DELIVERY_TIME,
             mapi::PR_CREATION_TIME, mapi::PR_SUBJECT, mapi::PR_SENDER_NAME, mapi::PR_SENDER_EMAIL_ADDRESS,
             mapi::PR_MESSAGE_FLAGS, mapi::PR_FLAG_STATUS, mapi::PR_MSG_STATUS, mapi::PR_LAST_VERB_EXECUTED},
            0, props))))
        return nullptr;

    MIMEBody body;
    body.m_nCodePage = props[0].type() == mapi::PT_LONG ? props[0].asLong() : -1;
    body.m_plainBody.assign(readProperty(*message, mapi::PR_BODY, kPlainPiece));
    std::string html;
    // Bytes that are not valid in the code page still come through, with replacements.
    (void)CUtility::UTF8EncodingEXT(readProperty(*message, mapi::PR_BODY_HTML, kHtmlPiece), body.m_nCodePage, html);
    body.m_htmlBody.assign(std::move(html));
    body.m_nSize = props[1].asLong();
    std::optional<std::time_t> submit;
    if (props[2].type() == mapi::PT_SYSTIME)
        submit = static_cast<std::time_t>(mapi::UnixFromFileTime(props[2].asTime()));
    body.m_strDate = MIMEBody::FormatDate(submit);
    body.m_receivedTime = static_cast<std::time_t>(mapi::UnixFromFileTime(props[3].asTime()));
    body.m_creationTime = static_cast<std::time_t>(mapi::UnixFromFileTime(props[4].asTime()));
    body.m_strSubject = props[5].asString();
    readRecipients(*message, body);
    readAttachments(*message, body);
    if (props[6].type() == mapi::PT_STRING8 && props[7].type() == mapi::PT_STRING8)
        body.m_from = MIMEAddress{props[6].asString(), props[7].asString()};

    // The MIME text is made in memory: it is rendered again whenever the message is sent, so a
    // file of it would be written and removed for every message of every session.
    auto inbox = std::make_unique<INBOX>();
    if (!body.Render(&inbox->mimeText).ok())
        return nullptr;
    m_sent.Remember(hexId, inbox->mimeText);
    inbox->guid = hexId;
    inbox->read = (props[8].asLong() & mapi::MSGFLAG_READ) != 0 ? 1 : 0;
    // The other flags as the store keeps them, so a flag the phone set comes back with the
    // message when it is sent again.
    inbox->flagged = props[9].type() == mapi::PT_LONG && props[9].asLong() == mapi::FOLLOWUP_FLAGGED ? 1 : 0;
    inbox->replied = props[10].type() == mapi::PT_LONG && (props[10].asLong() & mapi::MSGSTATUS_ANSWERED) != 0 ? 1 : 0;
    inbox->forwarded = props[11].type() == mapi::PT_LONG && props[11].asLong() == mapi::EXCHIVERB_FORWARD ? 1 : 0;
    inbox->received = ZuluTextFromFileTime(props[3].asTime());
    inbox->created = ZuluTextFromFileTime(props[4].asTime());
    inbox->subject = props[5].asString();
    inbox->senderName = props[6].asString();
    inbox->senderAddress = props[7].asString();
    inbox->date = body.m_strDate;
    return inbox;
}

void CMailManager::readRecipients(mapi::Message& message, MIMEBody& body) {
    std::unique_ptr<mapi::Table> recipients;
    if (mapi::FAILED(LogMapiError(message.GetRecipientTable(0, recipients))))
        return;
    CMAPITable table(std::move(recipients));
    if (mapi::FAILED(table.QueryAllRows({mapi::PR_RECIPIENT_TYPE, mapi::PR_DISPLAY_NAME, mapi::PR_EMAIL_ADDRESS},
                                        CMailManager::kMaxRecipients)))
        return;
    for (const mapi::Row& row : table.Rows()) {
        MIMEAddress entry{row[1].asString(), row[2].asString()};
        switch (row[0].asLong()) {
            case mapi::MAPI_TO:
                platform::DebugOutF("MAPI_TO: %s <%s>\n", entry.name.c_str(), entry.address.c_str());
                body.m_to.push_back(std::move(entry));
                break;
            case mapi::MAPI_CC:
                platform::DebugOutF("MAPI_CC: %s <%s>\n", entry.name.c_str(), entry.address.c_str());
                body.m_cc.push_back(std::move(entry));
                break;
            case mapi::MAPI_BCC:
                platform::DebugOutF("MAPI_BCC: %s <%s>\n", entry.name.c_str(), entry.address.c_str());
                body.m_bcc.push_back(std::move(entry));
                break;
            default:
                break;  // the originator and unknown kinds are not header recipients
        }
    }
}

void CMailManager::readAttachments(mapi::Message& message, MIMEBody& body) {
    std::unique_ptr<mapi::Table> attachments;
    if (mapi::FAILED(LogMapiError(message.GetAttachmentTable(0, attachments))))
        return;
    CMAPITable table(std::move(attachments));
    if (mapi::FAILED(table.QueryAllRows({mapi::PR_ATTACH_NUM, mapi::PR_ATTACH_METHOD, mapi::PR_ATTACH_SIZE})))
        return;
    const CEMailFilter* filter = m_context.m_pFilter;
    for (const mapi::Row& row : table.Rows()) {
        if (row[1].asLong() != mapi::ATTACH_BY_VALUE) {
            ShowMailMessageBox("WARNING: Our program supports only ATTACH_BY_VALUE.\nThis attachment is ignored.");
            continue;
        }
        std::unique_ptr<mapi::Attach> attach;
        if (mapi::FAILED(LogMapiError(message.OpenAttach(row[0].asLong(), mapi::MAPI_BEST_ACCESS, attach)))) {
            ShowMailMessageBox("ERROR: IMessage::OpenAttach.");
            continue;
        }
        // Without a filter there are no limits; with one, its attachment rule decides.
        if (filter != nullptr && filter->FilterAttach(row[2].asLong()) == 0)
            continue;
        mapi::PropValues props;
        if (mapi::FAILED(LogMapiError(attach->GetProps({mapi::PR_RENDERING_POSITION, mapi::PR_ATTACH_MIME_TAG,
                                                        mapi::PR_ATTACH_LONG_FILENAME, mapi::PR_ATTACH_CONTENT_ID},
                                                       0, props))))
            continue;
        const std::string longName = SafeAttachmentFileName(props[2].asString());
        platform::DebugOutF(
            "Attached File :\n\tPR_RENDERING_POSITION = %d\n\tPR_ATTACH_MIME_TAG = %s\n\tPR_ATTACH_LONG_FILENAME = "
            "%s\n\tContent-Id = %s\n",
            props[0].asLong(), props[1].asString().c_str(), longName.c_str(), props[3].asString().c_str());

        MIMEAttachment saving;
        saving.fileName = longName;
        saving.savedPath = longName;  // names it only: the data stays in memory
        saving.data = readProperty(*attach, mapi::PR_ATTACH_DATA_BIN, kAttachPiece);
        // The stored type when there is one: a forwarded message named "attachment-1.eml" is
        // message/rfc822, not what its extension would make of it.
        saving.mimeType = AttachmentMimeType(props[1].type() == mapi::PT_STRING8 ? props[1].asString() : "", longName);
        saving.contentId = props[3].asString();
        body.m_attachments.push_back(std::move(saving));
    }
}
