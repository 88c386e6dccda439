/*
 * Runs one SyncML session. RegisterCommunicaton, RegisterSyncItem, RegisterSyncResult,
 * SetDeviceProfile and SetSyncType only store pointers and settings, and must come before
 * SyncProcess, which runs once: it sizes both message buffers from the profile, initialises
 * storages, toolkit and transport, optionally opens with a server alert, logs in, exchanges
 * changes, closes and saves anchors. Every failing step leaves through fail(), which drops
 * buffers, anchors and pending state and closes the transport; StopCommunication only raises a
 * flag that the steps test between exchanges.
 */
#include "syncml/engine/keelson12.h"

#include <new>

#include "platform/win/debug_out.h"
#include "syncml/engine/served_dev_inf.h"

namespace {

// Largest message buffer a profile may ask for; larger values are a broken profile.
constexpr int32_t kMaxMsgSizeLimit = 64 * 1024 * 1024;

}  // namespace

CKeelson12::CKeelson12() = default;

CKeelson12::~CKeelson12() = default;

void CKeelson12::RegisterCommunicaton(ISyncTransport* transport) {
    m_pTransport = transport;
}

int CKeelson12::RegisterSyncItem(ISyncStorage* storage, IStorageProgress* progress, const std::string& localUri,
                                 const std::string& remoteUri) {
    // At most kMaxSyncItems storages; 0 when full or for a null storage, and nothing is recorded
    // then.
    if (m_nItemCount >= kMaxSyncItems || storage == nullptr)
        return 0;
    m_pStorages[m_nItemCount] = storage;
    m_pProgress[m_nItemCount] = progress;
    // The slot is reset first, so nothing from an earlier registration in that slot survives.
    items[m_nItemCount] = SyncItemStatus_{};
    items[m_nItemCount].localUri = localUri;
    items[m_nItemCount].remoteUri = remoteUri;
    ++m_nItemCount;
    return 1;
}

void CKeelson12::RegisterSyncResult(ISyncResult* result) {
    m_pResult = result;
}

void CKeelson12::SetDeviceProfile(CDeviceProfile* profile) {
    m_pProfile = profile;
}

void CKeelson12::SetSyncType(SYNC_SYNC_TYPE type) {
    syncType = type;
}

void CKeelson12::StopCommunication() {
    // Only records the request; nothing in progress is interrupted.
    stopRequested.store(1);
}

int CKeelson12::fail() {
    // Assigning empty vectors releases the message buffers.
    m_sendBuffer = {};
    m_receiveBuffer = {};
    resetAnchors();
    clearPending();
    // A stopped session is aborted before the close; any other failure is only closed.
    if (stopped())
        m_pTransport->Abort();
    m_pTransport->Close();
    return 0;
}

bool CKeelson12::receive() {
    // Cleared first, so a failed or stopped receive leaves no stale length for the closing loop to
    // process.
    m_receiveLength = 0;
    m_receivedUnprocessed = false;
    if (stopped())
        return false;
    uint32_t length = 0;
    if (m_pTransport->Receive(m_receiveBuffer.data(), static_cast<uint32_t>(m_receiveBuffer.size()), &length) == 0) {
        return false;
    }
    // A reported length larger than the buffer is refused rather than processed.
    if (length > m_receiveBuffer.size())
        return false;  // a transport that overran its buffer
    m_receiveLength = length;
    // A zero-length message counts as nothing to process.
    m_receivedUnprocessed = length > 0;
    return !stopped();
}

bool CKeelson12::send() {
    // The Statuses in this message say the phone's items are stored: they are, on the disk,
    // before the message leaves (one flush pass per message for storages that group them).
    for (int i = 0; i < m_nItemCount; ++i) {
        // One failing storage fails the whole send, so no Status goes out for items that were not
        // committed.
        if (m_pStorages[i]->CommitItems() == 0) {
            platform::DebugOut("<< Storage's CommitItems Failed!! >>");
            return false;
        }
    }
    return m_pTransport->Send(m_sendBuffer.data(), m_sendLength) != 0;
}

// While phone changes or change statuses are awaited, the PC sends another change package and the
// phase becomes kAwaitingChangeStatuses; a suspension or any login phase ends the exchange.
bool CKeelson12::changePackageFollows() {
    if (m_suspended)
        return false;
    switch (phase) {
        case SessionPhase::kAwaitingPhoneChanges:
        case SessionPhase::kAwaitingChangeStatuses:
            phase = SessionPhase::kAwaitingChangeStatuses;
            return true;
        case SessionPhase::kAwaitingOpen:
        case SessionPhase::kAwaitingLogin:
        case SessionPhase::kAwaitingReplyAfterResume:
            return false;  // a resumption ends the PC's sending
    }
    return false;
}

int CKeelson12::SyncProcess() {
    if (m_pTransport == nullptr)
        return 0;
    // Example: a second call, a missing profile, or a MaxMsgSize of 0 or above 64 MiB closes the
    // transport and returns 0 before any allocation.
    if (m_ran || m_pProfile == nullptr || m_pProfile->m_nMaxMsgSize <= 0 ||
        m_pProfile->m_nMaxMsgSize > kMaxMsgSizeLimit) {
        m_pTransport->Close();
        return 0;
    }
    m_ran = true;
    try {
        // 1. Buffers.
        m_sendBuffer.assign(static_cast<size_t>(m_pProfile->m_nMaxMsgSize), 0);
        m_receiveBuffer.assign(static_cast<size_t>(m_pProfile->m_nMaxMsgSize), 0);

        // 2. Stores.
        for (int i = 0; i < m_nItemCount; ++i) {
            if (m_pStorages[i]->Initialize(static_cast<SYNC_SYNC_TYPE>(syncType)) == 0) {
                platform::DebugOut("<< Storage's Initialize Failed!! >>");
                return fail();
            }
            // A served store's changes name their parents only when it has folders; the e-mail
            // session's folder stores always do.
            if (const ServedDevInf* served = m_pProfile->m_pServedDevInf.get()) {
                const ServedDataStore* store = findServedStore(*served, items[i].localUri);
                items[i].hierarchical = store != nullptr && store->hierarchical ? 1 : 0;
            }
        }
        // 3. Toolkit. 4. Transport.
        if (initToolkit() != SML_ERR_OK)
            return fail();
        if (m_pTransport->Open() == 0)
            return fail();
        // 5.
        phase = SessionPhase::kAwaitingLogin;
        if (stopped())
            return fail();
        // 6. Server-alerted sync.
        if (m_pProfile->m_bServerAlertFirst != 0) {
            if (buildServerAlert() != SML_ERR_OK || !send())
                return fail();
        }
        // 7. Authentication, at most two exchanges.
        int passes = 0;
        // Example: a first reply that leaves the session awaiting acceptance gives a second pass;
        // after two passes the loop ends whatever the state, and step 8 rejects a session still
        // not accepted.
        do {
            if (!receive())
                return fail();
            m_receivedUnprocessed = false;
            if (processMessage(m_receiveBuffer.data(), m_receiveLength) != SML_ERR_OK)
                return fail();
            if (buildReply() != SML_ERR_OK || !send())
                return fail();
            ++passes;
        } while (sessionState == SessionState::kAwaitingAcceptance && passes < 2 &&
                 phase == SessionPhase::kAwaitingLogin && !m_suspended);
        // 8. Only an accepted session goes on.
        switch (sessionState) {
            case SessionState::kAwaitingAcceptance:
            case SessionState::kFailed:
                return fail();
            case SessionState::kAwaitingPhoneSync:
            case SessionState::kAwaitingPhoneFinal:
                break;
        }
        if (stopped())
            return fail();
        // 9. Change logs, then the phone's changes. A suspension while logging in is over.
        m_suspended = false;
        phase = SessionPhase::kAwaitingPhoneChanges;
        for (int i = 0; i < m_nItemCount; ++i) {
            if (m_pStorages[i]->InitializeChangelogMap(static_cast<SYNC_SYNC_TYPE>(syncType)) == 0)
                return fail();
        }
        // The first message of the change phase is received here, whether or not step 10 runs;
        // when the phone's Sync came during login, it is handled by the closing loop.
        if (!receive())
            return fail();
        // 10. Exchange, when the phone's Sync did not come while logging in.
        if (sessionState == SessionState::kAwaitingPhoneSync) {
            for (;;) {
                clearPendingStatuses();
                m_receivedUnprocessed = false;
                if (processMessage(m_receiveBuffer.data(), m_receiveLength) != SML_ERR_OK)
                    return fail();
                if (!changePackageFollows())
                    break;
                if (buildChangePackage(false) != SML_ERR_OK || !send() || !receive())
                    return fail();
                // A final from the phone or a stop ends the exchange; the last message received is
                // still unprocessed for step 12.
                if (receivedFinal != 0 || stopped())
                    break;
            }
        }
        // 11.
        if (stopped())
            return fail();
        // 12. Closing.
        const bool fromClientOnly = syncType == SYNC_ONE_WAY_FROM_CLIENT || syncType == SYNC_REFRESH_FROM_CLIENT;
        // Example: in a one-way or refresh sync from the client with the final already received,
        // no closing message is processed or sent.
        if (!(fromClientOnly && receivedFinal != 0)) {
            while (!stopped() && m_receivedUnprocessed) {
                clearPendingStatuses();
                m_receivedUnprocessed = false;
                if (processMessage(m_receiveBuffer.data(), m_receiveLength) != SML_ERR_OK)
                    return fail();
                if (receivedFinal != 0) {
                    if (buildClosing() != SML_ERR_OK || !send())
                        return fail();
                    break;
                }
                // Without a final the PC answers with another change package and reads the next
                // message, repeating until a final arrives.
                if (buildChangePackage(true) != SML_ERR_OK || !send() || !receive())
                    return fail();
            }
        }
        // 13. A stop at the very end is still a stop: nothing is confirmed.
        if (stopped())
            return fail();
        // Anchors are saved only after the whole session has succeeded, so a failed session leaves
        // the stored anchors as they were.
        for (int i = 0; i < m_nItemCount; ++i) {
            m_pStorages[i]->SaveAnchor(items[i].serverNextAnchor, items[i].clientNextAnchor);
        }
        m_pTransport->Close();
        m_sendBuffer = {};
        m_receiveBuffer = {};
        clearPending();
        return 1;
    } catch (const std::bad_alloc&) {
        return fail();
    }
}
