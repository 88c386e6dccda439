// One SyncML session of `zelsync serve`: the engine as the server, one store (a CDbCoupler over
// a CFileFolderAction), run over the session's transport; and the line that reports it.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/transport/isync_transport.h"
#include "syncml/engine/served_dev_inf.h"
#include "tools/zelsync/client_nonces.h"
#include "tools/zelsync/session_router.h"

// What every session of one `zelsync serve` shares.
struct ServeConfig {
    std::filesystem::path folder;           // the item folder (must exist)
    std::string mimeType = "text/x-vcard";  // content type of the items it sends
    // The content types the folder takes and sends, the preferred one first (the DevInf's
    // Rx-Pref/Tx-Pref, then Rx/Tx); an Add or Replace of another type is refused (415).
    std::vector<ServedContentType> contentTypes = {{"text/x-vcard", "2.1"}, {"text/vcard", "3.0"}};
    std::string uri;               // the database URI clients alert
    std::string clientCredential;  // "user:password" a client must present
    char authType = 'M';           // kAuthMD5 or kAuthBasic: what the challenge asks for
    // The nonces of MD5 challenges, per client device; shared by the router's logins (each
    // session gets its nonces from the router). Null: the router keeps its own.
    std::shared_ptr<ClientNonces> nonces;
};

// The outcome of one session, for the log line.
struct SessionReport {
    std::string client;
    std::string remoteAddr;
    int syncType = 0;  // SYNC_SYNC_TYPE the session ran, 0 when no Alert was accepted
    // [direction][change type]: successful item operations; direction 0 server to client,
    // 1 client to server; change type 0 add, 1 replace, 2 delete, 3 move.
    std::array<std::array<int, 4>, 2> done{};
    int failed = 0;                        // item operations that failed or met a full device
    std::vector<std::string> failedItems;  // the first few of them (item ids), for the log
    int result = 0;                        // SyncProcess: 1 completed
    int messages = 0;                      // messages received from the client
    int64_t engineMicroseconds = 0;        // from each message's arrival to the engine's answer
};

// What the session's device information says about the served folder: one DataStore named by
// its URI, the content types it takes and sends, the sync types a client may ask for (all but
// the server-alerted one: over HTTP the client opens every session), and large objects.
// `serverUri` is what the client calls us (SyncHdr Target LocURI), the DevInf's DevID.
ServedDevInf DescribeServedStore(const ServeConfig& config, const std::string& serverUri);

// Runs the session whose first message `start` describes. Blocks until it ends; the result is
// SyncProcess's (1 completed, 0 failed) and *report is filled either way.
// Threads: any thread; sessions on different threads share nothing but the folder and the
// data directory.
int RunServedSession(const ServeConfig& config, const SessionStart& start, ISyncTransport& transport,
                     SessionReport* report);

// "client <id> (<addr>): Slow, received add 200 replace 0 delete 0, sent add 0 replace 0
// delete 0, failed 0, 4 messages, engine 35 ms: ok"
std::string FormatSessionReport(const SessionReport& report);
