/*
 * Allocates, frees and deep-copies the SyncML element structures. Allocation zeroes memory; header
 * and command allocators also stamp elementType, which smlFreeProtoElement later reads to pick how
 * to free an element. Every free function hands its pointer to a descriptor-driven release in
 * smllib::desc, passing the descriptor for the structure's layout. Duplication builds a new zeroed
 * structure, copies each pointer field through smllib::dupField or dupPtr, and on any failure
 * frees the partial copy with the matching free function and returns null.
 */
#include "platform/smllib/sml_elements.h"

#include <cstdlib>
#include <cstring>

#include "platform/smllib/element_descriptors.h"
#include "platform/smllib/sml_alloc.h"

using smllib::allocZeroed;

namespace {

// Shared by the header and command allocators: the type is written only after a successful
// allocation, so null passes straight through. Structures without an elementType member, such as
// Cred, Item or Source, call allocZeroed directly instead.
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
// Cred, Chal, Source/Target, Parent, Filter, Field/Record, Item, the lists and MapItem have no
// elementType member, so a zeroed block is all they need.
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
    // Sync, Atomic and Sequence are stamped with their start type, because their commands arrive
    // separately between a start and an end.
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
// Atomic and Sequence share one structure, so elementType is the only thing that tells a Sequence
// from an Atomic.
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
    smllib::desc::freeElement(smllib::desc::kCred, cred);
}

void smlFreeChalPtr(SmlChalPtr_t chal) {
    smllib::desc::freeElement(smllib::desc::kChal, chal);
}

// SourceParent and TargetParent are one structure, so one descriptor frees both.
void smlFreeSourceTargetParentPtr(SmlSourceParentPtr_t parent) {
    smllib::desc::freeElement(smllib::desc::kParent, parent);
}

// Field and Record share a layout, so kRecord frees either.
void smlFreeFieldOrRecordPtr(SmlFieldPtr_t fieldOrRecord) {
    smllib::desc::freeElement(smllib::desc::kRecord, fieldOrRecord);
}

void smlFreeFilterPtr(SmlFilterPtr_t filter) {
    smllib::desc::freeElement(smllib::desc::kFilter, filter);
}

// Source and Target share a layout, so kSource also frees Targets.
void smlFreeSourceTargetPtr(SmlSourcePtr_t sourceOrTarget) {
    smllib::desc::freeElement(smllib::desc::kSource, sourceOrTarget);
}

void smlFreeSourceList(SmlSourceListPtr_t list) {
    smllib::desc::freeElementList(smllib::desc::kSource, list);
}

void smlFreeItemPtr(SmlItemPtr_t item) {
    smllib::desc::freeElement(smllib::desc::kItem, item);
}

void smlFreeItemList(SmlItemListPtr_t list) {
    smllib::desc::freeElementList(smllib::desc::kItem, list);
}

// TargetRef and SourceRef lists own only PCDATA, so they are released by the text-list routine
// rather than by an element descriptor.
void smlFreeTargetRefList(SmlTargetRefListPtr_t list) {
    smllib::desc::freeTextList(list);
}

void smlFreeSourceRefList(SmlSourceRefListPtr_t list) {
    smllib::desc::freeTextList(list);
}

void smlFreeSyncHdr(SmlSyncHdrPtr_t hdr) {
    smllib::desc::freeElement(smllib::desc::kSyncHdr, hdr);
}

void smlFreeGeneric(SmlGenericCmdPtr_t cmd) {
    smllib::desc::freeElement(smllib::desc::kGenericCmd, cmd);
}

void smlFreeAlert(SmlAlertPtr_t alert) {
    smllib::desc::freeElement(smllib::desc::kAlert, alert);
}

void smlFreeStatus(SmlStatusPtr_t status) {
    smllib::desc::freeElement(smllib::desc::kStatus, status);
}

void smlFreeResults(SmlResultsPtr_t results) {
    smllib::desc::freeElement(smllib::desc::kResults, results);
}

void smlFreeSync(SmlSyncPtr_t sync) {
    smllib::desc::freeElement(smllib::desc::kSync, sync);
}

// Get and Put share one structure, so kGet frees both.
void smlFreeGetPut(SmlGetPutPtr_t cmd) {
    smllib::desc::freeElement(smllib::desc::kGet, cmd);
}

void smlFreeMapItemPtr(SmlMapItemPtr_t mapItem) {
    smllib::desc::freeElement(smllib::desc::kMapItem, mapItem);
}

void smlFreeMapItemList(SmlMapItemListPtr_t list) {
    smllib::desc::freeElementList(smllib::desc::kMapItem, list);
}

void smlFreeMap(SmlMapPtr_t map) {
    smllib::desc::freeElement(smllib::desc::kMap, map);
}

// kAtomic also frees Sequence, which has the same layout.
void smlFreeAtomic(SmlAtomicPtr_t atomicOrSequence) {
    smllib::desc::freeElement(smllib::desc::kAtomic, atomicOrSequence);
}

void smlFreeExec(SmlExecPtr_t exec) {
    smllib::desc::freeElement(smllib::desc::kExec, exec);
}

void smlFreeSearch(SmlSearchPtr_t search) {
    smllib::desc::freeElement(smllib::desc::kSearch, search);
}

void smlFreeProtoElement(void* element) {
    if (element == nullptr)
        return;
    // Every element structure starts with its elementType.
    SmlProtoElement_t type = SML_PE_UNDEF;
    // The type is copied out of the first bytes instead of cast from a concrete struct, because
    // the real struct type is not known until the type has been read.
    std::memcpy(&type, element, sizeof type);
    // The header is freed directly with kSyncHdr and never goes through commandOf.
    if (type == SML_PE_HEADER) {
        smllib::desc::freeElement(smllib::desc::kSyncHdr, element);
        return;
    }
    // Generic and Put/Get structures of the published kinds have the layout of Add and Get.
    const smllib::desc::CommandDesc command = smllib::desc::commandOf(type == SML_PE_GENERIC   ? SML_PE_ADD
                                                                      : type == SML_PE_PUT_GET ? SML_PE_GET
                                                                                               : type);
    // End markers and unknown types own nothing we could release safely.
    if (command.element != nullptr)
        smllib::desc::freeElement(*command.element, element);
}

namespace {

// The copy helpers recurse: Target to Filter to Field/Record to Item and back to Target through
// smlItemDup.
SmlSourcePtr_t dupSourceTarget(const SmlSource_t* in);

// The argument is dereferenced without a null check, so this helper is reached only through
// smllib::dupPtr.
SmlSourceParentPtr_t dupParent(const SmlSourceParent_t* in) {
    SmlSourceParentPtr_t out = smlAllocSourceParent();
    if (out == nullptr)
        return nullptr;
    // Every copy reports into one ok flag, which is checked once after the last field. Fields not
    // yet copied are still null from the zeroed allocation, so the free call releases whatever was
    // copied.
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
    // Field and Record both use the same helper, since they share one structure.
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
    // The nested filter copy may recurse into Items, so a failure anywhere inside it shows up only
    // here, through ok.
    out->filter = smllib::dupPtr(in->filter, dupFilter, ok);
    if (!ok) {
        smlFreeSourceTargetPtr(out);
        return nullptr;
    }
    return out;
}

}  // namespace

// Null input returns null before anything is allocated, so the caller cannot tell a null input
// from running out of memory.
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
    // flags is a plain value and owns nothing, so it is assigned directly and cannot fail.
    out->flags = in->flags;
    if (!ok) {
        smlFreeItemPtr(out);
        return nullptr;
    }
    return out;
}
