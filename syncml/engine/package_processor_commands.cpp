// CPackageProcessor: the phone's SyncHdr and its commands other than the item commands.
#include <cstring>

#include "platform/win/debug_out.h"
#include "syncml/engine/dev_inf_builder.h"
#include "syncml/engine/package_processor.h"
#include "syncml/engine/served_dev_inf.h"
#include "syncml/engine/sync_alert_codes.h"

using namespace keelson;

namespace {

// Builds one credential or challenge element; `present` is set even when the meta is missing or
// unreadable. With fromNonce (a Chal) the data is the meta's nextnonce and the data argument is
// ignored. Otherwise (a Cred) the data is the given pcdata, and the meta supplies only type and
// format.
AuthElement authElement(const SmlPcdata_t* meta, const SmlPcdata_t* data, bool fromNonce) {
    AuthElement element;
    element.present = true;
    if (const SmlMetInfMetInf_t* m = metInf(meta)) {
        element.type = pcdataText(m->type);
        element.format = pcdataText(m->format);
        if (fromNonce)
            element.data = pcdataText(m->nextnonce);
    }
    if (!fromNonce)
        element.data = pcdataText(data);
    return element;
}

// An empty reference adds no list at all, so a Status for the SyncHdr or a Put can carry just one
// side; a failed allocation leaves that list null instead of failing the Status.
void setRefs(SmlStatusPtr_t status, const std::string& targetRef, const std::string& sourceRef) {
    if (!targetRef.empty()) {
        status->targetRefList = smlAllocTargetRefList();
        if (status->targetRefList != nullptr)
            status->targetRefList->targetRef = newPcdata(targetRef);
    }
    if (!sourceRef.empty()) {
        status->sourceRefList = smlAllocSourceRefList();
        if (status->sourceRefList != nullptr)
            status->sourceRefList->sourceRef = newPcdata(sourceRef);
    }
}

// Frees any earlier Data first, so one Status can be recoded more than once: onAlert sets
// kStatusOk and later its final code, and handleAlertItem recodes Alert statuses already queued.
void setData(SmlStatusPtr_t status, int code) {
    smlFreePcdata(status->data);
    status->data = newPcdataInt(code);
}

// The PC's challenge in the Status of the phone's SyncHdr: the profile's credential type, and
// for MD5 the nonce to use.
void setChallenge(SmlStatusPtr_t status, const CDeviceProfile& profile) {
    // Allocation failures throw rather than return, so a challenge is never queued half built;
    // with basic authentication the meta names only the format and type, and no nonce.
    status->chal = smlAllocChal();
    if (status->chal == nullptr)
        throw std::bad_alloc();
    SmlMetInfMetInfPtr_t meta = smlAllocMetInfMetInf();
    if (meta == nullptr)
        throw std::bad_alloc();
    status->chal->meta = smlMetInf2Pcdata(meta);
    if (status->chal->meta == nullptr)
        throw std::bad_alloc();
    meta->format = newPcdata(kFormatB64);
    meta->type = newPcdata(authMetaType(profile));
    if (!usesBasicAuth(profile))
        meta->nextnonce = newPcdata(profile.m_strNonce);
}

}  // namespace

// Every Status refers to the phone's current message through m_header.msgID, so onStartMessage
// must run before any command handler. A null cmdID gives cmdRef "0", the reference used for the
// SyncHdr, which onStatus also reads as "for the header".
SmlStatusPtr_t CPackageProcessor::newStatus(const SmlPcdata_t* cmdID, const char* cmd) {
    SmlStatusPtr_t status = smlAllocStatus();
    if (status == nullptr)
        throw std::bad_alloc();
    status->msgRef = newPcdata(m_header.msgID);
    status->cmdRef = newPcdata(cmdID != nullptr ? pcdataText(cmdID) : std::string("0"));
    status->cmd = newPcdata(cmd);
    return status;
}

// Ownership passes here: the Status is freed at once when the command or the whole message asked
// for no response, otherwise m_pendingStatuses holds it until it is sent.
void CPackageProcessor::queueStatus(SmlStatusPtr_t status, Flag_t commandFlags) {
    if ((commandFlags & SmlNoResp_f) != 0 || m_header.noResp != 0) {
        smlFreeStatus(status);
        return;
    }
    m_pendingStatuses.push_back(status);
}

// Decides a command's code from the header outcome. Once the header is
// kStatusAuthenticationAccepted, the command keeps its own code. Otherwise every command repeats
// the header's code, for example a credential refusal. kStatusNotFound is the one exception and
// becomes kStatusCommandFailed.
int CPackageProcessor::headerRule(int data) const {
    if (m_headerStatus == kStatusAuthenticationAccepted)
        return data;
    return m_headerStatus == kStatusNotFound ? kStatusCommandFailed : m_headerStatus;
}

// A linear search in which the first store with the URI wins. The -1 it returns for an unknown URI
// is what gives kStatusNotFound in the Sync, Alert and Map handlers.
int CPackageProcessor::storeByLocalUri(const std::string& uri) const {
    for (int i = 0; i < m_nItemCount; ++i) {
        if (items[i].localUri == uri)
            return i;
    }
    return -1;
}

// Without a result sink the outcome is dropped, and the change-log handling does not depend on it.
void CPackageProcessor::report(int store, int direction, int changeType, const std::string& id, int result) {
    if (m_pResult != nullptr)
        m_pResult->ReportItem(store, direction, changeType, id, result);
}

// A version mismatch is returned before any state changes or any Status is queued, so the message
// gets no reply from this handler.
Ret_t CPackageProcessor::onStartMessage(SmlSyncHdrPtr_t hdrIn) {
    auto hdr = adopt(hdrIn);
    const char* expected = m_pProfile->m_nVersion == kSyncMLVersion11 ? "1.1" : "1.2";
    if (pcdataText(hdr->version) != expected)
        return kErrVersionMismatch;

    // A message without a SessionID keeps the one from earlier messages.
    if (hdr->sessionID != nullptr)
        m_strSessionID = pcdataText(hdr->sessionID);
    m_header.msgID = pcdataText(hdr->msgID);
    m_header.noResp = (hdr->flags & SmlNoResp_f) != 0 ? 1 : 0;
    m_strRespURI = pcdataText(hdr->respURI);
    if (const SmlMetInfMetInf_t* meta = metInf(hdr->meta)) {
        // Only a positive MaxMsgSize replaces the earlier one. messageBudget then uses the smaller
        // of it and the profile's limit for every change message.
        if (const auto size = pcdataInt(meta->maxmsgsize); size && *size > 0)
            peerMaxMsgSize = *size;
    }
    const std::string source = locUri(hdr->source);
    // An empty source leaves the remote URI and device ID from earlier messages, which
    // handleAlertItem hands to each store through SetDeviceID.
    if (!source.empty()) {
        m_pProfile->m_strRemoteLocURI = source;
        m_strRemoteDeviceId = source;
    }
    if (hdr->source != nullptr)
        m_strRemoteLocName = pcdataText(hdr->source->locName);

    SmlStatusPtr_t status = newStatus(nullptr, "SyncHdr");
    setRefs(status, locUri(hdr->target), source);
    int code = kStatusAuthenticationAccepted;
    bool digestAccepted = false;
    // Credentials are checked only until one is accepted. Later messages skip the check and get
    // kStatusAuthenticationAccepted, and a message with no Cred is checked with an empty element.
    if (m_auth.firstMessage != 0) {
        AuthElement cred;
        if (hdr->cred != nullptr)
            cred = authElement(hdr->cred->meta, hdr->cred->data, false);
        code = checkPhoneCredential(cred, *m_pProfile);
        // Only an accepted MD5 digest rotates the nonce; an accepted basic credential gets no
        // challenge.
        digestAccepted = code == kStatusAuthenticationAccepted && cred.type == kAuthTypeMD5;
    }
    if (code == kStatusAuthenticationAccepted) {
        m_auth.firstMessage = 0;
        sessionState = SessionState::kAwaitingPhoneSync;
        if (digestAccepted) {
            // A digest is bound to its nonce: the accepted one is used up, and the 212 names
            // the nonce of the phone's next login, so a captured digest opens nothing more.
            m_pProfile->m_strNonce = m_pProfile->m_strNextNonce.empty() ? freshNonce() : m_pProfile->m_strNextNonce;
            // Clearing the stored next nonce means the following rotation takes a fresh one unless
            // another next nonce is stored before then.
            m_pProfile->m_strNextNonce.clear();
            setChallenge(status, *m_pProfile);
        }
    } else {
        // Challenge the phone with the credential type the profile asks for.
        setChallenge(status, *m_pProfile);
    }
    // Later commands of the same message are coded through headerRule against this value, and
    // onStartSync, onGet and onMap act only when it is kStatusAuthenticationAccepted.
    m_headerStatus = code;
    setData(status, code);
    queueStatus(status, 0);
    return SML_ERR_OK;
}

Ret_t CPackageProcessor::onEndMessage(Boolean_t final) {
    // The message's Final flag is stored as a plain 0 or 1.
    receivedFinal = final != 0 ? 1 : 0;
    return SML_ERR_OK;
}

Ret_t CPackageProcessor::onStartSync(SmlSyncPtr_t syncIn) {
    auto sync = adopt(syncIn);
    const std::string target = locUri(sync->target);
    // An unknown target keeps the store of the previous Sync as m_currentIncomingStore, while its
    // Status reports kStatusNotFound.
    const int store = storeByLocalUri(target);
    if (store >= 0)
        m_currentIncomingStore = store;
    SmlStatusPtr_t status = newStatus(sync->cmdID, "Sync");
    setRefs(status, target, locUri(sync->source));
    // An unknown store gets kStatusNotFound whatever the header outcome. A known store gets
    // kStatusOk and moves the session on only when the header was accepted, and otherwise gets the
    // header's code.
    int code = kStatusNotFound;
    if (store >= 0) {
        if (m_headerStatus == kStatusAuthenticationAccepted) {
            code = kStatusOk;
            sessionState = SessionState::kAwaitingPhoneFinal;
        } else {
            code = headerRule(kStatusOk);
        }
    }
    setData(status, code);
    queueStatus(status, sync->flags);
    return SML_ERR_OK;
}

Ret_t CPackageProcessor::onAlert(SmlAlertPtr_t alertIn) {
    auto alert = adopt(alertIn);
    SmlStatusPtr_t status = newStatus(alert->cmdID, "Alert");
    // The Status gets a Data at once; the code below then replaces it through setData.
    setData(status, kStatusOk);
    // An Alert without readable Data counts as code 0.
    const int code = pcdataInt(alert->data).value_or(0);
    int data = kStatusOk;
    if (m_headerStatus != kStatusAuthenticationAccepted) {
        // A phone that is not accepted changes nothing: its Alert only gets the header status.
    } else if (code == kAlertSuspend) {
        suspend();
    } else if (code == kAlertResume) {
        resume();
    } else if (isClientSyncAlert(code) && alert->itemList != nullptr && alert->itemList->item != nullptr) {
        // Only an accepted phone's client sync Alert with an item reaches the store logic; its
        // result still passes through headerRule, which leaves it unchanged once accepted.
        data = handleAlertItem(alert->itemList->item, code, status);
    }
    setData(status, headerRule(data));
    queueStatus(status, alert->flags);
    return SML_ERR_OK;
}

// Repeated Suspend alerts are harmless. Only the three phases listed are held, and phase itself is
// left untouched so the held phase can be seen later.
void CPackageProcessor::suspend() {
    if (m_suspended)
        return;  // held already: the phase it left stays
    switch (phase) {
        case SessionPhase::kAwaitingLogin:
        case SessionPhase::kAwaitingPhoneChanges:
        case SessionPhase::kAwaitingChangeStatuses:
            m_suspended = true;
            break;
        case SessionPhase::kAwaitingOpen:
        case SessionPhase::kAwaitingReplyAfterResume:
            break;  // nothing to hold: the session is not open, or its resumption is still to be answered
    }
}

// Runs even when nothing was held, so a Resume always moves the phase to
// kAwaitingReplyAfterResume.
void CPackageProcessor::resume() {
    // Whatever phase was held, the session goes on from a reply without the stores' Alerts,
    // which went out before the suspension.
    m_suspended = false;
    phase = SessionPhase::kAwaitingReplyAfterResume;
}

// Returns the code for the Alert's Status and fills in its references. An unknown target returns
// kStatusNotFound before syncType or any store is touched.
int CPackageProcessor::handleAlertItem(SmlItemPtr_t item, int code, SmlStatusPtr_t status) {
    const std::string target = locUri(item->target);
    setRefs(status, target, locUri(item->source));
    const int store = storeByLocalUri(target);
    if (store < 0)
        return kStatusNotFound;

    SyncItemStatus_& record = items[store];
    const SmlMetInfMetInf_t* meta = metInf(item->meta);
    std::string lastAnchor;
    std::string nextAnchor;
    if (meta != nullptr) {
        // value_or keeps the earlier figures when the phone leaves MaxObjSize or Mem out.
        record.remoteMaxObjSize = pcdataInt(meta->maxobjsize).value_or(record.remoteMaxObjSize);
        if (meta->mem != nullptr) {
            record.remoteFreeMem = pcdataInt(meta->mem->free).value_or(record.remoteFreeMem);
            record.remoteFreeId = pcdataInt(meta->mem->freeid).value_or(record.remoteFreeId);
        }
        if (meta->anchor != nullptr) {
            lastAnchor = pcdataText(meta->anchor->last);
            nextAnchor = pcdataText(meta->anchor->next);
        }
    }

    int data = kStatusOk;
    // The dereference relies on the caller having passed only codes that isClientSyncAlert
    // accepts. syncType is a single value for all stores, so the last Alert's type decides what
    // writeStoreSync sends for every store.
    syncType = *syncTypeFromAlertCode(code);
    ISyncStorage* storage = m_pStorages[store];
    storage->SetDeviceID(m_strRemoteDeviceId);
    if (syncType == SYNC_TWO_WAY || syncType == SYNC_ONE_WAY_FROM_CLIENT || syncType == SYNC_ONE_WAY_FROM_SERVER) {
        std::string serverAnchor;
        std::string clientAnchor;
        storage->LoadAnchor(&serverAnchor, &clientAnchor);
        // Example: the store last saved client anchor "A" but the phone sends Last "B", so the
        // type becomes SYNC_SLOW and the Status becomes kStatusRefreshRequired. An empty saved
        // anchor matches only an empty Last.
        if (clientAnchor != lastAnchor) {
            // The phone's last session is not ours: fall back to a slow sync.
            syncType = SYNC_SLOW;
            storage->Set508Status();
            data = kStatusRefreshRequired;
            // This Status is not queued yet, so only earlier Alert statuses still at kStatusOk are
            // recoded, whichever store they answered.
            for (SmlStatusPtr_t pending : m_pendingStatuses) {
                if (pcdataText(pending->cmd) == "Alert" && pcdataInt(pending->data) == kStatusOk)
                    setData(pending, kStatusRefreshRequired);
            }
        }
    }
    // The phone's Next anchor is kept even after a fall-back, for the store to save when the
    // session ends.
    record.clientNextAnchor = nextAnchor;

    // The Status echoes the phone's meta, with its anchors, as the item's data; kAlertNextMessage
    // gets no item.
    if (m_headerStatus == kStatusAuthenticationAccepted && code != kAlertNextMessage && item->meta != nullptr) {
        // The phone gets its anchors back.
        SmlItemPtr_t answer = smlAllocItem();
        if (answer == nullptr)
            throw std::bad_alloc();
        appendItem(&status->itemList, answer);
        answer->data = smlPcdataDup(item->meta);
    }
    if (item->target != nullptr && item->target->filter != nullptr) {
        // Any non-zero filter result replaces the code, even kStatusRefreshRequired.
        if (const int result = storage->ApplyFilter(item->target->filter); result != 0)
            data = result;
    }
    return data;
}

Ret_t CPackageProcessor::onGet(SmlGetPtr_t getIn) {
    auto get = adopt(getIn);
    SmlStatusPtr_t status = newStatus(get->cmdID, "Get");
    const SmlItem_t* item = get->itemList != nullptr ? get->itemList->item : nullptr;
    const std::string target = item != nullptr ? locUri(item->target) : std::string();
    setRefs(status, target, {});
    if (m_headerStatus == kStatusAuthenticationAccepted) {
        setData(status, kStatusOk);
        // Only one Results is kept: a second Get in the same message replaces the first answer.
        smlFreeResults(m_pendingResults);
        m_pendingResults = smlAllocResults();
        if (m_pendingResults == nullptr)
            throw std::bad_alloc();
        m_pendingResults->msgRef = newPcdata(m_header.msgID);
        m_pendingResults->cmdRef = newPcdata(pcdataText(get->cmdID));
        m_pendingResults->meta = newMeta(m_pProfile->m_bWBXML != 0 ? kDevInfTypeWbxml : kDevInfTypeXml);
        SmlItemPtr_t result = smlAllocItem();
        if (result == nullptr)
            throw std::bad_alloc();
        appendItem(&m_pendingResults->itemList, result);
        result->source = newSource(target);
        const ServedDevInf* served = m_pProfile->m_pServedDevInf.get();
        // A profile with served device information answers with it, and large objects are
        // announced only when both it and the profile allow them; otherwise the PC's own device
        // information is built.
        SmlDevInfDevInfPtr_t devinf =
            served != nullptr ? buildServedDevInf(*served, served->largeObjects && m_pProfile->m_bLargeObject != 0)
                              : buildPcDevInf();
        if (devinf == nullptr)
            throw std::bad_alloc();
        result->data = smlDevInf2Pcdata(devinf);
        if (result->data == nullptr)
            throw std::bad_alloc();
    } else {
        setData(status, headerRule(kStatusOk));
    }
    queueStatus(status, get->flags);
    return SML_ERR_OK;
}

Ret_t CPackageProcessor::onPut(SmlPutPtr_t putIn) {
    auto put = adopt(putIn);
    SmlStatusPtr_t status = newStatus(put->cmdID, "Put");
    const SmlItem_t* item = put->itemList != nullptr ? put->itemList->item : nullptr;
    setRefs(status, {}, item != nullptr ? locUri(item->source) : std::string());
    // The Status is the only effect of a Put.
    setData(status, headerRule(kStatusOk));  // the phone's device information is not interpreted
    queueStatus(status, put->flags);
    return SML_ERR_OK;
}

Ret_t CPackageProcessor::onResults(SmlResultsPtr_t resultsIn) {
    auto results = adopt(resultsIn);
    const SmlItem_t* item = results->itemList != nullptr ? results->itemList->item : nullptr;
    // Results that are not device information end message processing with an error and get no
    // Status.
    if (item == nullptr || locUri(item->source) != kDevInfUri12)
        return kErrResultsNotDevInf;
    SmlStatusPtr_t status = newStatus(results->cmdID, "Results");
    setData(status, headerRule(kStatusOk));
    queueStatus(status, 0);
    return SML_ERR_OK;
}

Ret_t CPackageProcessor::onMap(SmlMapPtr_t mapIn) {
    auto map = adopt(mapIn);
    SmlStatusPtr_t status = newStatus(map->cmdID, "Map");
    const std::string target = locUri(map->target);
    setRefs(status, target, locUri(map->source));
    // Unless the header was accepted this is the header's code and no map is stored.
    int code = headerRule(kStatusOk);
    if (m_headerStatus == kStatusAuthenticationAccepted) {
        const int store = storeByLocalUri(target);
        if (store < 0) {
            code = kStatusNotFound;
        } else {
            // One failing SetMap marks the whole Map kStatusCommandFailed, but the remaining pairs
            // are still stored.
            for (SmlMapItemListPtr_t it = map->mapItemList; it != nullptr; it = it->next) {
                if (it->mapItem == nullptr)
                    continue;
                const std::string luid = locUri(it->mapItem->source);
                std::string guid = locUri(it->mapItem->target);
                // The phone names the item by the GUID it was sent, which may have been cut.
                if (const auto found = m_guidsSent[store].find(guid); found != m_guidsSent[store].end()) {
                    guid = found->second;
                }
                if (m_pStorages[store]->SetMap(luid, guid) == 0)
                    code = kStatusCommandFailed;
            }
        }
    }
    setData(status, code);
    queueStatus(status, 0);
    return SML_ERR_OK;
}

Ret_t CPackageProcessor::onStatus(SmlStatusPtr_t statusIn) {
    auto status = adopt(statusIn);
    const int code = pcdataInt(status->data).value_or(0);
    // cmdRef "0" is the SyncHdr Status, and a missing cmdRef reads as -1.
    const int cmdRef = pcdataInt(status->cmdRef).value_or(-1);
    const bool forHeader = cmdRef == 0;
    switch (code) {
        // A Status without Data goes through the same path as kStatusOk. For a sent command,
        // handleSentCommandResult turns 0 into kStatusOk only for Replace and Move.
        case 0:  // a Status without Data
        case kStatusOk:
            if (forHeader) {
                AuthElement chal;
                if (status->chal != nullptr)
                    chal = authElement(status->chal->meta, nullptr, true);
                if (const int err = handleHeaderStatus(code, chal, *m_pProfile, m_auth, sessionState); err != 0)
                    return err;
            }
            handleSentCommandResult(cmdRef, code);
            break;
        case kStatusItemAdded:
        case kStatusItemNotDeleted:
        case kStatusAlreadyExists:
        case kStatusDeviceFull:
        case kStatusDataStoreFailure:
            handleSentCommandResult(cmdRef, code);
            break;
        // Authentication codes concern only the header; for other commands they change nothing.
        case kStatusAuthenticationAccepted:
        case kStatusInvalidCredentials:
        case kStatusMissingCredentials:
            if (forHeader) {
                AuthElement chal;
                if (status->chal != nullptr)
                    chal = authElement(status->chal->meta, nullptr, true);
                if (const int err = handleHeaderStatus(code, chal, *m_pProfile, m_auth, sessionState); err != 0)
                    return err;
            }
            break;
        case kStatusBadRequest:
        case kStatusNotFound:
        case kStatusCommandFailed:
            // A failed store Alert, found in m_alertMap, marks that store done so writeStoreSync
            // skips it. A failed change command fails its item and marks the whole session failed.
            if (const auto alert = m_alertMap.find(cmdRef); alert != m_alertMap.end()) {
                items[alert->second].doneFlag = 1;
            } else {
                handleSentCommandResult(cmdRef, code == kStatusCommandFailed ? kStatusCommandFailed : kStatusNotFound);
                sessionState = SessionState::kFailed;
            }
            break;
        default:
            break;  // other codes (213 for a chunk among them) need no action
    }
    return SML_ERR_OK;
}

// Codes for commands not in m_sentCommands, such as Sync or Alert, are ignored. The entry is
// copied, so the storage calls below do not depend on the map.
void CPackageProcessor::handleSentCommandResult(int cmdRef, int code) {
    const auto found = m_sentCommands.find(cmdRef);
    if (found == m_sentCommands.end())
        return;
    const SentSyncCommand_ sent = found->second;
    ISyncStorage* storage = m_pStorages[sent.storeIndex];
    if (code == 0 && (sent.changeType == SYNC_CHANGELOG_REPLACE || sent.changeType == SYNC_CHANGELOG_MOVE))
        code = kStatusOk;
    // Success clears the change-log entry, except that a Delete is marked as Delete, and applies
    // the change to the database status; a Replace also clears its sub-replace status.
    if (code >= kStatusFirstSuccess && code < kStatusFirstOriginatorError) {
        report(sent.storeIndex, 0, sent.changeType, sent.guid, kSyncResultSuccess);
        if (sent.changeType == SYNC_CHANGELOG_REPLACE)
            storage->UpdateSubReplChangeLogStatus(sent.guid, SYNC_CHANGELOG_NONE);
        storage->UpdateChangelogStatus(
            sent.guid, sent.changeType == SYNC_CHANGELOG_DELETE ? SYNC_CHANGELOG_DELETE : SYNC_CHANGELOG_NONE);
        storage->UpdateDBStatus(sent.parentGuid, sent.mimeType, sent.guid, sent.value, sent.changeType,
                                sent.oldParentGuid, sent.guid);
        return;
    }
    // A refused Add drops any map already stored for the item.
    if (sent.changeType == SYNC_CHANGELOG_ADD)
        storage->DeleteMap(sent.guid);
    if (code == kStatusDeviceFull) {
        // A full phone stops this store, but the change stays in place and is not skipped.
        items[sent.storeIndex].doneFlag = 1;  // the phone is full: nothing more goes to this store
        report(sent.storeIndex, 0, sent.changeType, sent.guid, kSyncResultDeviceFull);
        return;
    }
    // For a refused chunked item, skipping it lets writeChangeCommands fetch the next change
    // instead of sending further chunks of this one.
    if (m_current.present && m_currentStore == sent.storeIndex && m_current.change.guid == sent.guid) {
        // The rejected item is the one whose chunks are travelling: give it up.
        ++items[sent.storeIndex].changesSent;
        m_current = OutgoingChange{};
    }
    report(sent.storeIndex, 0, sent.changeType, sent.guid, kSyncResultFailure);
}
