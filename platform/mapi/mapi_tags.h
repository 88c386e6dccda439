// Property tags, property types and flag values of the mail store layer. The names are the
// ones the mail manager is written against; a tag is (property id << 16) | property type.
// Every text property (PT_STRING8) holds UTF-8 here: the "8-bit" text of the Windows-era
// code is UTF-8 on this system, so there is no separate wide form.
#pragma once

#include <cstdint>
#include <vector>

namespace mapi {

using PropTag = uint32_t;
using PropTagArray = std::vector<PropTag>;

// Property types.
inline constexpr uint16_t PT_UNSPECIFIED = 0x0000;
inline constexpr uint16_t PT_NULL = 0x0001;
inline constexpr uint16_t PT_LONG = 0x0003;     // int32_t
inline constexpr uint16_t PT_ERROR = 0x000A;    // HRESULT: why the property has no value
inline constexpr uint16_t PT_BOOLEAN = 0x000B;  // bool
inline constexpr uint16_t PT_OBJECT = 0x000D;   // opened with OpenProperty only
inline constexpr uint16_t PT_I8 = 0x0014;       // int64_t
inline constexpr uint16_t PT_STRING8 = 0x001E;  // UTF-8 text
inline constexpr uint16_t PT_SYSTIME = 0x0040;  // FileTime (see prop_value.h)
inline constexpr uint16_t PT_BINARY = 0x0102;   // bytes

constexpr PropTag PROP_TAG(uint16_t type, uint16_t id) {
    return (static_cast<PropTag>(id) << 16) | type;
}
constexpr uint16_t PROP_TYPE(PropTag tag) {
    return static_cast<uint16_t>(tag & 0xFFFFu);
}
constexpr uint16_t PROP_ID(PropTag tag) {
    return static_cast<uint16_t>(tag >> 16);
}
constexpr PropTag CHANGE_PROP_TYPE(PropTag tag, uint16_t type) {
    return (tag & 0xFFFF0000u) | type;
}

// Common to every object.
inline constexpr PropTag PR_ENTRYID = PROP_TAG(PT_BINARY, 0x0FFF);
inline constexpr PropTag PR_OBJECT_TYPE = PROP_TAG(PT_LONG, 0x0FFE);
inline constexpr PropTag PR_STORE_ENTRYID = PROP_TAG(PT_BINARY, 0x0FFB);
inline constexpr PropTag PR_PARENT_ENTRYID = PROP_TAG(PT_BINARY, 0x0E09);
inline constexpr PropTag PR_DISPLAY_NAME = PROP_TAG(PT_STRING8, 0x3001);
inline constexpr PropTag PR_CREATION_TIME = PROP_TAG(PT_SYSTIME, 0x3007);
inline constexpr PropTag PR_LAST_MODIFICATION_TIME = PROP_TAG(PT_SYSTIME, 0x3008);

// Stores (rows of the session's message-store table).
inline constexpr PropTag PR_DEFAULT_STORE = PROP_TAG(PT_BOOLEAN, 0x3400);
inline constexpr PropTag PR_IPM_SUBTREE_ENTRYID = PROP_TAG(PT_BINARY, 0x35E0);

// Folders.
inline constexpr PropTag PR_FOLDER_TYPE = PROP_TAG(PT_LONG, 0x3601);
inline constexpr PropTag PR_CONTENT_COUNT = PROP_TAG(PT_LONG, 0x3602);
inline constexpr PropTag PR_SUBFOLDERS = PROP_TAG(PT_BOOLEAN, 0x360A);

// Messages.
inline constexpr PropTag PR_MESSAGE_CLASS = PROP_TAG(PT_STRING8, 0x001A);
inline constexpr PropTag PR_SUBJECT = PROP_TAG(PT_STRING8, 0x0037);
inline constexpr PropTag PR_CLIENT_SUBMIT_TIME = PROP_TAG(PT_SYSTIME, 0x0039);
inline constexpr PropTag PR_SENT_REPRESENTING_NAME = PROP_TAG(PT_STRING8, 0x0042);
inline constexpr PropTag PR_SENT_REPRESENTING_ADDRTYPE = PROP_TAG(PT_STRING8, 0x0064);
inline constexpr PropTag PR_SENT_REPRESENTING_EMAIL_ADDRESS = PROP_TAG(PT_STRING8, 0x0065);
inline constexpr PropTag PR_SENDER_NAME = PROP_TAG(PT_STRING8, 0x0C1A);
inline constexpr PropTag PR_SENDER_ADDRTYPE = PROP_TAG(PT_STRING8, 0x0C1E);
inline constexpr PropTag PR_SENDER_EMAIL_ADDRESS = PROP_TAG(PT_STRING8, 0x0C1F);
inline constexpr PropTag PR_MESSAGE_DELIVERY_TIME = PROP_TAG(PT_SYSTIME, 0x0E06);
inline constexpr PropTag PR_MESSAGE_FLAGS = PROP_TAG(PT_LONG, 0x0E07);
inline constexpr PropTag PR_MESSAGE_SIZE = PROP_TAG(PT_LONG, 0x0E08);
inline constexpr PropTag PR_MSG_STATUS = PROP_TAG(PT_LONG, 0x0E17);          // MSGSTATUS_ANSWERED = Maildir "R"
inline constexpr PropTag PR_LAST_VERB_EXECUTED = PROP_TAG(PT_LONG, 0x1081);  // EXCHIVERB_FORWARD = Maildir "P"
inline constexpr PropTag PR_FLAG_STATUS = PROP_TAG(PT_LONG, 0x1090);         // FOLLOWUP_FLAGGED = Maildir "F"
inline constexpr PropTag PR_HASATTACH = PROP_TAG(PT_BOOLEAN, 0x0E1B);
inline constexpr PropTag PR_BODY = PROP_TAG(PT_STRING8, 0x1000);       // UTF-8 text
inline constexpr PropTag PR_BODY_HTML = PROP_TAG(PT_STRING8, 0x1013);  // UTF-8 bytes of the HTML
inline constexpr PropTag PR_INTERNET_MESSAGE_ID = PROP_TAG(PT_STRING8, 0x1035);
inline constexpr PropTag PR_INTERNET_CPID = PROP_TAG(PT_LONG, 0x3FDE);

// Recipients (rows of a message's recipient table and entries of an AdrList).
inline constexpr PropTag PR_RECIPIENT_TYPE = PROP_TAG(PT_LONG, 0x0C15);
inline constexpr PropTag PR_ROWID = PROP_TAG(PT_LONG, 0x3000);
inline constexpr PropTag PR_ADDRTYPE = PROP_TAG(PT_STRING8, 0x3002);
inline constexpr PropTag PR_EMAIL_ADDRESS = PROP_TAG(PT_STRING8, 0x3003);

// Attachments.
inline constexpr PropTag PR_ATTACH_SIZE = PROP_TAG(PT_LONG, 0x0E20);
inline constexpr PropTag PR_ATTACH_NUM = PROP_TAG(PT_LONG, 0x0E21);
inline constexpr PropTag PR_ATTACH_DATA_BIN = PROP_TAG(PT_BINARY, 0x3701);
inline constexpr PropTag PR_ATTACH_FILENAME = PROP_TAG(PT_STRING8, 0x3704);
inline constexpr PropTag PR_ATTACH_METHOD = PROP_TAG(PT_LONG, 0x3705);
inline constexpr PropTag PR_ATTACH_LONG_FILENAME = PROP_TAG(PT_STRING8, 0x3707);
inline constexpr PropTag PR_RENDERING_POSITION = PROP_TAG(PT_LONG, 0x370B);
inline constexpr PropTag PR_ATTACH_MIME_TAG = PROP_TAG(PT_STRING8, 0x370E);
inline constexpr PropTag PR_ATTACH_CONTENT_ID = PROP_TAG(PT_STRING8, 0x3712);

// Object types (PR_OBJECT_TYPE and the type OpenEntry reports).
enum ObjectType : uint32_t {
    MAPI_STORE = 1,
    MAPI_ADDRBOOK = 2,
    MAPI_FOLDER = 3,
    MAPI_MESSAGE = 5,
    MAPI_MAILUSER = 6,
    MAPI_ATTACH = 7,
};

// MAPILogonEx.
inline constexpr uint32_t MAPI_LOGON_UI = 0x00000001;
inline constexpr uint32_t MAPI_NEW_SESSION = 0x00000002;
inline constexpr uint32_t MAPI_EXTENDED = 0x00000020;
inline constexpr uint32_t MAPI_USE_DEFAULT = 0x00000040;
// Session::Logoff.
inline constexpr uint32_t LOGOFF_NO_WAIT = 0x00000001;
inline constexpr uint32_t LOGOFF_ORDERLY = 0x00000002;

// Opening objects (OpenMsgStore, OpenEntry, OpenAttach, OpenProperty).
inline constexpr uint32_t MAPI_MODIFY = 0x00000001;
inline constexpr uint32_t MAPI_CREATE = 0x00000002;
inline constexpr uint32_t MDB_NO_DIALOG = 0x00000001;
inline constexpr uint32_t MDB_WRITE = 0x00000004;
inline constexpr uint32_t MAPI_DEFERRED_ERRORS = 0x00000008;
inline constexpr uint32_t MAPI_BEST_ACCESS = 0x00000010;
inline constexpr uint32_t MDB_NO_MAIL = 0x00000080;
inline constexpr uint32_t MAPI_UNICODE = 0x80000000;  // accepted and ignored: all text is UTF-8

// SaveChanges.
inline constexpr uint32_t KEEP_OPEN_READONLY = 0x00000001;
inline constexpr uint32_t KEEP_OPEN_READWRITE = 0x00000002;
inline constexpr uint32_t FORCE_SAVE = 0x00000004;

// Folder operations.
inline constexpr uint32_t FOLDER_ROOT = 0;
inline constexpr uint32_t FOLDER_GENERIC = 1;
inline constexpr uint32_t OPEN_IF_EXISTS = 0x00000001;  // CreateFolder
inline constexpr uint32_t MESSAGE_MOVE = 0x00000001;    // CopyMessages
inline constexpr uint32_t FOLDER_MOVE = 0x00000001;     // CopyFolder
inline constexpr uint32_t COPY_SUBFOLDERS = 0x00000010;
inline constexpr uint32_t DEL_MESSAGES = 0x00000001;  // DeleteFolder: DEL_MESSAGES | DEL_FOLDERS == 5
inline constexpr uint32_t DEL_FOLDERS = 0x00000004;

// Messages.
inline constexpr int32_t MSGFLAG_READ = 0x00000001;
inline constexpr int32_t MSGFLAG_UNMODIFIED = 0x00000002;
inline constexpr int32_t MSGFLAG_SUBMIT = 0x00000004;
inline constexpr int32_t MSGFLAG_UNSENT = 0x00000008;
inline constexpr int32_t MSGFLAG_HASATTACH = 0x00000010;
inline constexpr int32_t MSGSTATUS_ANSWERED = 0x00000200;
inline constexpr int32_t EXCHIVERB_FORWARD = 104;
inline constexpr int32_t FOLLOWUP_FLAGGED = 2;
inline constexpr uint32_t SUPPRESS_RECEIPT = 0x00000001;  // SetReadFlag
inline constexpr uint32_t CLEAR_READ_FLAG = 0x00000004;
inline constexpr uint32_t MODRECIP_ADD = 0x00000002;  // ModifyRecipients; 0 replaces all rows
inline constexpr uint32_t MODRECIP_MODIFY = 0x00000004;
inline constexpr uint32_t MODRECIP_REMOVE = 0x00000008;

// Recipient types (PR_RECIPIENT_TYPE).
inline constexpr int32_t MAPI_ORIG = 0;
inline constexpr int32_t MAPI_TO = 1;
inline constexpr int32_t MAPI_CC = 2;
inline constexpr int32_t MAPI_BCC = 3;

// Attachment methods (PR_ATTACH_METHOD).
inline constexpr int32_t NO_ATTACHMENT = 0;
inline constexpr int32_t ATTACH_BY_VALUE = 1;

// Tables and streams.
inline constexpr uint32_t BOOKMARK_BEGINNING = 0;
inline constexpr uint32_t BOOKMARK_CURRENT = 1;
inline constexpr uint32_t BOOKMARK_END = 2;
inline constexpr uint32_t STGM_READ = 0x00000000;
inline constexpr uint32_t STGM_WRITE = 0x00000001;
inline constexpr uint32_t STGM_READWRITE = 0x00000002;
inline constexpr uint32_t STREAM_SEEK_SET = 0;
inline constexpr uint32_t STREAM_SEEK_CUR = 1;
inline constexpr uint32_t STREAM_SEEK_END = 2;

// Code page of every body this layer hands out (PR_INTERNET_CPID).
inline constexpr int32_t kCpidUtf8 = 65001;

}  // namespace mapi
