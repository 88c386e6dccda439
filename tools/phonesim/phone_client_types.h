// The phone's SyncML client as others see it from outside: the settings a session runs with
// and what a session did, as plain values. A program that drives the simulated phone (a test,
// `zelsync email`) uses these without reaching into the client itself (phone_client.h).
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "include/sync_types.h"

namespace phonesim {

// The encoding of the client's answers.
enum class PhoneEncoding {
    kAsReceived,  // the encoding of the PC's message (XML or WBXML)
    kXml,
    kWbxml,
};

struct PhoneClientOptions {
    // Encoding of the messages the client sends.
    PhoneEncoding encoding = PhoneEncoding::kAsReceived;
    // The phone's MaxMsgSize (sent in its SyncHdr Meta); no message of the phone is larger than
    // this or than the PC's MaxMsgSize, whichever is smaller. Objects larger than what fits are
    // sent in chunks.
    uint32_t maxMsgSize = 65536;
    // The largest object (declared Meta Size) the phone accepts from the PC; larger ones are
    // refused with 413 before anything is allocated.
    uint32_t maxObjSize = 16u * 1024u * 1024u;
    // SyncHdr Source LocURI of the phone and DevInf DevID.
    std::string deviceId = "IMEI:350000000000042";
    // Sync type the phone asks for, per datastore (phone folder path). A datastore not listed
    // asks for the type of the PC's server-alerted code (206 gives two-way). A two-way or
    // one-way request falls back to slow when the anchors do not match.
    std::map<std::string, SYNC_SYNC_TYPE> syncTypes;
    // The "user:password" the PC must present in its SyncHdr Cred (basic, b64). Empty accepts
    // any PC (a phone on a cable whose owner trusts the computer).
    std::string pcCredential;
};

// Counters of one direction of one datastore.
struct ChangeCounters {
    int added = 0;
    int replaced = 0;
    int deleted = 0;
    int moved = 0;

    int total() const { return added + replaced + deleted + moved; }
};

// What happened to one datastore in the session.
struct DatastoreResult {
    std::string datastore;   // the phone folder path the PC's Alert names, without a leading "/"
    std::string pcUri;       // the PC's database URI
    int requestedAlert = 0;  // 200..205: the code the phone asked for
    int alert = 0;           // 200..205: the code the session ran with (201 after a fallback)
    ChangeCounters fromPc;   // the PC's changes applied on the phone
    ChangeCounters toPc;     // the phone's changes the PC accepted
    int failedFromPc = 0;    // the PC's items the phone refused (Status >= 300 but 418)
    int failedToPc = 0;      // the phone's commands the PC refused
};

enum class SessionOutcome {
    kNone,       // no session yet
    kRunning,    // a session is under way
    kCompleted,  // the PC answered the phone's last package: anchors and snapshots saved
    kFailed,     // a protocol or store error ended it; nothing committed
    kAborted,    // the transport gave up (Abort); nothing committed
};

struct PhoneSessionResult {
    SessionOutcome outcome = SessionOutcome::kNone;
    std::vector<DatastoreResult> datastores;  // in the order of the PC's server alert
    std::string error;                        // why it failed; empty otherwise
    int messagesIn = 0;
    int messagesOut = 0;
};

}  // namespace phonesim
