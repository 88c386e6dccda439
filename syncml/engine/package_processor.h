// CPackageProcessor: builds every SyncML message the PC (the SyncML server) sends and reacts to
// every command of the phone through the toolkit's callbacks. It turns the stores' change logs
// into Add/Replace/Delete/Move commands within the message budget, splits large objects across
// messages and reassembles the phone's, keeps the LUID/GUID map through the stores, answers
// each phone command with a Status and reports every item result to the ISyncResult sink.
//
// Ownership: the registered transport, stores, result sink and profile are borrowed (the host
// keeps them alive until the object is destroyed); the toolkit instance, the pending elements
// and the message buffers are owned.
// Threads: everything runs on the thread of CKeelson12::SyncProcess; only `stopRequested` is
// written from another thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <string>
#include <unordered_map>
#include <vector>

#include "include/isync_result.h"
#include "include/isync_storage.h"
#include "platform/smllib/sml_codes.h"
#include "platform/smllib/sml_toolkit.h"
#include "platform/transport/isync_transport.h"
#include "syncml/engine/device_profile.h"
#include "syncml/engine/session_auth.h"
#include "syncml/engine/session_states.h"
#include "syncml/engine/sml_helpers.h"

inline constexpr int kMaxSyncItems = 15;

// Engine errors returned from callbacks; they abort processing of the message.
inline constexpr int kErrVersionMismatch = 0x4001;
inline constexpr int kErrResultsNotDevInf = 0x400A;

// A GUID or LUID as the phone is sent it: its last 49 characters.
std::string cutSyncId(const std::string& id);

// The session record of one registered store.
struct SyncItemStatus_ {
    int doneFlag = 0;          // all PC changes sent, or the phone reported device full
    int remoteMaxObjSize = 0;  // MaxObjSize of the phone's Alert item Meta
    int remoteFreeMem = 0;     // Mem/FreeMem of the phone's Alert item Meta
    int remoteFreeId = 0;      // Mem/FreeID of the phone's Alert item Meta
    std::string localUri;      // the PC's database URI (the phone addresses the store with it)
    std::string remoteUri;     // the phone's database URI
    std::string serverNextAnchor;
    std::string clientNextAnchor;
    int changeCount = 0;   // NumberOfChanges of the store
    int changesSent = 0;   // PC changes completely sent and closed
    int hierarchical = 1;  // 1: SourceParent/TargetParent in SyncML 1.2 (0: a served store without folders)
};

// What the PC remembers of each Add/Replace/Delete/Move it sent, keyed by CmdID.
struct SentSyncCommand_ {
    int storeIndex = 0;
    SYNC_CHANGELOG_TYPE_ changeType = SYNC_CHANGELOG_NONE;
    std::string guid;
    std::string value;
    std::string parentGuid;
    std::string mimeType;
    std::string oldParentGuid;
};

class CPackageProcessor {
public:
    CPackageProcessor();
    virtual ~CPackageProcessor();
    CPackageProcessor(const CPackageProcessor&) = delete;
    CPackageProcessor& operator=(const CPackageProcessor&) = delete;

    // The toolkit callbacks (user data = the processor). Public for the callback table only.
    Ret_t onStartMessage(SmlSyncHdrPtr_t hdr);
    Ret_t onEndMessage(Boolean_t final);
    Ret_t onStartSync(SmlSyncPtr_t sync);
    Ret_t onItemCommand(SmlProtoElement_t type, SmlGenericCmdPtr_t cmd);
    Ret_t onAlert(SmlAlertPtr_t alert);
    Ret_t onGet(SmlGetPtr_t get);
    Ret_t onPut(SmlPutPtr_t put);
    Ret_t onMap(SmlMapPtr_t map);
    Ret_t onResults(SmlResultsPtr_t results);
    Ret_t onStatus(SmlStatusPtr_t status);

protected:
    // --- toolkit instance ---
    Ret_t initToolkit();
    void terminateToolkit();
    // Feeds `length` received bytes to the toolkit and runs the callbacks.
    Ret_t processMessage(const uint8_t* data, uint32_t length);

    // --- outgoing messages; each leaves the encoded bytes in m_sendBuffer/m_sendLength ---
    Ret_t buildServerAlert();
    Ret_t buildReply();
    // `forceFinal`: write the PC's Sync as if the phone's last message carried Final.
    Ret_t buildChangePackage(bool forceFinal);
    Ret_t buildClosing();

    // Saves "00000000T000000Z" as both anchors of every store (the next session falls back to
    // a slow sync) and drops a pending Alert 222.
    void resetAnchors();
    // Frees every pending element (statuses, Results, Alert 222).
    void clearPending();
    void clearPendingStatuses();

    // --- registered objects (borrowed) ---
    ISyncTransport* m_pTransport = nullptr;
    ISyncResult* m_pResult = nullptr;
    CDeviceProfile* m_pProfile = nullptr;
    int m_nItemCount = 0;
    ISyncStorage* m_pStorages[kMaxSyncItems] = {};
    IStorageProgress* m_pProgress[kMaxSyncItems] = {};
    SyncItemStatus_ items[kMaxSyncItems];

    // --- session state ---
    int syncType = SYNC_TWO_WAY;
    std::string m_strRemoteDeviceId;
    std::string m_strRemoteLocName;
    std::atomic<int> stopRequested{0};
    SessionState sessionState = SessionState::kAwaitingAcceptance;
    SessionPhase phase = SessionPhase::kAwaitingOpen;
    bool m_suspended = false;  // the phone's Alert 224 holds the session in `phase` until its Alert 225
    int receivedFinal = 0;
    int sendFinal = 1;
    int itemsFinished = 0;
    int m_nMsgID = 1;
    int m_nCmdID = 1;
    std::string m_strSessionID = "0";
    SessionAuthFlags m_auth;
    int conflictPolicy = 0;  // the PC's change wins
    int peerMaxMsgSize = 0;  // 0 until the phone states one

    // --- message buffers (allocated per session) ---
    std::vector<uint8_t> m_sendBuffer;
    uint32_t m_sendLength = 0;
    std::vector<uint8_t> m_receiveBuffer;

private:
    // Incoming header facts of the message being processed.
    struct IncomingHeader {
        std::string msgID;
        int noResp = 0;
    };
    // The PC change being sent (kept across messages while its chunks travel).
    struct OutgoingChange {
        bool present = false;
        ChangeLogItem12_ change;
        size_t bytesSent = 0;
    };
    // The phone's large object being reassembled.
    struct IncomingObject {
        bool present = false;
        std::string luid;
        std::vector<uint8_t> buffer;
        size_t declaredSize = 0;
    };

    // Outgoing pieces.
    Ret_t startMessage(bool withCred, bool withMeta);
    Ret_t endMessage(bool final);
    Ret_t writePendingStatuses();
    Ret_t writePendingResults();
    Ret_t writePendingAlert222();
    Ret_t writeStoreAlerts();
    Ret_t writeStoreSync();
    Ret_t writeChangeCommands(int storeIndex, bool& storeComplete);
    Ret_t writeChange(int storeIndex, long budget, bool& wroteChunk);
    int nextCmdID() { return m_nCmdID++; }
    long messageBudget() const;

    // Incoming pieces.
    SmlStatusPtr_t newStatus(const SmlPcdata_t* cmdID, const char* cmd);
    void queueStatus(SmlStatusPtr_t status, Flag_t commandFlags);
    int headerRule(int data) const;
    // The phone's Alert 224: holds the session in the phase it is in. Alert 225: resumes it.
    void suspend();
    void resume();
    int storeByLocalUri(const std::string& uri) const;
    int handleAlertItem(SmlItemPtr_t item, int code, SmlStatusPtr_t status);
    int handleItem(SmlProtoElement_t type, const SmlGenericCmd_t& cmd, const SmlItem_t& item);
    int handleAdd(int store, const std::string& luid, const std::string& parent, const std::string& mime,
                  const uint8_t* data, size_t size);
    int handleReplace(int store, const std::string& luid, const std::string& parent, const std::string& mime,
                      const uint8_t* data, size_t size);
    int handleDelete(int store, const std::string& luid);
    int handleMove(int store, const std::string& luid, const std::string& parent, const std::string& mime);
    // Runs both conflict checks for a phone command; false when the command must not be applied,
    // with `status` its answer.
    bool resolveConflicts(int store, int command, const std::string& luid, const std::string& guid,
                          const std::string& parent, const std::string& mime, const uint8_t* data, size_t size,
                          int& status);
    void handleSentCommandResult(int cmdRef, int code);
    void report(int store, int direction, int changeType, const std::string& id, int result);

    InstanceID_t m_instance = kSmlNoInstance;
    bool m_smlInitialised = false;
    SmlEncoding_t m_encoding = SML_WBXML;

    IncomingHeader m_header;
    int m_headerStatus = kStatusAuthenticationAccepted;
    std::string m_strRespURI;
    int m_currentIncomingStore = -1;

    std::deque<SmlStatusPtr_t> m_pendingStatuses;  // owned
    SmlResultsPtr_t m_pendingResults = nullptr;    // owned
    SmlAlertPtr_t m_pendingAlert222 = nullptr;     // owned

    std::unordered_map<int, SentSyncCommand_> m_sentCommands;
    std::unordered_map<int, int> m_alertMap;  // CmdID of a PC Alert -> store index
    bool m_changeCountAsked[kMaxSyncItems] = {};
    // GUIDs as sent (cut) -> whole GUIDs, so the phone's Map finds the item again.
    std::unordered_map<std::string, std::string> m_guidsSent[kMaxSyncItems];

    OutgoingChange m_current;
    int m_currentStore = -1;  // store of m_current
    IncomingObject m_incoming;
};
