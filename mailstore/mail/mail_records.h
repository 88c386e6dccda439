// The records the mail manager exchanges with the e-mail data source: a message (INBOX) and a
// folder (FOLDER) as they travel between the store and the SyncML objects. Plain value types.
#pragma once

#include <string>

// A message. Texts are UTF-8; `mimeText` holds the whole MIME message as bytes.
struct INBOX {
    std::string guid;        // upper-case hex of the entry identifier
    std::string parentGuid;  // the folder's GUID ("/" is never stored here)
    std::string value;       // the change key
    int read = 0;
    int forwarded = 0;
    int replied = 0;
    int deleted = 0;
    int flagged = 0;
    std::string received;  // "%04d%02d%02dT%02d%02d%02dZ"
    std::string created;
    std::string modified;
    std::string mimeText;
    std::string subject;
    std::string senderName;
    std::string senderAddress;
    std::string date;  // the Date header's value, as the duplicate check reads it
};

// A folder. Only `name` is read when a folder is written to the store.
struct FOLDER {
    std::string parentGuid;
    std::string name;  // UTF-8
    std::string guid;
    std::string extra;  // kept for the record's shape; not used
    std::string created;
    std::string modified;
};
