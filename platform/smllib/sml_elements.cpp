#include "platform/smllib/sml_elements.h"

#include <cstdlib>

#include "platform/smllib/sml_alloc.h"

using smllib::allocZeroed;

namespace {

template <typename T>
T* allocElement(SmlProtoElement_t type) {
    T* element = allocZeroed<T>();
    if (element != nullptr)
        element->elementType = type;
    return element;
}

}  // namespace

SmlSyncHdrPtr_t smlAllocSyncHdr() {
    return allocElement<SmlSyncHdr_t>(SML_PE_HEADER);
}
SmlCredPtr_t smlAllocCred() {
    return allocZeroed<SmlCred_t>();
}
SmlChalPtr_t smlAllocChal() {
    return allocZeroed<SmlChal_t>();
}
SmlTargetPtr_t smlAllocTarget() {
    return allocZeroed<SmlTarget_t>();
}
SmlSourcePtr_t smlAllocSource() {
    return allocZeroed<SmlSource_t>();
}
SmlSourceListPtr_t smlAllocSourceList() {
    return allocZeroed<SmlSourceList_t>();
}
SmlSourceParentPtr_t smlAllocSourceParent() {
    return allocZeroed<SmlSourceParent_t>();
}
SmlTargetParentPtr_t smlAllocTargetParent() {
    return allocZeroed<SmlTargetParent_t>();
}
SmlFilterPtr_t smlAllocFilter() {
    return allocZeroed<SmlFilter_t>();
}
SmlFieldPtr_t smlAllocField() {
    return allocZeroed<SmlField_t>();
}
SmlRecordPtr_t smlAllocRecord() {
    return allocZeroed<SmlRecord_t>();
}
SmlItemPtr_t smlAllocItem() {
    return allocZeroed<SmlItem_t>();
}
SmlItemListPtr_t smlAllocItemList() {
    return allocZeroed<SmlItemList_t>();
}
SmlTargetRefListPtr_t smlAllocTargetRefList() {
    return allocZeroed<SmlTargetRefList_t>();
}
SmlSourceRefListPtr_t smlAllocSourceRefList() {
    return allocZeroed<SmlSourceRefList_t>();
}
SmlAlertPtr_t smlAllocAlert() {
    return allocElement<SmlAlert_t>(SML_PE_ALERT);
}
SmlStatusPtr_t smlAllocStatus() {
    return allocElement<SmlStatus_t>(SML_PE_STATUS);
}
SmlResultsPtr_t smlAllocResults() {
    return allocElement<SmlResults_t>(SML_PE_RESULTS);
}
SmlSyncPtr_t smlAllocSync() {
    return allocElement<SmlSync_t>(SML_PE_SYNC_START);
}
SmlAddPtr_t smlAllocAdd() {
    return allocElement<SmlAdd_t>(SML_PE_ADD);
}
SmlCopyPtr_t smlAllocCopy() {
    return allocElement<SmlCopy_t>(SML_PE_COPY);
}
SmlReplacePtr_t smlAllocReplace() {
    return allocElement<SmlReplace_t>(SML_PE_REPLACE);
}
SmlDeletePtr_t smlAllocDelete() {
    return allocElement<SmlDelete_t>(SML_PE_DELETE);
}
SmlMovePtr_t smlAllocMove() {
    return allocElement<SmlMove_t>(SML_PE_MOVE);
}
SmlGetPtr_t smlAllocGet() {
    return allocElement<SmlGet_t>(SML_PE_GET);
}
SmlPutPtr_t smlAllocPut() {
    return allocElement<SmlPut_t>(SML_PE_PUT);
}
SmlMapPtr_t smlAllocMap() {
    return allocElement<SmlMap_t>(SML_PE_MAP);
}
SmlMapItemPtr_t smlAllocMapItem() {
    return allocZeroed<SmlMapItem_t>();
}
SmlMapItemListPtr_t smlAllocMapItemList() {
    return allocZeroed<SmlMapItemList_t>();
}
SmlAtomicPtr_t smlAllocAtomic() {
    return allocElement<SmlAtomic_t>(SML_PE_ATOMIC_START);
}
SmlSequencePtr_t smlAllocSequence() {
    return allocElement<SmlSequence_t>(SML_PE_SEQUENCE_START);
}
SmlExecPtr_t smlAllocExec() {
    return allocElement<SmlExec_t>(SML_PE_EXEC);
}
SmlSearchPtr_t smlAllocSearch() {
    return allocElement<SmlSearch_t>(SML_PE_SEARCH);
}

void smlFreeCredPtr(SmlCredPtr_t cred) {
    if (cred == nullptr)
        return;
    smlFreePcdata(cred->meta);
    smlFreePcdata(cred->data);
    std::free(cred);
}

void smlFreeChalPtr(SmlChalPtr_t chal) {
    if (chal == nullptr)
        return;
    smlFreePcdata(chal->meta);
    std::free(chal);
}

void smlFreeSourceTargetParentPtr(SmlSourceParentPtr_t parent) {
    if (parent == nullptr)
        return;
    smlFreePcdata(parent->locURI);
    std::free(parent);
}

void smlFreeFieldOrRecordPtr(SmlFieldPtr_t fieldOrRecord) {
    if (fieldOrRecord == nullptr)
        return;
    smlFreeItemPtr(fieldOrRecord->item);
    std::free(fieldOrRecord);
}

void smlFreeFilterPtr(SmlFilterPtr_t filter) {
    if (filter == nullptr)
        return;
    smlFreePcdata(filter->meta);
    smlFreeFieldOrRecordPtr(filter->field);
    smlFreeFieldOrRecordPtr(filter->record);
    smlFreePcdata(filter->filterType);
    std::free(filter);
}

void smlFreeSourceTargetPtr(SmlSourcePtr_t sourceOrTarget) {
    if (sourceOrTarget == nullptr)
        return;
    smlFreePcdata(sourceOrTarget->locURI);
    smlFreePcdata(sourceOrTarget->locName);
    smlFreeFilterPtr(sourceOrTarget->filter);
    std::free(sourceOrTarget);
}

void smlFreeSourceList(SmlSourceListPtr_t list) {
    while (list != nullptr) {
        SmlSourceListPtr_t next = list->next;
        smlFreeSourceTargetPtr(list->source);
        std::free(list);
        list = next;
    }
}

void smlFreeItemPtr(SmlItemPtr_t item) {
    if (item == nullptr)
        return;
    smlFreeSourceTargetPtr(item->target);
    smlFreeSourceTargetPtr(item->source);
    smlFreeSourceTargetParentPtr(item->sourceParent);
    smlFreeSourceTargetParentPtr(item->targetParent);
    smlFreePcdata(item->meta);
    smlFreePcdata(item->data);
    std::free(item);
}

void smlFreeItemList(SmlItemListPtr_t list) {
    while (list != nullptr) {
        SmlItemListPtr_t next = list->next;
        smlFreeItemPtr(list->item);
        std::free(list);
        list = next;
    }
}

void smlFreeTargetRefList(SmlTargetRefListPtr_t list) {
    while (list != nullptr) {
        SmlTargetRefListPtr_t next = list->next;
        smlFreePcdata(list->targetRef);
        std::free(list);
        list = next;
    }
}

void smlFreeSourceRefList(SmlSourceRefListPtr_t list) {
    while (list != nullptr) {
        SmlSourceRefListPtr_t next = list->next;
        smlFreePcdata(list->sourceRef);
        std::free(list);
        list = next;
    }
}

void smlFreeSyncHdr(SmlSyncHdrPtr_t hdr) {
    if (hdr == nullptr)
        return;
    smlFreePcdata(hdr->version);
    smlFreePcdata(hdr->proto);
    smlFreePcdata(hdr->sessionID);
    smlFreePcdata(hdr->msgID);
    smlFreeSourceTargetPtr(hdr->target);
    smlFreeSourceTargetPtr(hdr->source);
    smlFreePcdata(hdr->respURI);
    smlFreeCredPtr(hdr->cred);
    smlFreePcdata(hdr->meta);
    std::free(hdr);
}

void smlFreeGeneric(SmlGenericCmdPtr_t cmd) {
    if (cmd == nullptr)
        return;
    smlFreePcdata(cmd->cmdID);
    smlFreeCredPtr(cmd->cred);
    smlFreePcdata(cmd->meta);
    smlFreeItemList(cmd->itemList);
    std::free(cmd);
}

void smlFreeAlert(SmlAlertPtr_t alert) {
    if (alert == nullptr)
        return;
    smlFreePcdata(alert->cmdID);
    smlFreeCredPtr(alert->cred);
    smlFreePcdata(alert->data);
    smlFreePcdata(alert->correlator);
    smlFreeItemList(alert->itemList);
    std::free(alert);
}

void smlFreeStatus(SmlStatusPtr_t status) {
    if (status == nullptr)
        return;
    smlFreePcdata(status->cmdID);
    smlFreePcdata(status->msgRef);
    smlFreePcdata(status->cmdRef);
    smlFreePcdata(status->cmd);
    smlFreeTargetRefList(status->targetRefList);
    smlFreeSourceRefList(status->sourceRefList);
    smlFreeCredPtr(status->cred);
    smlFreeChalPtr(status->chal);
    smlFreePcdata(status->data);
    smlFreeItemList(status->itemList);
    std::free(status);
}

void smlFreeResults(SmlResultsPtr_t results) {
    if (results == nullptr)
        return;
    smlFreePcdata(results->cmdID);
    smlFreePcdata(results->msgRef);
    smlFreePcdata(results->cmdRef);
    smlFreePcdata(results->meta);
    smlFreePcdata(results->targetRef);
    smlFreePcdata(results->sourceRef);
    smlFreeItemList(results->itemList);
    std::free(results);
}

void smlFreeSync(SmlSyncPtr_t sync) {
    if (sync == nullptr)
        return;
    smlFreePcdata(sync->cmdID);
    smlFreeCredPtr(sync->cred);
    smlFreeSourceTargetPtr(sync->target);
    smlFreeSourceTargetPtr(sync->source);
    smlFreePcdata(sync->meta);
    smlFreePcdata(sync->noc);
    std::free(sync);
}

void smlFreeGetPut(SmlGetPutPtr_t cmd) {
    if (cmd == nullptr)
        return;
    smlFreePcdata(cmd->cmdID);
    smlFreePcdata(cmd->lang);
    smlFreeCredPtr(cmd->cred);
    smlFreePcdata(cmd->meta);
    smlFreeItemList(cmd->itemList);
    std::free(cmd);
}

void smlFreeMapItemPtr(SmlMapItemPtr_t mapItem) {
    if (mapItem == nullptr)
        return;
    smlFreeSourceTargetPtr(mapItem->target);
    smlFreeSourceTargetPtr(mapItem->source);
    std::free(mapItem);
}

void smlFreeMapItemList(SmlMapItemListPtr_t list) {
    while (list != nullptr) {
        SmlMapItemListPtr_t next = list->next;
        smlFreeMapItemPtr(list->mapItem);
        std::free(list);
        list = next;
    }
}

void smlFreeMap(SmlMapPtr_t map) {
    if (map == nullptr)
        return;
    smlFreePcdata(map->cmdID);
    smlFreeSourceTargetPtr(map->target);
    smlFreeSourceTargetPtr(map->source);
    smlFreeCredPtr(map->cred);
    smlFreePcdata(map->meta);
    smlFreeMapItemList(map->mapItemList);
    std::free(map);
}

void smlFreeAtomic(SmlAtomicPtr_t atomicOrSequence) {
    if (atomicOrSequence == nullptr)
        return;
    smlFreePcdata(atomicOrSequence->cmdID);
    smlFreePcdata(atomicOrSequence->meta);
    std::free(atomicOrSequence);
}

void smlFreeExec(SmlExecPtr_t exec) {
    if (exec == nullptr)
        return;
    smlFreePcdata(exec->cmdID);
    smlFreeCredPtr(exec->cred);
    smlFreePcdata(exec->meta);
    smlFreePcdata(exec->correlator);
    smlFreeItemPtr(exec->item);
    std::free(exec);
}

void smlFreeSearch(SmlSearchPtr_t search) {
    if (search == nullptr)
        return;
    smlFreePcdata(search->cmdID);
    smlFreeCredPtr(search->cred);
    smlFreeSourceTargetPtr(search->target);
    smlFreeSourceList(search->sourceList);
    smlFreePcdata(search->lang);
    smlFreePcdata(search->meta);
    smlFreePcdata(search->data);
    std::free(search);
}

void smlFreeProtoElement(void* element) {
    if (element == nullptr)
        return;
    // Every element structure starts with its elementType.
    switch (*static_cast<SmlProtoElement_t*>(element)) {
        case SML_PE_HEADER:
            smlFreeSyncHdr(static_cast<SmlSyncHdrPtr_t>(element));
            return;
        case SML_PE_ADD:
        case SML_PE_COPY:
        case SML_PE_DELETE:
        case SML_PE_REPLACE:
        case SML_PE_MOVE:
        case SML_PE_GENERIC:
            smlFreeGeneric(static_cast<SmlGenericCmdPtr_t>(element));
            return;
        case SML_PE_ALERT:
            smlFreeAlert(static_cast<SmlAlertPtr_t>(element));
            return;
        case SML_PE_STATUS:
            smlFreeStatus(static_cast<SmlStatusPtr_t>(element));
            return;
        case SML_PE_RESULTS:
            smlFreeResults(static_cast<SmlResultsPtr_t>(element));
            return;
        case SML_PE_SYNC_START:
            smlFreeSync(static_cast<SmlSyncPtr_t>(element));
            return;
        case SML_PE_GET:
        case SML_PE_PUT:
        case SML_PE_PUT_GET:
            smlFreeGetPut(static_cast<SmlGetPutPtr_t>(element));
            return;
        case SML_PE_MAP:
            smlFreeMap(static_cast<SmlMapPtr_t>(element));
            return;
        case SML_PE_ATOMIC_START:
        case SML_PE_SEQUENCE_START:
            smlFreeAtomic(static_cast<SmlAtomicPtr_t>(element));
            return;
        case SML_PE_EXEC:
            smlFreeExec(static_cast<SmlExecPtr_t>(element));
            return;
        case SML_PE_SEARCH:
            smlFreeSearch(static_cast<SmlSearchPtr_t>(element));
            return;
        default:
            // End markers and unknown types own nothing we could release safely.
            return;
    }
}

namespace {

SmlSourcePtr_t dupSourceTarget(const SmlSource_t* in);

SmlSourceParentPtr_t dupParent(const SmlSourceParent_t* in) {
    SmlSourceParentPtr_t out = smlAllocSourceParent();
    if (out == nullptr)
        return nullptr;
    bool ok = true;
    out->locURI = smllib::dupField(in->locURI, ok);
    if (!ok) {
        smlFreeSourceTargetParentPtr(out);
        return nullptr;
    }
    return out;
}

SmlFieldPtr_t dupFieldOrRecord(const SmlField_t* in) {
    SmlFieldPtr_t out = smlAllocField();
    if (out == nullptr)
        return nullptr;
    bool ok = true;
    out->item = smllib::dupPtr(in->item, smlItemDup, ok);
    if (!ok) {
        smlFreeFieldOrRecordPtr(out);
        return nullptr;
    }
    return out;
}

SmlFilterPtr_t dupFilter(const SmlFilter_t* in) {
    SmlFilterPtr_t out = smlAllocFilter();
    if (out == nullptr)
        return nullptr;
    bool ok = true;
    out->meta = smllib::dupField(in->meta, ok);
    out->field = smllib::dupPtr(in->field, dupFieldOrRecord, ok);
    out->record = smllib::dupPtr(in->record, dupFieldOrRecord, ok);
    out->filterType = smllib::dupField(in->filterType, ok);
    if (!ok) {
        smlFreeFilterPtr(out);
        return nullptr;
    }
    return out;
}

SmlSourcePtr_t dupSourceTarget(const SmlSource_t* in) {
    SmlSourcePtr_t out = smlAllocSource();
    if (out == nullptr)
        return nullptr;
    bool ok = true;
    out->locURI = smllib::dupField(in->locURI, ok);
    out->locName = smllib::dupField(in->locName, ok);
    out->filter = smllib::dupPtr(in->filter, dupFilter, ok);
    if (!ok) {
        smlFreeSourceTargetPtr(out);
        return nullptr;
    }
    return out;
}

}  // namespace

SmlItemPtr_t smlItemDup(const SmlItem_t* in) {
    if (in == nullptr)
        return nullptr;
    SmlItemPtr_t out = smlAllocItem();
    if (out == nullptr)
        return nullptr;
    bool ok = true;
    out->target = smllib::dupPtr(in->target, dupSourceTarget, ok);
    out->source = smllib::dupPtr(in->source, dupSourceTarget, ok);
    out->sourceParent = smllib::dupPtr(in->sourceParent, dupParent, ok);
    out->targetParent = smllib::dupPtr(in->targetParent, dupParent, ok);
    out->meta = smllib::dupField(in->meta, ok);
    out->data = smllib::dupField(in->data, ok);
    out->flags = in->flags;
    if (!ok) {
        smlFreeItemPtr(out);
        return nullptr;
    }
    return out;
}
