// PhoneSession: the state of one SyncML session of the phone client, from the PC's
// server-alerted message to its closing message. PhoneClient owns one at a time and feeds it
// the PC's decoded messages; the session answers each with zero or one message.
//
// The packages of a session, as the phone sees them:
//   PC  0  server-alerted notification (Alert 206..210, one item per datastore)
//   ph  1  Status for it, the phone's Alert per datastore (anchors), Put of its DevInf
//   PC  2  Statuses (508: fall back to slow), the PC's Alert per datastore (its anchors)
//   ph  3  the phone's Sync per datastore, in as many messages as MaxMsgSize needs
//   PC  4  the PC's Sync per datastore (the phone answers each message; Alert 222 asks for
//          the next one while the PC has not sent Final)
//   ph  5  Statuses and the Map of the phone's LUIDs for the PC's GUIDs
//   PC  6  Statuses: the session is complete, anchors and snapshots are committed
// Maps also travel with every answer in package 4, so that the PC learns a new folder's LUID
// before its content arrives in a later message.
//
// Ownership: borrows the store, the options and the result record from its PhoneClient, which
// outlives it. Threads: the client's thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/smllib/sml_message.h"
#include "tools/phonesim/phone_client.h"

namespace phonesim {

class PhoneSession {
public:
    // `store`, `options` and `result` are borrowed from the client and outlive the session.
    PhoneSession(PhoneStore& store, const PhoneClientOptions& options, PhoneSessionResult& result);

    // Handles one decoded message of the PC that arrived in `encoding`; on kReply *reply holds
    // the encoded answer. Any failure fails the session (result().outcome kFailed).
    [[nodiscard]] ProcessOutcome Handle(const SmlMessage& in, SmlEncoding_t encoding, std::string* reply);

    // True once the session has completed or failed; it then takes no more messages.
    bool Ended() const { return m_state == State::kEnded; }

private:
    // What the session waits for next.
    enum class State {
        kServerAlert,  // package 0
        kPcAlerts,     // package 2 (possibly over several messages)
        kSendingOwn,   // the PC's answers while package 3 is still being sent
        kPcChanges,    // package 4
        kClosing,      // package 6
        kEnded,
    };

    // One change of the phone waiting to be sent (package 3).
    struct OutChange {
        ChangeType type = ChangeType::kAdd;
        std::string luid;
        ItemKind kind = ItemKind::kMessage;
        std::string parentLuid;
        bool loaded = false;  // data holds the object
        std::string data;
        size_t sent = 0;  // bytes of data already sent in earlier chunks
    };

    struct Datastore {
        std::string path;  // phone folder path (the PC's Target LocURI)
        std::string pcUri;
        std::string rootLuid;
        int requestedAlert = 0;
        int alert = 0;
        DatastoreAnchors stored;  // anchors of the last successful session
        std::string phoneNext;
        std::string pcNext;
        bool pcAlertSeen = false;
        bool statusRefused = false;  // the PC refused the phone's Alert: nothing more happens
        bool syncSent = false;       // package 3 has begun for this store
        std::deque<OutChange> pending;
        std::set<std::string> keepUnsent;                           // LUIDs whose change did not reach the PC
        std::map<std::string, std::string> luidOfGuid;              // PC GUID -> phone LUID, this session
        std::vector<std::pair<std::string, std::string>> unmapped;  // (LUID, GUID) not yet sent
        size_t resultIndex = 0;
        // Slow sync: the phone's messages by (folder LUID, content hash), not yet paired.
        bool slowIndexBuilt = false;
        std::multimap<std::pair<std::string, size_t>, std::string> slowIndex;
    };

    // A command of the phone awaiting the PC's Status.
    struct SentCommand {
        size_t store = 0;
        std::string luid;
        ChangeType type = ChangeType::kAdd;
        bool lastChunk = true;
    };

    // An object of the PC arriving in chunks.
    struct IncomingChunks {
        bool active = false;
        size_t store = 0;
        std::string command;  // "Add" or "Replace"
        std::string key;      // the item's Source and Target LocURIs
        size_t declared = 0;
        std::string buffer;
    };

    // One message being built.
    struct Reply {
        SmlMessage message;
        int nextCmd = 1;
        std::string cmdId() { return std::to_string(nextCmd++); }
    };

    ProcessOutcome handle(const SmlMessage& in, SmlEncoding_t encoding, std::string* reply);
    ProcessOutcome fail(const std::string& why);
    DatastoreResult& resultOf(const Datastore& ds) { return m_result.datastores[ds.resultIndex]; }
    // `uri` may carry the "/" or "./" the PC puts before a folder path.
    Datastore* storeByPath(const std::string& uri);
    static std::string datastorePathOf(const std::string& uri);
    bool inStore(const Datastore& ds, const std::string& luid) const;

    void startReply(Reply& reply);
    void queueStatus(Reply& reply, SmlStatusPtr_t status, bool noResp);
    int headerStatus(const SmlSyncHdr_t& header);

    void onServerAlert(const SmlAlert_t& alert, Reply& reply);
    void onAlert(const SmlAlert_t& alert, bool noResp, Reply& reply);
    void onStatus(const SmlStatus_t& status);
    void onGet(const SmlGetPut_t& get, Reply& reply, std::vector<std::pair<SmlProtoElement_t, void*>>& after);
    void onSync(const SmlCommand& command, Reply& reply);
    int applyAdd(Datastore& ds, const SmlItem_t& item, const std::string& data, const std::string& mimeType);
    int applyReplace(Datastore& ds, const SmlItem_t& item, const std::string& data, const std::string& mimeType);
    int applyDelete(Datastore& ds, const SmlItem_t& item);
    int applyMove(Datastore& ds, const SmlItem_t& item);
    std::string resolveParent(Datastore& ds, const SmlItem_t& item, bool* known);
    // Slow sync: the LUID of an unpaired message in `parent` with exactly this text, or empty.
    std::string takeSlowDuplicate(Datastore& ds, const std::string& parent, const std::string& mime);

    void prepareOwnChanges();
    void addAlerts(Reply& reply);
    void addDevInfPut(Reply& reply);
    SmlPcdataPtr_t buildDevInf() const;
    void addMaps(Reply& reply);
    void addAlert222(Reply& reply);
    // Fills package 3 as far as the size allows; true when everything has been sent.
    bool addOwnChanges(Reply& reply, SmlEncoding_t encoding);
    bool loadChange(const Datastore& ds, OutChange& change);
    size_t encodedSize(const SmlMessage& message, SmlEncoding_t encoding) const;
    size_t messageLimit() const;
    void commit();
    ProcessOutcome finish(Reply& reply, SmlEncoding_t encoding, bool final, std::string* out);

    PhoneStore& m_store;                  // borrowed from the client
    const PhoneClientOptions& m_options;  // borrowed from the client
    PhoneSessionResult& m_result;         // borrowed from the client

    State m_state = State::kServerAlert;
    std::vector<Datastore> m_stores;
    std::string m_sessionId;
    std::string m_pcUri;  // the PC's SyncHdr Source LocURI (or its RespURI)
    uint32_t m_pcMaxMsgSize = 0;
    int m_msgId = 0;        // the phone's MsgID counter
    std::string m_pcMsgId;  // MsgID of the PC message being handled
    SmlEncoding_t m_replyEncoding = SML_XML;
    bool m_authenticated = false;
    bool m_sawSync = false;                              // the PC message being handled carried a Sync
    std::map<std::pair<int, int>, SentCommand> m_sent;   // (MsgID, CmdID) -> command
    std::set<std::pair<int, int>> m_alertCommands;       // (MsgID, CmdID) of the phone's Alerts
    std::map<std::pair<int, int>, size_t> m_alertStore;  // which store each Alert was for
    IncomingChunks m_chunks;
    bool m_chunkInFlight = false;  // the last message ended in the middle of an object
};

}  // namespace phonesim
