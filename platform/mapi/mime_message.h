// Stored messages ↔ the values the store hands out, through GMime. Internal to the store: no
// glib or GMime type appears here, so callers never inherit glib's headers.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/mapi/prop_value.h"

namespace mapi::detail {

struct RecipientInfo {
    int32_t type = MAPI_TO;  // MAPI_TO, MAPI_CC or MAPI_BCC
    std::string name;        // may be empty
    std::string address;
};

struct AttachmentInfo {
    std::string fileName;   // safe: a single file name component, never empty
    std::string mimeTag;    // "type/subtype", lower case
    std::string contentId;  // without angle brackets; may be empty
    uint32_t size = 0;      // decoded bytes
};

// Everything the listing and the property reads need, without bodies or attachment data;
// what the metadata cache keeps per message file.
struct Envelope {
    bool hasSubject = false;
    std::string subject;
    bool hasFrom = false;
    std::string fromName;
    std::string fromAddress;
    std::string messageId;      // without angle brackets; may be empty
    FileTime submitTime = 0;    // Date header; 0 when absent or unreadable
    FileTime receivedTime = 0;  // date of the first Received header; 0 when absent
    bool hasPlain = false;
    bool hasHtml = false;
    std::vector<RecipientInfo> recipients;
    std::vector<AttachmentInfo> attachments;
};

struct MessageContent {
    std::string plain;                        // UTF-8
    std::string html;                         // UTF-8
    std::vector<std::string> attachmentData;  // decoded bytes, one per Envelope attachment
};

// Reads a message file's bytes. Never fails: bytes that are no message give an envelope with
// little or nothing in it. `content` (optional) receives bodies and attachment data.
void ParseStoredMessage(std::string_view bytes, Envelope& envelope, MessageContent* content);
// How many times ParseStoredMessage ran in this process (tests check the cache with it).
uint64_t StoredMessageParseCount();

struct OutgoingAttachment {
    std::string fileName;
    std::string mimeTag;
    std::string contentId;
    std::string data;
};

struct OutgoingMessage {
    std::optional<std::string> subject;
    std::string fromName;
    std::string fromAddress;
    std::string messageId;      // without angle brackets; generated when empty
    FileTime submitTime = 0;    // Date header; now when 0
    FileTime deliveryTime = 0;  // written as a Received header when non-zero
    std::vector<RecipientInfo> recipients;
    std::optional<std::string> plain;  // UTF-8 (other bytes are kept and labelled Latin-1)
    std::optional<std::string> html;
    std::vector<OutgoingAttachment> attachments;
};

// RFC 5322 text with LF line ends, as Maildir files hold them. `uniqueHint` seeds a generated
// Message-ID.
std::string BuildMessage(const OutgoingMessage& message, std::string_view uniqueHint);

// A file name from outside made safe to use as one file name in a folder of our choice: the
// last path component only, no control characters, never "", "." or "..", at most 200 bytes
// (extension kept). `index` and `mimeTag` make a name for parts that have none.
std::string SafeAttachmentName(std::string_view raw, size_t index, std::string_view mimeTag);

}  // namespace mapi::detail
