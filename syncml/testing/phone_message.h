// PhoneMessage: builds the SyncML messages a phone (the SyncML client) sends, through the
// toolkit's element model, for the scripted phone of the engine tests. Also the read-side
// helpers that find commands in a decoded message of the PC.
//
// Ownership: a PhoneMessage owns the message it builds until take() hands it over.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "platform/smllib/sml_codes.h"
#include "platform/smllib/sml_message.h"
#include "platform/smllib/sml_text.h"

namespace keelson::testing {

// Who the phone is and how it talks.
struct PhoneIdentity {
    std::string deviceUri = "IMEI:350000000000001";
    std::string serverUri = "http://localhost/Sync";  // the PC's LocURI
    std::string verDTD = "1.2";
    std::string sessionID = "1";
    int maxMsgSize = 0;  // Meta MaxMsgSize of the phone's SyncHdr; 0 leaves it out
};

// A Cred or a Chal: Meta Type and Format, and the Data (Cred) or NextNonce (Chal).
struct AuthSpec {
    std::string type = "syncml:auth-basic";
    std::string format = "b64";
    std::string data;
};

class PhoneMessage {
public:
    PhoneMessage(const PhoneIdentity& identity, int msgID);

    PhoneMessage& cred(const AuthSpec& cred);
    PhoneMessage& noResp();
    PhoneMessage& final(bool final = true);

    // A Status for a command of the PC.
    PhoneMessage& status(const std::string& msgRef, const std::string& cmdRef, const std::string& cmd, int code,
                         const AuthSpec* chal = nullptr);
    // An Alert with one item (target = the PC's database, source = the phone's) and anchors.
    PhoneMessage& alert(int code, const std::string& target, const std::string& source, const std::string& last,
                        const std::string& next);
    // Attaches a Filter with a record part `recordText` to the Target of the last Alert's item.
    PhoneMessage& alertFilter(const std::string& recordText);
    // An Alert without items (222, 224, 225, ...).
    PhoneMessage& alertCode(int code);
    PhoneMessage& get(const std::string& target);
    PhoneMessage& put(const std::string& source);
    PhoneMessage& results(const std::string& source);
    PhoneMessage& map(const std::string& target, const std::string& source,
                      const std::vector<std::pair<std::string, std::string>>& luidToGuid);

    // Opens a Sync; the item commands below go into it until endSync().
    PhoneMessage& sync(const std::string& target, const std::string& source);
    PhoneMessage& endSync();
    // The Meta Type of the items added or replaced from here on (an e-mail object unless told).
    PhoneMessage& itemType(std::string type) {
        m_itemType = std::move(type);
        return *this;
    }
    // Item commands. `data` empty: no Data. `moreData`/`size`: a chunk of a large object (size
    // > 0 writes Meta Size). `parentLuid` non-empty writes SourceParent.
    PhoneMessage& add(const std::string& luid, const std::string& data, const std::string& parentLuid = {},
                      bool moreData = false, int size = 0);
    PhoneMessage& replace(const std::string& luid, const std::string& data, const std::string& parentLuid = {},
                          bool moreData = false, int size = 0);
    PhoneMessage& remove(const std::string& luid);
    PhoneMessage& move(const std::string& luid, const std::string& parentLuid);

    // The CmdID the next command will get.
    int nextCmdID() const { return m_nextCmd; }
    SmlMessage take() { return std::move(m_message); }

private:
    PhoneMessage& itemCommand(SmlProtoElement_t type, const std::string& luid, const std::string& data,
                              const std::string& parentLuid, bool moreData, int size);
    SmlCommand& add(SmlProtoElement_t type, void* element);

    SmlMessage m_message;
    int m_nextCmd = 1;
    bool m_inSync = false;
    std::string m_itemType = "application/vnd.omads-email+xml";
    size_t m_syncIndex = 0;
};

// --- reading the PC's messages ---

// The text of a PCDATA (empty for null): the toolkit's reader, under the tests' short name.
inline std::string text(const SmlPcdata_t* pcdata) {
    return smllib::pcdataText(pcdata);
}
// Commands of `type` in message order, Sync children included.
std::vector<const SmlCommand*> commandsOf(const SmlMessage& message, SmlProtoElement_t type);
// The Status elements of the message whose Cmd is `cmd` (all when empty).
std::vector<const SmlStatus_t*> statusesOf(const SmlMessage& message, const std::string& cmd = {});
// The first item of a command (Add, Replace, Delete, Move, Alert, Results), or null.
const SmlItem_t* firstItem(const SmlCommand& command);

// Answers every command of `fromPc` in `reply`: the SyncHdr with `headerCode` (0 leaves it
// out), every other command with `code`; a Sync's own status is 200. Returns the GUIDs of the
// Adds, in order, so the phone can map them.
std::vector<std::string> acknowledgeAll(const SmlMessage& fromPc, PhoneMessage& reply,
                                        int headerCode = kStatusAuthenticationAccepted, int code = kStatusOk);

}  // namespace keelson::testing
