// EmailSession: one e-mail synchronisation between the phone simulator's store and a Maildir,
// assembled as the e-mail program assembles it for one phone: the engine with the device
// profile and its "EmailSyncFilter.dat" limits, and per folder pairing a CEmailInterface, a
// CEMailFilter and a CDbCoupler registered as one store (local URI = the PC folder path,
// remote URI = the phone folder path). The phone answers through the in-process transport,
// so the whole session runs on the calling thread, or through its OBEX server front on a thread
// of its own (options.reach).
//
// The Maildir is handed to the mail store through ZEL_MAILDIR (set for the process while the
// session runs and restored afterwards); the change-log and state files go to the data
// directory under ZEL_ROOT as for any session.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "include/sync_types.h"
#include "platform/transport/isync_transport.h"
#include "platform/win/file_system.h"
#include "tools/phonesim/phone_client_types.h"

namespace zelsync {

struct FolderPairing {
    std::string phoneFolder;  // the phone's folder path, "Inbox/Work"
    std::string pcFolder;     // the PC's folder path, "Mailbox/Inbox/Work" ("Mailbox/" may be left out)
};

enum class PhoneReach {
    kInProcess,       // the engine's messages handed straight to the phone's client
    kObexSocketPair,  // OBEX over a socket pair, the phone's server front on a thread
    kObexUnixSocket,  // OBEX over a Unix socket, the phone's server front on a thread
    kObexLine,        // OBEX over a line to a phone served elsewhere (`phonesim serve`): obexLine
    kTransport,       // a transport the caller set up to a phone served elsewhere: transport
};

struct EmailSessionOptions {
    std::filesystem::path phoneDir;  // the phone simulator's store
    std::filesystem::path maildir;   // the PC's Maildir++
    std::vector<FolderPairing> pairings;
    bool wbxml = true;                       // the PC's messages in WBXML, else XML
    SYNC_SYNC_TYPE syncType = SYNC_TWO_WAY;  // what the PC alerts; the phone may still ask for slow
    phonesim::PhoneClientOptions phone;      // the simulated phone's side
    // When set, every message of the session is written there as it passes ("001-pc.xml",
    // "002-phone.wbxml", ...), for looking at a session with smlconv or wbxml2xml.
    std::filesystem::path traceDir;
    // Test hook, handed to the in-process transport: false drops the PC's message `number`
    // (1-based) as a broken cable would.
    std::function<bool(int number)> beforeDelivery;
    // How the PC reaches the phone: in-process (the default), or through OBEX over a line.
    PhoneReach reach = PhoneReach::kInProcess;
    // The OBEX line's transmit unit ("TXMTU"): both ends' maximum packet size, 255..65535.
    uint16_t obexPacketSize = 65535;
    // With kObexLine: the phone's line, a Unix socket or a serial node (a pseudo-terminal,
    // /dev/ttyACM0). phoneDir is then not used, and the report has no phone side.
    std::string obexLine;
    // With kTransport: the engine's transport to the phone (through the host, see
    // host_phone_link.h), borrowed for the call. phoneDir is then not used, and the report has
    // no phone side.
    ISyncTransport* transport = nullptr;
    // How the PC's files (the Maildir, the state and change-log files) are reached during the
    // session; null: platform::DefaultFileSystem(). Borrowed for the call. Tests hand in a
    // fault-injecting one.
    platform::FileSystem* fileSystem = nullptr;
};

// What the PC's engine reported for one store, in one direction.
struct DirectionCounters {
    phonesim::ChangeCounters done;
    int failed = 0;
};

struct PairingReport {
    FolderPairing pairing;  // as registered: the PC path with its store name
    std::string remoteUri;  // the phone folder path as the engine sends it ("/Inbox/Work")
    int alert = 0;          // the sync type the phone ran (200 two-way, 201 slow, ...); 0 unknown
    DirectionCounters toPhone;
    DirectionCounters toPc;
    std::string storeError;  // why the PC's store failed this session, in words; empty when it did not
};

struct EmailSessionReport {
    int syncResult = 0;  // CKeelson12::SyncProcess: 1 success
    std::vector<PairingReport> pairings;
    phonesim::PhoneSessionResult phone;
    std::string error;  // set when the session could not be assembled (then nothing ran)
};

// The PC path the e-mail program registers for a folder chosen by the user: the store's name
// first. "Inbox/Work" becomes "Mailbox/Inbox/Work"; a path already starting with the default
// store's name is kept.
std::string PcPathOf(const std::string& pcFolder);
// The phone path the e-mail program registers: every element after the phone's root "/",
// each preceded by "/". "Inbox/Work" becomes "/Inbox/Work".
std::string PhonePathOf(const std::string& phoneFolder);

// Whether the mail store (ZEL_MAILDIR) has the folder of a PC path ("Mailbox/Inbox/Work").
// When it has not, *whyNot says why in words if the store could not be read (empty when the
// folder simply is not there).
bool PcFolderExists(const std::string& pcPath, std::string* whyNot);

// Runs the session. A phone store that `phonesim init` did not make, a folder that is not a
// Maildir, or a paired folder missing on either side is an error naming it (report.error),
// and nothing is changed.
EmailSessionReport RunEmailSession(const EmailSessionOptions& options);

}  // namespace zelsync
