// One folder of the phone's folder description ("Email-Folder Info for Sync"). A copyable value.
#pragma once

#include <cstdint>
#include <string>

// Folder kinds, as bits of EMailFolder::type.
enum EMFOLDER_TYPE_ : int32_t {
    EMFOLDER_TYPE_RECEIVED = 0x01,  // "Received"
    EMFOLDER_TYPE_SENT = 0x02,      // "Sent"
    EMFOLDER_TYPE_UNSENT = 0x04,    // "UnSent"
};

// Access letters of the "ACL" text, as bits of EMailFolder::ACL.
enum : int32_t {
    EMFOLDER_ACL_R = 0x01,
    EMFOLDER_ACL_M = 0x02,
    EMFOLDER_ACL_H = 0x04,
    EMFOLDER_ACL_D = 0x08,
    EMFOLDER_ACL_C = 0x10,
};

class EMailFolder {
public:
    // The texts hold the element's bytes as the phone sent them (UTF-8); UTF8Decoding gives
    // the readable text.
    std::string name;      // text of "Name"
    int32_t ACL = 0;       // EMFOLDER_ACL_* bits of the letters found in "ACL"
    std::string modified;  // text of "Modified", not interpreted
    int32_t type = 0;      // EMFOLDER_TYPE_ bits
    std::string path;      // "/" + name of each ancestor and of the folder itself; the root
                           // named "/" adds nothing

    // Back to the state of a new record: empty texts, zero bits.
    void Init();
};
