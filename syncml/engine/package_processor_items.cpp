// CPackageProcessor: the phone's Add, Replace, Delete and Move items, its large objects and the
// conflicts with pending PC changes.
#include <new>

#include "syncml/engine/conflict_rules.h"
#include "syncml/engine/package_processor.h"

using namespace keelson;

namespace {

// Both the plain success code and the item-added code count as success, so a storage's AddItem
// result is reported as success either way.
bool isOk(int status) {
    return status == kStatusOk || status == kStatusItemAdded;
}

// The declared size of a chunked object: the item's Meta Size, else the command's.
std::optional<int> declaredSize(const SmlGenericCmd_t& cmd, const SmlItem_t& item) {
    // The item's Meta is tried before the command's, so an item-level Size overrides one on the
    // command. A Meta without Size falls through to the next one. An unparsable Size returns
    // nullopt at once, without trying the command's Meta.
    for (const SmlPcdata_t* meta : {item.meta, cmd.meta}) {
        if (const SmlMetInfMetInf_t* m = metInf(meta); m != nullptr && m->size != nullptr)
            return pcdataInt(m->size);
    }
    return std::nullopt;
}

// Uses the same order as declaredSize: the item's Meta Type first, then the command's. Returns an
// empty string when neither names a type.
std::string mimeTypeOf(const SmlGenericCmd_t& cmd, const SmlItem_t& item) {
    for (const SmlPcdata_t* meta : {item.meta, cmd.meta}) {
        if (const SmlMetInfMetInf_t* m = metInf(meta); m != nullptr && m->type != nullptr)
            return pcdataText(m->type);
    }
    return {};
}

}  // namespace

// Adopts the command so it is freed on every path. Each item gets its own Status, which carries
// the item's Target and Source as TargetRef and SourceRef, plus the code handleItem returns. Items
// whose pointer is null get no Status at all.
Ret_t CPackageProcessor::onItemCommand(SmlProtoElement_t type, SmlGenericCmdPtr_t cmdIn) {
    auto cmd = adopt(cmdIn);
    for (SmlItemListPtr_t it = cmd->itemList; it != nullptr; it = it->next) {
        if (it->item == nullptr)
            continue;
        const SmlItem_t& item = *it->item;
        SmlStatusPtr_t status = newStatus(cmd->cmdID, smllib::commandName(type));
        // owned frees the Status if an allocation below throws. release() hands it to queueStatus
        // only once it is complete.
        StatusPtr owned(status);
        if (item.target != nullptr) {
            status->targetRefList = smlAllocTargetRefList();
            if (status->targetRefList == nullptr)
                throw std::bad_alloc();
            status->targetRefList->targetRef = newPcdata(locUri(item.target));
        }
        if (item.source != nullptr) {
            status->sourceRefList = smlAllocSourceRefList();
            if (status->sourceRefList == nullptr)
                throw std::bad_alloc();
            status->sourceRefList->sourceRef = newPcdata(locUri(item.source));
        }
        const int code = handleItem(type, *cmd, item);
        status->data = newPcdataInt(code);
        // Only one next-message Alert is pending at a time, so a second chunk accepted in the same
        // message reuses the one already allocated.
        if (code == kStatusChunkAccepted && m_pendingAlert222 == nullptr) {
            // Ask the phone for the next chunk.
            m_pendingAlert222 = smlAllocAlert();
            if (m_pendingAlert222 == nullptr)
                throw std::bad_alloc();
            m_pendingAlert222->data = newPcdataInt(kAlertNextMessage);
        }
        queueStatus(owned.release(), cmd->flags);
    }
    return SML_ERR_OK;
}

// Returns the status code for one item. Until the header is accepted, every item gets the header
// rule's answer, and until a Sync has selected a store it gets not-found. Delete and Move go
// straight to their handlers, while Add and Replace first pass through the large-object assembly
// in m_incoming.
int CPackageProcessor::handleItem(SmlProtoElement_t type, const SmlGenericCmd_t& cmd, const SmlItem_t& item) {
    if (m_headerStatus != kStatusAuthenticationAccepted)
        return headerRule(kStatusOk);
    const int store = m_currentIncomingStore;
    if (store < 0)
        return kStatusNotFound;  // no Sync has named one of our stores
    ISyncStorage* storage = m_pStorages[store];

    // A Delete may name the item only by its Target, so its LUID falls back to that when Source is
    // empty.
    std::string luid = locUri(item.source);
    if (type == SML_PE_DELETE && luid.empty())
        luid = locUri(item.target);
    // Without SourceParent the item goes to the root. With one, the parent's GUID is looked up; it
    // may come back empty, which handleAdd refuses.
    std::string parent = "/";
    if (item.sourceParent != nullptr)
        parent = storage->GetGuidFromLuid(pcdataText(item.sourceParent->locURI));
    const std::string mime = mimeTypeOf(cmd, item);

    if (type == SML_PE_DELETE)
        return handleDelete(store, luid);
    if (type == SML_PE_MOVE)
        return handleMove(store, luid, parent, mime);

    // Add and Replace carry data, possibly in chunks.
    const uint8_t* data = nullptr;
    size_t size = 0;
    // Extension-typed or zero-length data leaves data null. That yields incomplete-command later
    // unless a chunked object supplies the bytes.
    if (item.data != nullptr && item.data->contentType != SML_PCDATA_EXTENSION && item.data->length > 0) {
        data = static_cast<const uint8_t*>(item.data->content);
        size = static_cast<size_t>(item.data->length);
    }
    std::vector<uint8_t> whole;
    const bool moreData = (item.flags & SmlMoreData_f) != 0;
    // A chunk for a different LUID starts over: the unfinished object's buffer is dropped.
    if (m_incoming.present && m_incoming.luid != luid)
        m_incoming = IncomingObject{};  // abandoned by the phone
    if (moreData) {
        // The declared size is checked only on the first chunk; later chunks are measured against
        // the stored declaredSize.
        if (!m_incoming.present) {
            const std::optional<int> declared = declaredSize(cmd, item);
            if (!declared || *declared <= 0)
                return kStatusSizeMismatch;
            if (*declared > m_pProfile->m_nMaxIncomingObjectSize)
                return kStatusRequestedSizeTooBig;  // refused before allocating
            m_incoming.present = true;
            m_incoming.luid = luid;
            m_incoming.declaredSize = static_cast<size_t>(*declared);
            // The extra byte is room for the terminating zero appended once the object is
            // complete.
            m_incoming.buffer.reserve(m_incoming.declaredSize + 1);
        }
        // A chunk flagged MoreData must leave the object still short of its size. With 100
        // declared and 60 buffered, a 30-byte chunk gives 90 < 100 and is accepted. A 40-byte
        // chunk reaches 100, which is not less, so the object is dropped with a size mismatch.
        if (m_incoming.buffer.size() + size < m_incoming.declaredSize) {
            m_incoming.buffer.insert(m_incoming.buffer.end(), data, data + size);
            return kStatusChunkAccepted;
        }
        m_incoming = IncomingObject{};
        return kStatusSizeMismatch;
    }
    if (m_incoming.present) {
        // The last chunk, without MoreData, must complete the object exactly. With 90 buffered and
        // 100 declared, a 10-byte chunk goes on; a 9- or 11-byte chunk drops the object.
        if (m_incoming.buffer.size() + size != m_incoming.declaredSize) {
            m_incoming = IncomingObject{};
            return kStatusSizeMismatch;
        }
        whole = std::move(m_incoming.buffer);
        whole.insert(whole.end(), data, data + size);
        m_incoming = IncomingObject{};
        // size is taken before the zero is pushed, so the storages get the object's real length
        // while the buffer stays zero-terminated.
        size = whole.size();
        whole.push_back(0);  // the storages may read the object as text
        data = whole.data();
    }
    if (data == nullptr)
        return kStatusIncompleteCommand;  // an item without data cannot be stored
    if (type == SML_PE_ADD)
        return handleAdd(store, luid, parent, mime, data, size);
    return handleReplace(store, luid, parent, mime, data, size);
}

// Stores a new item from the phone and maps the phone's LUID to the GUID the storage returns. An
// empty parent means the phone named a folder that has no GUID here.
int CPackageProcessor::handleAdd(int store, const std::string& luid, const std::string& parent, const std::string& mime,
                                 const uint8_t* data, size_t size) {
    ISyncStorage* storage = m_pStorages[store];
    if (parent.empty()) {
        report(store, 1, SYNC_CHANGELOG_ADD, luid, kSyncResultFailure);
        return kStatusBadRequest;  // the folder the phone named is not known here
    }
    // During a slow sync, an item the storage reports as a duplicate is not added again. The
    // existing GUID is mapped to the LUID, its changelog status is set to none, and item-added is
    // returned.
    if (syncType == SYNC_SLOW) {
        std::string guid;
        std::string value;
        if (storage->IsDuplicatedItem(mime, parent, data, size, &guid, &value) != 0) {
            storage->UpdateChangelogStatus(guid, SYNC_CHANGELOG_NONE);
            storage->UpdateDBStatus(parent, mime, guid, value, SYNC_CHANGELOG_ADD, "", guid);
            storage->SetMap(luid, guid);
            report(store, 1, SYNC_CHANGELOG_ADD, luid, kSyncResultSuccess);
            return kStatusItemAdded;
        }
    }
    std::string newGuid;
    const int status = storage->AddItem(mime, parent, data, size, &newGuid);
    // The mapping is written only on success, so a failed add leaves the LUID unmapped.
    if (isOk(status))
        storage->SetMap(luid, newGuid);
    report(store, 1, SYNC_CHANGELOG_ADD, luid, isOk(status) ? kSyncResultSuccess : kSyncResultFailure);
    return status;
}

// A Replace for an unmapped LUID is treated as an Add. Otherwise conflicts with pending PC changes
// are settled first, and the item is replaced only when resolveConflicts allows it.
int CPackageProcessor::handleReplace(int store, const std::string& luid, const std::string& parent,
                                     const std::string& mime, const uint8_t* data, size_t size) {
    ISyncStorage* storage = m_pStorages[store];
    const std::string guid = storage->GetGuidFromLuid(luid);
    if (guid.empty())
        return handleAdd(store, luid, parent, mime, data, size);
    int status = 0;
    if (!resolveConflicts(store, SYNC_CHANGELOG_REPLACE, luid, guid, parent, mime, data, size, status))
        return status;
    status = storage->ReplaceItem(parent, mime, guid, data, size);
    report(store, 1, SYNC_CHANGELOG_REPLACE, luid, isOk(status) ? kSyncResultSuccess : kSyncResultFailure);
    return status;
}

// Deleting an unmapped LUID returns not-found. Unlike Add and Replace, success is reported only
// for the plain success code.
int CPackageProcessor::handleDelete(int store, const std::string& luid) {
    ISyncStorage* storage = m_pStorages[store];
    const std::string guid = storage->GetGuidFromLuid(luid);
    if (guid.empty())
        return kStatusNotFound;
    int status = 0;
    if (!resolveConflicts(store, SYNC_CHANGELOG_DELETE, luid, guid, "", "", nullptr, 0, status))
        return status;
    status = storage->DeleteItem(guid);
    report(store, 1, SYNC_CHANGELOG_DELETE, luid, status == kStatusOk ? kSyncResultSuccess : kSyncResultFailure);
    return status;
}

// Move carries no data: only the new parent and the type reach the storage.
int CPackageProcessor::handleMove(int store, const std::string& luid, const std::string& parent,
                                  const std::string& mime) {
    ISyncStorage* storage = m_pStorages[store];
    const std::string guid = storage->GetGuidFromLuid(luid);
    if (guid.empty())
        return kStatusNotFound;
    int status = 0;
    if (!resolveConflicts(store, SYNC_CHANGELOG_MOVE, luid, guid, parent, mime, nullptr, 0, status))
        return status;
    status = storage->MoveItem(parent, mime, guid);
    report(store, 1, SYNC_CHANGELOG_MOVE, luid, status == kStatusOk ? kSyncResultSuccess : kSyncResultFailure);
    return status;
}

// Settles a phone change against the PC's pending change for the same GUID under conflictPolicy.
// Returns true when the caller should apply the phone's change, or false with status set to the
// outcome's code. Two checks run in order: a move-with-replace conflict, then an ordinary pending
// change.
bool CPackageProcessor::resolveConflicts(int store, int command, const std::string& luid, const std::string& guid,
                                         const std::string& parent, const std::string& mime, const uint8_t* data,
                                         size_t size, int& status) {
    ISyncStorage* storage = m_pStorages[store];
    // Any command other than Replace or Delete is treated as Move.
    const ConflictCommand cc = command == SYNC_CHANGELOG_REPLACE  ? ConflictCommand::kReplace
                               : command == SYNC_CHANGELOG_DELETE ? ConflictCommand::kDelete
                                                                  : ConflictCommand::kMove;
    // The reported conflict result is offset from the conflict base by the policy, so each policy
    // reports a distinct value.
    const int conflictResult = kSyncResultConflictBase + conflictPolicy;

    CChangelogItem* entry = nullptr;
    // This check can stop the change on its own. If it lets the change through, the ordinary check
    // below still runs.
    if (storage->DoesMoveReplConflict(guid, &entry) != 0 && entry != nullptr) {
        report(store, 1, command, luid, conflictResult);
        const ConflictOutcome outcome = decideConflict(cc, ConflictEntry::kMoveWithReplace, conflictPolicy);
        if (outcome.closePcEntry)
            entry->type = SYNC_CHANGELOG_NONE;
        if (!outcome.apply) {
            status = outcome.status;
            return false;
        }
    }

    entry = nullptr;
    // No pending PC change, or no entry returned, means there is no conflict.
    if (storage->DoesConflict(guid, &entry) == 0 || entry == nullptr)
        return true;
    ConflictEntry kind;
    switch (entry->type) {
        case SYNC_CHANGELOG_REPLACE:
            kind = ConflictEntry::kPcReplace;
            break;
        case SYNC_CHANGELOG_DELETE:
            kind = ConflictEntry::kPcDelete;
            break;
        case SYNC_CHANGELOG_MOVE:
            kind = ConflictEntry::kPcMove;
            break;
        default:
            // Only a pending Replace, Delete or Move on the PC side counts; every other entry type
            // lets the phone's change through.
            return true;  // a pending add or nothing pending is no conflict
    }
    report(store, 1, command, luid, conflictResult);
    const ConflictOutcome outcome = decideConflict(cc, kind, conflictPolicy);
    // Copies: the storage calls below may free the entry.
    const std::string pcParent = entry->parentGuid;
    const std::string pcValue = entry->value;
    const int pcIsFolder = entry->isFolder;
    if (outcome.closePcEntry)
        entry->type = SYNC_CHANGELOG_NONE;
    if (outcome.relogPcItemAsAdd) {
        // The phone deleted what the PC changed: the PC's item goes back to the phone as new.
        storage->UpdateDBStatus(pcParent, "", guid, pcValue, SYNC_CHANGELOG_DELETE, "", guid);
        int moved = 0;
        storage->AddChangelog(pcParent, guid, SYNC_CHANGELOG_ADD, pcValue, pcIsFolder, &moved);
    }
    if (outcome.addPhoneVersionAsNew) {
        // The PC deleted what the phone changed: the deletion stands and the phone's version is
        // kept as a new item where the old one was.
        storage->UpdateDBStatus(pcParent, "", guid, pcValue, SYNC_CHANGELOG_DELETE, "", guid);
        storage->UpdateChangelogStatus(guid, SYNC_CHANGELOG_DELETE);
        // The phone's version goes where the phone placed it. When the phone named only the root
        // or nothing, it goes into the folder recorded on the PC's entry.
        const std::string where = parent == "/" || parent.empty() ? pcParent : parent;
        std::string newGuid;
        // This add happens even when apply is false, so the phone's data is kept as a new item
        // while its original command is refused.
        const int added = storage->AddItem(mime, where, data, size, &newGuid);
        if (isOk(added))
            storage->SetMap(luid, newGuid);
        report(store, 1, SYNC_CHANGELOG_ADD, luid, isOk(added) ? kSyncResultSuccess : kSyncResultFailure);
    }
    if (!outcome.apply) {
        status = outcome.status;
        return false;
    }
    return true;
}
