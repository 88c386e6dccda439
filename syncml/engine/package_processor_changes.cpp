// CPackageProcessor: the PC's changes of a store as Add/Replace/Delete/Move commands within the
// message budget, large objects split into chunks.
#include <climits>
#include <new>

#include "syncml/engine/package_processor.h"

using namespace keelson;

namespace {

// Bytes kept free in every change message for the SyncHdr, statuses and the closing tags.
constexpr long kMessageReserve = 2500;

// Moves a chunk end in (start, end] back so the chunk does not split a UTF-8 sequence; bytes
// that are not UTF-8 text are cut where asked.
size_t utf8ChunkEnd(const std::vector<uint8_t>& data, size_t start, size_t end) {
    if (end >= data.size())
        return end;
    size_t e = end;
    for (int i = 0; i < 3 && e > start && (data[e] & 0xC0) == 0x80; ++i)
        --e;
    if (e == start || (data[e] & 0xC0) == 0x80)
        return end;
    return e;
}

}  // namespace

// --- the PC's changes ---

long CPackageProcessor::messageBudget() const {
    // The phone's limit, never above our own workspace.
    long limit = m_pProfile->m_nMaxMsgSize;
    if (peerMaxMsgSize > 0 && peerMaxMsgSize < limit)
        limit = peerMaxMsgSize;
    MemSize_t used = 0;
    if (smlGetOutgoingMessageSize(m_instance, &used) != SML_ERR_OK)
        used = limit;
    return limit - static_cast<long>(used) - kMessageReserve;
}

Ret_t CPackageProcessor::writeStoreSync() {
    // Stores the PC sends nothing to are finished without a Sync; one store is served per message.
    while (itemsFinished < m_nItemCount) {
        const int i = itemsFinished;
        if (syncType == SYNC_ONE_WAY_FROM_CLIENT || syncType == SYNC_REFRESH_FROM_CLIENT || items[i].doneFlag != 0) {
            ++itemsFinished;
            continue;
        }
        if (!m_changeCountAsked[i]) {
            items[i].changeCount = m_pStorages[i]->GetChangelogCount();
            m_changeCountAsked[i] = true;
        }
        ElementPtr<SmlSync_t> sync(smlAllocSync());
        if (!sync)
            return SML_ERR_NOT_ENOUGH_SPACE;
        sync->cmdID = newPcdataInt(nextCmdID());
        sync->target = newTarget(items[i].remoteUri);
        sync->source = newSource(items[i].localUri);
        sync->noc = newPcdataInt(items[i].changeCount);
        Ret_t ret = smlStartSync(m_instance, sync.get());
        if (ret != SML_ERR_OK)
            return ret;
        bool complete = false;
        ret = writeChangeCommands(i, complete);
        if (ret != SML_ERR_OK)
            return ret;
        ret = smlEndSync(m_instance);
        if (ret != SML_ERR_OK)
            return ret;
        if (complete)
            ++itemsFinished;
        break;
    }
    return SML_ERR_OK;
}

Ret_t CPackageProcessor::writeChangeCommands(int store, bool& complete) {
    SyncItemStatus_& status = items[store];
    ISyncStorage* storage = m_pStorages[store];
    complete = false;
    bool chunkInFlight = false;
    int looked = 0;
    const int maxLooked = m_pProfile->m_nMaxChangesPerMessage > 0 ? m_pProfile->m_nMaxChangesPerMessage : INT_MAX;
    while (!chunkInFlight && status.changesSent < status.changeCount && looked < maxLooked) {
        const long budget = messageBudget();
        if (budget < 0)
            break;
        if (!m_current.present || m_currentStore != store) {
            m_current = OutgoingChange{};
            const bool fetched = storage->GetChangelog(status.changesSent, &m_current.change) != 0;
            const SYNC_CHANGELOG_TYPE_ type = m_current.change.changeType;
            if (!fetched ||
                ((type == SYNC_CHANGELOG_ADD || type == SYNC_CHANGELOG_REPLACE) && m_current.change.data.empty())) {
                // A pending change that cannot be read, or an Add/Replace without data, fails
                // alone: it stays pending for a later session and the changes after it go on.
                report(store, 0, type, m_current.change.guid, kSyncResultFailure);
                ++status.changesSent;
                m_current = OutgoingChange{};
                ++looked;
                continue;
            }
            m_current.present = true;
            m_currentStore = store;
        }
        const SYNC_CHANGELOG_TYPE_ type = m_current.change.changeType;
        const bool carriesData = type == SYNC_CHANGELOG_ADD || type == SYNC_CHANGELOG_REPLACE;
        const bool firstInMessage = looked == 0;
        if (carriesData && m_current.bytesSent == 0 && static_cast<long>(m_current.change.data.size()) > budget) {
            if (!(m_pProfile->m_bLargeObject != 0 && firstInMessage)) {
                if (firstInMessage) {
                    // Without large objects this change can never fit a message: it is refused here
                    // rather than holding up every later change forever.
                    report(store, 0, type, m_current.change.guid, kSyncResultFailure);
                    ++status.changesSent;
                    m_current = OutgoingChange{};
                    ++looked;
                    continue;
                }
                m_current = OutgoingChange{};  // fetched again in the next message
                break;
            }
        }
        ++looked;
        bool wroteChunk = false;
        const Ret_t ret = writeChange(store, budget, wroteChunk);
        if (ret != SML_ERR_OK)
            return ret;
        chunkInFlight = wroteChunk;
    }
    if (status.changesSent >= status.changeCount)
        complete = true;
    return SML_ERR_OK;
}

Ret_t CPackageProcessor::writeChange(int store, long budget, bool& wroteChunk) {
    ISyncStorage* storage = m_pStorages[store];
    SyncItemStatus_& status = items[store];
    ChangeLogItem12_& change = m_current.change;
    const bool hierarchical = status.hierarchical != 0 && m_pProfile->m_nVersion != kSyncMLVersion11;
    wroteChunk = false;

    ElementPtr<SmlGenericCmd_t> cmd;
    switch (change.changeType) {
        case SYNC_CHANGELOG_ADD:
            cmd.reset(smlAllocAdd());
            break;
        case SYNC_CHANGELOG_REPLACE:
            cmd.reset(smlAllocReplace());
            break;
        case SYNC_CHANGELOG_DELETE:
            cmd.reset(smlAllocDelete());
            break;
        case SYNC_CHANGELOG_MOVE:
            cmd.reset(smlAllocMove());
            break;
        default:
            // Nothing the phone could be sent: skipped.
            ++status.changesSent;
            m_current = OutgoingChange{};
            return SML_ERR_OK;
    }
    if (!cmd)
        return SML_ERR_NOT_ENOUGH_SPACE;
    const int cmdID = nextCmdID();
    cmd->cmdID = newPcdataInt(cmdID);
    SmlItemPtr_t item = smlAllocItem();
    if (item == nullptr)
        return SML_ERR_NOT_ENOUGH_SPACE;
    appendItem(&cmd->itemList, item);

    auto sourceParent = [&](const std::string& guid) {
        item->sourceParent = smlAllocSourceParent();
        if (item->sourceParent != nullptr)
            item->sourceParent->locURI = newPcdata(cutSyncId(guid));
    };
    auto targetParent = [&](const std::string& luid) {
        if (luid.empty())
            return;  // the phone does not know the folder yet: no TargetParent
        item->targetParent = smlAllocTargetParent();
        if (item->targetParent != nullptr)
            item->targetParent->locURI = newPcdata(cutSyncId(luid));
    };
    const std::string guid = cutSyncId(change.guid);
    switch (change.changeType) {
        case SYNC_CHANGELOG_ADD:
            item->source = newSource(guid);
            if (hierarchical) {
                sourceParent(change.parentGuid);
                targetParent(storage->GetLuidFromGuid(change.parentGuid));
            }
            break;
        case SYNC_CHANGELOG_REPLACE:
        case SYNC_CHANGELOG_MOVE:
            item->source = newSource(guid);
            item->target = newTarget(cutSyncId(change.luid));
            if (hierarchical) {
                sourceParent(change.parentGuid);
                targetParent(storage->GetLuidFromGuid(change.parentGuid));
            }
            break;
        case SYNC_CHANGELOG_DELETE:
            item->target = newTarget(cutSyncId(change.luid));
            if (hierarchical)
                targetParent(storage->GetLuidFromGuid(change.parentGuid));
            break;
        default:
            break;
    }
    m_guidsSent[store][guid] = change.guid;

    SmlMetInfMetInfPtr_t meta = smlAllocMetInfMetInf();
    if (meta == nullptr)
        return SML_ERR_NOT_ENOUGH_SPACE;
    item->meta = smlMetInf2Pcdata(meta);
    if (item->meta == nullptr)
        return SML_ERR_NOT_ENOUGH_SPACE;
    if (!change.mimeType.empty())
        meta->type = newPcdata(change.mimeType);

    bool changeComplete = true;
    if (change.changeType == SYNC_CHANGELOG_ADD || change.changeType == SYNC_CHANGELOG_REPLACE) {
        const size_t rest = change.data.size() - m_current.bytesSent;
        size_t length = rest;
        if (static_cast<long>(rest) > budget) {
            length = budget > 0 ? static_cast<size_t>(budget) : 0;
            length = utf8ChunkEnd(change.data, m_current.bytesSent, m_current.bytesSent + length) - m_current.bytesSent;
            if (length == 0)
                length = 1;  // always progress, even on a tiny budget
            item->flags |= SmlMoreData_f;
            if (m_current.bytesSent == 0)
                meta->size = newPcdataInt(static_cast<long>(change.data.size()));
            changeComplete = false;
            wroteChunk = true;
        }
        item->data = newCdata(change.data.data() + m_current.bytesSent, length);
        m_current.bytesSent += length;
    }

    Ret_t ret = SML_ERR_OK;
    switch (change.changeType) {
        case SYNC_CHANGELOG_ADD:
            ret = smlAddCmd(m_instance, cmd.get());
            break;
        case SYNC_CHANGELOG_REPLACE:
            ret = smlReplaceCmd(m_instance, cmd.get());
            break;
        case SYNC_CHANGELOG_DELETE:
            ret = smlDeleteCmd(m_instance, cmd.get());
            break;
        default:
            ret = smlMoveCmd(m_instance, cmd.get());
            break;
    }
    if (ret == SML_ERR_ENCODE && m_current.bytesSent > 0) {
        // The message's encoding cannot carry this item's data (XML holds no control bytes and
        // only UTF-8 text): the item fails alone, stays pending, and the message goes on.
        if (m_current.bytesSent == static_cast<size_t>(item->data->length))
            m_guidsSent[store].erase(guid);
        report(store, 0, change.changeType, change.guid, kSyncResultFailure);
        ++status.changesSent;
        m_current = OutgoingChange{};
        wroteChunk = false;
        return SML_ERR_OK;
    }
    if (ret != SML_ERR_OK)
        return ret;

    SentSyncCommand_ sent;
    sent.storeIndex = store;
    sent.changeType = change.changeType;
    sent.guid = change.guid;
    sent.value = change.value;
    sent.parentGuid = change.parentGuid;
    sent.mimeType = change.mimeType;
    sent.oldParentGuid = change.oldParentGuid;
    m_sentCommands[cmdID] = std::move(sent);

    if (changeComplete) {
        ++status.changesSent;
        m_current = OutgoingChange{};
    }
    return SML_ERR_OK;
}
