// CPackageProcessor: the toolkit instance and the outgoing messages of the PC.
#include "syncml/engine/package_processor.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "platform/common/utility.h"
#include "syncml/engine/served_dev_inf.h"
#include "syncml/engine/sync_alert_codes.h"

using namespace keelson;

namespace {

// Longest GUID/LUID the phone is sent; longer ones keep their last characters.
constexpr size_t kMaxIdLength = 49;

// Recovers the processor from the toolkit's user data. initToolkit sets the user data to `this`,
// both when it creates the instance and through smlSetUserData.
CPackageProcessor* self(VoidPtr_t userData) {
    return static_cast<CPackageProcessor*>(userData);
}

// Callbacks may not throw through the toolkit: memory exhaustion becomes a toolkit error.
template <typename F>
Ret_t guarded(F&& f) {
    // Runs the member handler and returns its toolkit code. Only std::bad_alloc is caught; it
    // becomes SML_ERR_NOT_ENOUGH_SPACE, so processing of the message stops with an error.
    try {
        return f();
    } catch (const std::bad_alloc&) {
        return SML_ERR_NOT_ENOUGH_SPACE;
    }
}

Ret_t cbStartMessage(InstanceID_t, VoidPtr_t u, SmlSyncHdrPtr_t p) {
    return guarded([&] { return self(u)->onStartMessage(p); });
}
Ret_t cbEndMessage(InstanceID_t, VoidPtr_t u, Boolean_t final) {
    return guarded([&] { return self(u)->onEndMessage(final); });
}
Ret_t cbStartSync(InstanceID_t, VoidPtr_t u, SmlSyncPtr_t p) {
    return guarded([&] { return self(u)->onStartSync(p); });
}
// Shared by endSync and endSequence, since closing a Sync or a Sequence needs no action here.
Ret_t cbNoAction(InstanceID_t, VoidPtr_t) {
    return SML_ERR_OK;
}
Ret_t cbSequence(InstanceID_t, VoidPtr_t, SmlSequencePtr_t p) {
    // The Sequence element is released without being acted on, and no Status is queued for it.
    smlFreeAtomic(p);
    return SML_ERR_OK;
}
Ret_t cbAdd(InstanceID_t, VoidPtr_t u, SmlAddPtr_t p) {
    return guarded([&] { return self(u)->onItemCommand(SML_PE_ADD, p); });
}
Ret_t cbReplace(InstanceID_t, VoidPtr_t u, SmlReplacePtr_t p) {
    return guarded([&] { return self(u)->onItemCommand(SML_PE_REPLACE, p); });
}
Ret_t cbDelete(InstanceID_t, VoidPtr_t u, SmlDeletePtr_t p) {
    return guarded([&] { return self(u)->onItemCommand(SML_PE_DELETE, p); });
}
Ret_t cbMove(InstanceID_t, VoidPtr_t u, SmlMovePtr_t p) {
    return guarded([&] { return self(u)->onItemCommand(SML_PE_MOVE, p); });
}
Ret_t cbAlert(InstanceID_t, VoidPtr_t u, SmlAlertPtr_t p) {
    return guarded([&] { return self(u)->onAlert(p); });
}
Ret_t cbGet(InstanceID_t, VoidPtr_t u, SmlGetPtr_t p) {
    return guarded([&] { return self(u)->onGet(p); });
}
Ret_t cbPut(InstanceID_t, VoidPtr_t u, SmlPutPtr_t p) {
    return guarded([&] { return self(u)->onPut(p); });
}
Ret_t cbMap(InstanceID_t, VoidPtr_t u, SmlMapPtr_t p) {
    return guarded([&] { return self(u)->onMap(p); });
}
Ret_t cbResults(InstanceID_t, VoidPtr_t u, SmlResultsPtr_t p) {
    return guarded([&] { return self(u)->onResults(p); });
}
Ret_t cbStatus(InstanceID_t, VoidPtr_t u, SmlStatusPtr_t p) {
    return guarded([&] { return self(u)->onStatus(p); });
}
// Copy and Exec are not acted on and get no Status.
Ret_t cbCopy(InstanceID_t, VoidPtr_t, SmlCopyPtr_t p) {
    smlFreeGeneric(p);
    return SML_ERR_OK;
}
Ret_t cbExec(InstanceID_t, VoidPtr_t, SmlExecPtr_t p) {
    smlFreeExec(p);
    return SML_ERR_OK;
}
// Toolkit errors are acknowledged with success, so this callback never stops processing by itself.
Ret_t cbHandleError(InstanceID_t, VoidPtr_t) {
    return SML_ERR_OK;
}

// The last `max` characters of `id` (whole UTF-8 sequences).
std::string lastCharacters(const std::string& id, size_t max) {
    // Walks back from the end one character at a time: each step moves to the previous byte, then
    // past any continuation bytes (10xxxxxx) to the lead byte. Example: 52 ASCII characters with
    // max 49 give substr(3). A two-byte é counts as one character, so valid UTF-8 is never cut
    // inside a sequence. Empty input returns empty.
    size_t pos = id.size();
    size_t count = 0;
    while (pos > 0 && count < max) {
        --pos;
        while (pos > 0 && (static_cast<unsigned char>(id[pos]) & 0xC0) == 0x80)
            --pos;
        ++count;
    }
    return id.substr(pos);
}

}  // namespace

// Applies the 49-character limit; an ID of 49 characters or fewer comes back unchanged.
std::string cutSyncId(const std::string& id) {
    return lastCharacters(id, kMaxIdLength);
}

// Every member starts from its in-class initialiser.
CPackageProcessor::CPackageProcessor() = default;

CPackageProcessor::~CPackageProcessor() {
    // Pending elements are freed while the toolkit is still initialised, before terminateToolkit
    // releases its memory nodes.
    clearPending();
    terminateToolkit();
}

Ret_t CPackageProcessor::initToolkit() {
    // Requires SetDeviceProfile to have run, because m_pProfile is dereferenced without a check.
    // Example: a MaxMsgSize of 10000 gives 14096 bytes of workspace memory and a 12048-byte
    // workspace.
    const MemSize_t maxMsgSize = m_pProfile->m_nMaxMsgSize;
    SmlOptions_t options{};
    options.defaultPrintFunc = nullptr;
    options.maxWorkspaceAvailMem = maxMsgSize + 4096;
    Ret_t ret = smlInit(&options);
    if (ret != SML_ERR_OK)
        return ret;
    // Set as soon as smlInit succeeds, so terminateToolkit still calls smlTerminate when creating
    // the instance fails below.
    m_smlInitialised = true;

    SmlCallbacks_t callbacks{};
    callbacks.startMessageFunc = cbStartMessage;
    callbacks.endMessageFunc = cbEndMessage;
    callbacks.startSyncFunc = cbStartSync;
    callbacks.endSyncFunc = cbNoAction;
    callbacks.startAtomicFunc = nullptr;
    callbacks.endAtomicFunc = nullptr;
    callbacks.startSequenceFunc = cbSequence;
    callbacks.endSequenceFunc = cbNoAction;
    callbacks.addCmdFunc = cbAdd;
    callbacks.alertCmdFunc = cbAlert;
    callbacks.deleteCmdFunc = cbDelete;
    callbacks.getCmdFunc = cbGet;
    callbacks.putCmdFunc = cbPut;
    callbacks.mapCmdFunc = cbMap;
    callbacks.resultsCmdFunc = cbResults;
    callbacks.statusCmdFunc = cbStatus;
    callbacks.replaceCmdFunc = cbReplace;
    callbacks.copyCmdFunc = cbCopy;
    callbacks.execCmdFunc = cbExec;
    callbacks.searchCmdFunc = nullptr;
    callbacks.moveCmdFunc = cbMove;
    callbacks.handleErrorFunc = cbHandleError;
    callbacks.transmitChunkFunc = nullptr;

    // Any nonzero WBXML flag selects WBXML and zero selects XML; the choice is kept in m_encoding.
    m_encoding = m_pProfile->m_bWBXML != 0 ? SML_WBXML : SML_XML;
    char name[] = "Workspace";
    SmlInstanceOptions_t instanceOptions{};
    instanceOptions.encoding = m_encoding;
    instanceOptions.workspaceSize = maxMsgSize + 2048;
    instanceOptions.workspaceName = name;
    ret = smlInitInstance(&callbacks, &instanceOptions, this, &m_instance);
    if (ret != SML_ERR_OK) {
        // Marks the instance absent so terminateToolkit skips smlTerminateInstance for it.
        m_instance = kSmlNoInstance;
        return ret;
    }
    return smlSetUserData(m_instance, this);
}

void CPackageProcessor::terminateToolkit() {
    // Each half is guarded by its own flag, so after a partial initToolkit, or on a repeated call,
    // only what exists is undone.
    if (m_instance != kSmlNoInstance) {
        // Nothing to do about a failing terminate at destruction; the instance is gone either way.
        (void)smlTerminateInstance(m_instance);
        m_instance = kSmlNoInstance;
    }
    if (m_smlInitialised) {
        (void)smlTerminate();
        // Releases the toolkit's remaining memory nodes after smlTerminate, then clears the flag
        // so a second call does nothing.
        smlLibDeleteAllMemoryNode();
        m_smlInitialised = false;
    }
}

Ret_t CPackageProcessor::processMessage(const uint8_t* data, uint32_t length) {
    MemPtr_t position = nullptr;
    MemSize_t freeSize = 0;
    // The toolkit hands out its write buffer. The received bytes must be copied in and committed
    // by the unlock before smlProcessData can parse them.
    Ret_t ret = smlLockWriteBuffer(m_instance, &position, &freeSize);
    if (ret != SML_ERR_OK)
        return ret;
    if (static_cast<MemSize_t>(length) > freeSize) {
        (void)smlUnlockWriteBuffer(m_instance, 0);
        return SML_ERR_NOT_ENOUGH_SPACE;
    }
    if (length > 0)
        std::memcpy(position, data, length);
    ret = smlUnlockWriteBuffer(m_instance, static_cast<MemSize_t>(length));
    if (ret != SML_ERR_OK)
        return ret;
    // Both values are reset before this message's callbacks run, so a header status or Final left
    // by the previous message does not carry over.
    m_headerStatus = kStatusAuthenticationAccepted;
    receivedFinal = 0;
    return smlProcessData(m_instance, SML_ALL_COMMANDS);
}

void CPackageProcessor::clearPendingStatuses() {
    // The queue owns each status, and here it is freed without being sent.
    for (SmlStatusPtr_t status : m_pendingStatuses)
        smlFreeStatus(status);
    m_pendingStatuses.clear();
}

void CPackageProcessor::clearPending() {
    clearPendingStatuses();
    smlFreeResults(m_pendingResults);
    m_pendingResults = nullptr;
    smlFreeAlert(m_pendingAlert222);
    m_pendingAlert222 = nullptr;
}

void CPackageProcessor::resetAnchors() {
    // Every registered store, indices 0 to m_nItemCount-1, gets the reset anchor pair.
    for (int i = 0; i < m_nItemCount; ++i) {
        m_pStorages[i]->SaveAnchor(kResetAnchor, kResetAnchor);
    }
    smlFreeAlert(m_pendingAlert222);
    m_pendingAlert222 = nullptr;
}

// --- outgoing ---

Ret_t CPackageProcessor::startMessage(bool withCred, bool withMeta) {
    // The CmdID records and the Alert map describe only the message being built. The phone's
    // Statuses for the previous message must therefore be processed before the next message is
    // started.
    m_sentCommands.clear();
    m_alertMap.clear();
    const bool v11 = m_pProfile->m_nVersion == kSyncMLVersion11;
    ElementPtr<SmlSyncHdr_t> hdr(smlAllocSyncHdr());
    if (!hdr)
        return SML_ERR_NOT_ENOUGH_SPACE;
    hdr->version = newPcdata(v11 ? "1.1" : "1.2");
    hdr->proto = newPcdata(v11 ? "SyncML/1.1" : "SyncML/1.2");
    hdr->sessionID = newPcdata(m_strSessionID);
    // Post-increment: the first message carries MsgID 1 and each later one the next number.
    hdr->msgID = newPcdataInt(m_nMsgID++);
    // Once the phone has sent a RespURI, it replaces the profile's LocURI as the target.
    hdr->target = newTarget(!m_strRespURI.empty() ? m_strRespURI : m_pProfile->m_strRemoteLocURI);
    hdr->source = newSource(m_pProfile->m_strServerLocURI);
    if (!m_pProfile->m_strServerRespURI.empty())
        hdr->respURI = newPcdata(m_pProfile->m_strServerRespURI);
    if (withCred) {
        hdr->cred = smlAllocCred();
        if (hdr->cred == nullptr)
            return SML_ERR_NOT_ENOUGH_SPACE;
        // The credentials are the profile's own credential data, typed by the profile's auth type
        // and marked b64.
        hdr->cred->meta = newMeta(authMetaType(*m_pProfile), kFormatB64);
        hdr->cred->data = newPcdata(ownCredentialData(*m_pProfile));
    }
    if (withMeta) {
        SmlMetInfMetInfPtr_t meta = smlAllocMetInfMetInf();
        if (meta == nullptr)
            return SML_ERR_NOT_ENOUGH_SPACE;
        meta->maxmsgsize = newPcdataInt(m_pProfile->m_nMaxMsgSize);
        hdr->meta = smlMetInf2Pcdata(meta);
        if (hdr->meta == nullptr)
            return SML_ERR_NOT_ENOUGH_SPACE;
    }
    // The version passed to the encoder matches the header strings: 1.1 only when the profile says
    // so, otherwise 1.2.
    return smlStartMessageExt(m_instance, hdr.get(), v11 ? SML_VERS_1_1 : SML_VERS_1_2);
}

Ret_t CPackageProcessor::endMessage(bool final) {
    Ret_t ret = smlEndMessage(m_instance, final ? 1 : 0);
    if (ret != SML_ERR_OK)
        return ret;
    MemPtr_t position = nullptr;
    MemSize_t used = 0;
    // The encoded bytes are copied from the toolkit's read buffer into m_sendBuffer, which must
    // already be sized for one message. Unlocking with `used` consumes them.
    ret = smlLockReadBuffer(m_instance, &position, &used);
    if (ret != SML_ERR_OK)
        return ret;
    if (used < 0 || static_cast<size_t>(used) > m_sendBuffer.size()) {
        (void)smlUnlockReadBuffer(m_instance, used);
        return SML_ERR_WORKSPACE_FULL;
    }
    std::memcpy(m_sendBuffer.data(), position, static_cast<size_t>(used));
    m_sendLength = static_cast<uint32_t>(used);
    return smlUnlockReadBuffer(m_instance, used);
}

Ret_t CPackageProcessor::writePendingResults() {
    if (m_pendingResults == nullptr)
        return SML_ERR_OK;
    smlFreePcdata(m_pendingResults->cmdID);
    // The Results get their CmdID only when written, so their CmdID follows those of the Statuses
    // written before them in this message.
    m_pendingResults->cmdID = newPcdataInt(nextCmdID());
    const Ret_t ret = smlResultsCmd(m_instance, m_pendingResults);
    smlFreeResults(m_pendingResults);
    m_pendingResults = nullptr;
    return ret;
}

Ret_t CPackageProcessor::writePendingStatuses() {
    while (!m_pendingStatuses.empty()) {
        // StatusPtr owns the popped status, so it is freed at scope end even when writing fails.
        // On failure, the statuses not yet popped stay queued.
        StatusPtr status(m_pendingStatuses.front());
        m_pendingStatuses.pop_front();
        smlFreePcdata(status->cmdID);
        status->cmdID = newPcdataInt(nextCmdID());
        Ret_t ret = smlStatusCmd(m_instance, status.get());
        if (ret != SML_ERR_OK)
            return ret;
        // A Get's Status is followed at once by the pending Results. If no Get Status is queued,
        // the Results go out after all Statuses.
        if (pcdataText(status->cmd) == "Get") {
            ret = writePendingResults();
            if (ret != SML_ERR_OK)
                return ret;
        }
    }
    return writePendingResults();
}

Ret_t CPackageProcessor::writePendingAlert222() {
    if (m_pendingAlert222 == nullptr)
        return SML_ERR_OK;
    // Ownership is taken before the profile check, so a dropped Alert 222 is freed too.
    ElementPtr<SmlAlert_t> alert(m_pendingAlert222);
    m_pendingAlert222 = nullptr;
    if (m_pProfile->m_bAlert222 == 0)
        return SML_ERR_OK;  // the profile does not send it: dropped
    alert->cmdID = newPcdataInt(nextCmdID());
    return smlAlertCmd(m_instance, alert.get());
}

Ret_t CPackageProcessor::buildServerAlert() {
    Ret_t ret = startMessage(true, false);
    if (ret != SML_ERR_OK)
        return ret;
    ElementPtr<SmlAlert_t> alert(smlAllocAlert());
    if (!alert)
        return SML_ERR_NOT_ENOUGH_SPACE;
    // Each store draws its own CmdID, recorded in m_alertMap, and all stores go as items of one
    // Alert, which carries the last CmdID drawn. Example: with m_nCmdID at 1 and three stores,
    // CmdIDs 1, 2 and 3 map to stores 0, 1 and 2, and the Alert gets CmdID 3.
    int cmdID = m_nCmdID;
    for (int i = 0; i < m_nItemCount; ++i) {
        cmdID = nextCmdID();
        m_alertMap[cmdID] = i;
        SmlItemPtr_t item = smlAllocItem();
        if (item == nullptr)
            return SML_ERR_NOT_ENOUGH_SPACE;
        appendItem(&alert->itemList, item);
        item->target = newTarget(items[i].remoteUri);
        item->source = newSource(items[i].localUri);
    }
    alert->cmdID = newPcdataInt(cmdID);
    // Alert data is written only when serverAlertCode gives a nonzero code for the sync type.
    if (const int code = serverAlertCode(syncType); code != 0)
        alert->data = newPcdataInt(code);
    ret = smlAlertCmd(m_instance, alert.get());
    if (ret != SML_ERR_OK)
        return ret;
    ret = endMessage(sendFinal != 0);
    // firstMessage is cleared only once the whole message has been encoded.
    if (ret == SML_ERR_OK)
        m_auth.firstMessage = 0;
    return ret;
}

Ret_t CPackageProcessor::writeStoreAlerts() {
    // Unlike buildServerAlert, this gives each store an Alert of its own, carrying the client
    // alert code of the session's sync type.
    for (int i = 0; i < m_nItemCount; ++i) {
        ElementPtr<SmlAlert_t> alert(smlAllocAlert());
        if (!alert)
            return SML_ERR_NOT_ENOUGH_SPACE;
        const int cmdID = nextCmdID();
        m_alertMap[cmdID] = i;
        alert->cmdID = newPcdataInt(cmdID);
        alert->data = newPcdataInt(clientAlertCode(syncType));
        SmlItemPtr_t item = smlAllocItem();
        if (item == nullptr)
            return SML_ERR_NOT_ENOUGH_SPACE;
        appendItem(&alert->itemList, item);
        item->target = newTarget(items[i].remoteUri);
        item->source = newSource(items[i].localUri);

        std::string serverAnchor;
        std::string clientAnchor;
        // The stored server anchor becomes Last. A fresh anchor from MakeNextAnchor becomes Next
        // and is kept in serverNextAnchor.
        m_pStorages[i]->LoadAnchor(&serverAnchor, &clientAnchor);
        // Zero-filled 25-byte buffer that MakeNextAnchor writes into.
        char next[25] = {};
        CUtility::MakeNextAnchor(next);
        items[i].serverNextAnchor = next;

        SmlMetInfMetInfPtr_t meta = smlAllocMetInfMetInf();
        if (meta == nullptr)
            return SML_ERR_NOT_ENOUGH_SPACE;
        item->meta = smlMetInf2Pcdata(meta);
        if (item->meta == nullptr)
            return SML_ERR_NOT_ENOUGH_SPACE;
        meta->anchor = smlAllocMetInfAnchor();
        if (meta->anchor == nullptr)
            return SML_ERR_NOT_ENOUGH_SPACE;
        meta->anchor->last = newPcdata(serverAnchor);
        meta->anchor->next = newPcdata(items[i].serverNextAnchor);
        // A host that describes its stores names its bound on one object, so the client knows
        // what it may send split over several messages.
        if (const ServedDevInf* served = m_pProfile->m_pServedDevInf.get();
            served != nullptr && served->largeObjects && m_pProfile->m_bLargeObject != 0)
            meta->maxobjsize = newPcdataInt(static_cast<long>(m_pProfile->m_nMaxIncomingObjectSize));
        // Each Alert is written as soon as it is complete. An error stops the loop, and the Alerts
        // of earlier stores stay in the message.
        const Ret_t ret = smlAlertCmd(m_instance, alert.get());
        if (ret != SML_ERR_OK)
            return ret;
    }
    return SML_ERR_OK;
}

Ret_t CPackageProcessor::buildReply() {
    Ret_t ret = startMessage(m_auth.includeCredentials != 0, true);
    if (ret != SML_ERR_OK)
        return ret;
    // The Statuses answering the phone's message go before any Alert of the PC.
    ret = writePendingStatuses();
    if (ret != SML_ERR_OK)
        return ret;
    // After a resumption the reply carries only Statuses and Results, and the phase moves on to
    // awaiting the phone's changes.
    if (phase == SessionPhase::kAwaitingReplyAfterResume) {
        phase = SessionPhase::kAwaitingPhoneChanges;  // the stores' Alerts went out before the suspension
        return endMessage(sendFinal != 0);
    }
    // Store Alerts are written only once the session is accepted, that is, while awaiting the
    // phone's Sync or Final. Before acceptance, or after a failure, the reply holds only Statuses
    // and Results.
    switch (sessionState) {
        case SessionState::kAwaitingPhoneSync:
        case SessionState::kAwaitingPhoneFinal:
            ret = writeStoreAlerts();
            if (ret != SML_ERR_OK)
                return ret;
            break;
        case SessionState::kAwaitingAcceptance:
        case SessionState::kFailed:
            break;  // the PC's Alerts wait for an accepted session
    }
    return endMessage(sendFinal != 0);
}

Ret_t CPackageProcessor::buildChangePackage(bool forceFinal) {
    Ret_t ret = startMessage(m_auth.includeCredentials != 0, true);
    if (ret != SML_ERR_OK)
        return ret;
    // Order within a change package: the pending Alert 222, then the Statuses with any Results,
    // then the PC's Sync.
    ret = writePendingAlert222();
    if (ret != SML_ERR_OK)
        return ret;
    ret = writePendingStatuses();
    if (ret != SML_ERR_OK)
        return ret;
    // The PC's Sync is written only when the phone's last message carried Final, or when the
    // caller forces it.
    if (receivedFinal != 0 || forceFinal) {
        ret = writeStoreSync();
        if (ret != SML_ERR_OK)
            return ret;
    }
    // Final comes from the store count, not from sendFinal: it is set only when itemsFinished
    // reaches m_nItemCount.
    return endMessage(itemsFinished >= m_nItemCount);
}

Ret_t CPackageProcessor::buildClosing() {
    // A closing message carries no Alert or Sync of the PC, only the pending Alert 222, the
    // Statuses and the Results.
    Ret_t ret = startMessage(m_auth.includeCredentials != 0, true);
    if (ret != SML_ERR_OK)
        return ret;
    ret = writePendingAlert222();
    if (ret != SML_ERR_OK)
        return ret;
    ret = writePendingStatuses();
    if (ret != SML_ERR_OK)
        return ret;
    return endMessage(sendFinal != 0);
}
