// A message of the store: a file in a Maildir folder. Properties the listing needs come from
// the envelope (cached per folder); bodies and attachment data are read only when asked for.
// Changes (properties, recipients, attachments, bodies) stay in memory until SaveChanges, which
// writes the whole message as a new RFC 5322 file (tmp/ → fsync → cur/) and only then removes
// the old one; the entry identifier (the Maildir unique name) stays the same.
//
// Ownership: the caller owns the Message (unique_ptr). Attachments, tables and streams opened
// from it share its state and may outlive it. One thread at a time.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/mapi/mapi_prop.h"
#include "platform/mapi/mapi_table.h"

namespace mapi {

namespace detail {
struct MessageModel;
}
class Attach;

// A list of recipients for ModifyRecipients and the address book: one property list each.
using AdrList = std::vector<PropValues>;

class Message : public MapiProp {
public:
    explicit Message(std::shared_ptr<detail::MessageModel> model);
    ~Message() override;

    ObjectType objectType() const override { return MAPI_MESSAGE; }
    // Properties: PR_ENTRYID, PR_PARENT_ENTRYID, PR_STORE_ENTRYID, PR_OBJECT_TYPE, PR_SUBJECT,
    // PR_SENDER_NAME / _EMAIL_ADDRESS / _ADDRTYPE, PR_SENT_REPRESENTING_* (From), PR_MESSAGE_CLASS,
    // PR_MESSAGE_FLAGS (MSGFLAG_READ = Maildir "S", MSGFLAG_HASATTACH), PR_HASATTACH,
    // PR_CLIENT_SUBMIT_TIME (Date), PR_MESSAGE_DELIVERY_TIME (first Received date, else the
    // file's modification time), PR_CREATION_TIME and PR_LAST_MODIFICATION_TIME (the file's
    // modification time), PR_MESSAGE_SIZE (file size), PR_INTERNET_CPID (65001: every body is
    // UTF-8), PR_INTERNET_MESSAGE_ID, PR_BODY, PR_BODY_HTML; the other Maildir flags as
    // PR_FLAG_STATUS (FOLLOWUP_FLAGGED = "F"), PR_MSG_STATUS (MSGSTATUS_ANSWERED = "R") and
    // PR_LAST_VERB_EXECUTED (EXCHIVERB_FORWARD = "P"; absent otherwise).
    HRESULT GetProps(const PropTagArray& tags, uint32_t flags, PropValues& values) override;
    // Any property above except the identifiers, sizes and the file times; PR_MESSAGE_FLAGS
    // changes only the read bit. Flag properties alone are saved as a rename of the file.
    HRESULT SetProps(const PropValues& values) override;
    // Writes the message (or, with only flags changed, renames its file).
    // MAPI_E_NOT_ENOUGH_DISK / MAPI_E_NO_ACCESS / MAPI_E_DISK_ERROR when the file cannot be
    // written; the old file is then untouched.
    HRESULT SaveChanges(uint32_t flags) override;
    HRESULT OpenProperty(PropTag tag, uint32_t interfaceOptions, uint32_t flags,
                         std::unique_ptr<Stream>& stream) override;

    // Rows: PR_ATTACH_NUM, PR_ATTACH_METHOD, PR_ATTACH_SIZE, PR_ATTACH_LONG_FILENAME,
    // PR_ATTACH_MIME_TAG, PR_ATTACH_CONTENT_ID, PR_RENDERING_POSITION.
    HRESULT GetAttachmentTable(uint32_t flags, std::unique_ptr<Table>& table);
    // MAPI_E_NOT_FOUND for an unknown PR_ATTACH_NUM.
    HRESULT OpenAttach(int32_t attachNum, uint32_t flags, std::unique_ptr<Attach>& attach);
    // A new attachment; it becomes part of the message with its own SaveChanges.
    HRESULT CreateAttach(uint32_t flags, int32_t& attachNum, std::unique_ptr<Attach>& attach);
    // Rows: PR_ROWID, PR_RECIPIENT_TYPE, PR_DISPLAY_NAME, PR_EMAIL_ADDRESS, PR_ADDRTYPE.
    HRESULT GetRecipientTable(uint32_t flags, std::unique_ptr<Table>& table);
    // flags 0 replaces every row; MODRECIP_ADD appends; MODRECIP_MODIFY / MODRECIP_REMOVE act on
    // the rows named by PR_ROWID.
    HRESULT ModifyRecipients(uint32_t flags, const AdrList& list);
    // Marks read (or unread with CLEAR_READ_FLAG). On a saved message without other pending
    // changes the file is renamed at once; otherwise it is part of the next SaveChanges.
    HRESULT SetReadFlag(uint32_t flags);

private:
    std::shared_ptr<detail::MessageModel> m_model;
};

}  // namespace mapi
