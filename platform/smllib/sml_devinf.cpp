/*
 * Allocates, releases and deep-copies the DevInf structures, and wraps a DevInf in PCDATA and
 * unwraps it again. Allocators return zeroed structures the caller owns. Every release hands its
 * pointer, with the matching element description, to the descriptor walk of element_descriptors.h.
 * Deep copies go through dupWith: a zeroed copy is filled field by field through dupField, dupPtr
 * and dupList, which all share one ok flag, and any failure frees the partly filled copy with the
 * structure's own release function. Nested structures copy by the same pattern, so a failure at
 * any depth unwinds through every level and returns null at the top.
 */
#include "platform/smllib/sml_devinf.h"

#include <cstdlib>

#include "platform/smllib/element_descriptors.h"
#include "platform/smllib/sml_alloc.h"

using smllib::allocZeroed;
using smllib::dupField;
using smllib::dupList;
using smllib::dupPtr;

// Each allocator returns a zeroed structure, with all pointers null and flags 0, or null when
// memory runs out. The matching smlFreeDevInf function releases it.
SmlDevInfDevInfPtr_t smlAllocDevInfDevInf() {
    return allocZeroed<SmlDevInfDevInf_t>();
}
SmlDevInfDatastorePtr_t smlAllocDevInfDatastore() {
    return allocZeroed<SmlDevInfDatastore_t>();
}
SmlDevInfDatastoreListPtr_t smlAllocDevInfDatastoreList() {
    return allocZeroed<SmlDevInfDatastoreList_t>();
}
SmlDevInfXmitPtr_t smlAllocDevInfXmit() {
    return allocZeroed<SmlDevInfXmit_t>();
}
SmlDevInfXmitListPtr_t smlAllocDevInfXmitList() {
    return allocZeroed<SmlDevInfXmitList_t>();
}
SmlDevInfDSMemPtr_t smlAllocDevInfDSMem() {
    return allocZeroed<SmlDevInfDSMem_t>();
}
SmlDevInfSyncCapPtr_t smlAllocDevInfSyncCap() {
    return allocZeroed<SmlDevInfSyncCap_t>();
}
SmlDevInfCTCapPtr_t smlAllocDevInfCTCap() {
    return allocZeroed<SmlDevInfCTCap_t>();
}
SmlDevInfCTCapListPtr_t smlAllocDevInfCTCapList() {
    return allocZeroed<SmlDevInfCTCapList_t>();
}
SmlDevInfCTDataPtr_t smlAllocDevInfCTData() {
    return allocZeroed<SmlDevInfCTData_t>();
}
SmlDevInfCTDataListPtr_t smlAllocDevInfCTDataList() {
    return allocZeroed<SmlDevInfCTDataList_t>();
}
SmlDevInfCTDataPropPtr_t smlAllocDevInfCTDataProp() {
    return allocZeroed<SmlDevInfCTDataProp_t>();
}
SmlDevInfCTDataPropListPtr_t smlAllocDevInfCTDataPropList() {
    return allocZeroed<SmlDevInfCTDataPropList_t>();
}
SmlDevInfFilterCapPtr_t smlAllocDevInfFilterCap() {
    return allocZeroed<SmlDevInfFilterCap_t>();
}
SmlDevInfFilterCapListPtr_t smlAllocDevInfFilterCapList() {
    return allocZeroed<SmlDevInfFilterCapList_t>();
}
SmlDevInfExtPtr_t smlAllocDevInfExt() {
    return allocZeroed<SmlDevInfExt_t>();
}
SmlDevInfExtListPtr_t smlAllocDevInfExtList() {
    return allocZeroed<SmlDevInfExtList_t>();
}

// Each release passes its pointer to the descriptor walk. freeElement takes a single structure,
// and freeElementList a linked list of them, each with the description of the structure a node
// holds.
void smlFreeDevInfXmit(SmlDevInfXmitPtr_t xmit) {
    smllib::desc::freeElement(smllib::desc::kXmit, xmit);
}
void smlFreeDevInfXmitList(SmlDevInfXmitListPtr_t list) {
    smllib::desc::freeElementList(smllib::desc::kXmit, list);
}

void smlFreeDevInfDSMem(SmlDevInfDSMemPtr_t dsmem) {
    smllib::desc::freeElement(smllib::desc::kDSMem, dsmem);
}

void smlFreeDevInfSynccap(SmlDevInfSyncCapPtr_t synccap) {
    smllib::desc::freeElement(smllib::desc::kSyncCap, synccap);
}

// CTData serves both for a property and for its parameters, and is released through the kProperty
// description.
void smlFreeDevInfCTData(SmlDevInfCTDataPtr_t data) {
    smllib::desc::freeElement(smllib::desc::kProperty, data);
}
void smlFreeDevInfCTDataList(SmlDevInfCTDataListPtr_t list) {
    smllib::desc::freeElementList(smllib::desc::kProperty, list);
}

void smlFreeDevInfCTDataProp(SmlDevInfCTDataPropPtr_t prop) {
    smllib::desc::freeElement(smllib::desc::kCTDataProp, prop);
}
void smlFreeDevInfCTDataPropList(SmlDevInfCTDataPropListPtr_t list) {
    smllib::desc::freeElementList(smllib::desc::kCTDataProp, list);
}

void smlFreeDevInfCTCap(SmlDevInfCTCapPtr_t ctcap) {
    smllib::desc::freeElement(smllib::desc::kCTCap, ctcap);
}
void smlFreeDevInfCTCapList(SmlDevInfCTCapListPtr_t list) {
    smllib::desc::freeElementList(smllib::desc::kCTCap, list);
}

void smlFreeDevInfFilterCap(SmlDevInfFilterCapPtr_t filtercap) {
    smllib::desc::freeElement(smllib::desc::kFilterCap, filtercap);
}
void smlFreeDevInfFilterCapList(SmlDevInfFilterCapListPtr_t list) {
    smllib::desc::freeElementList(smllib::desc::kFilterCap, list);
}

void smlFreeDevInfDatastore(SmlDevInfDatastorePtr_t datastore) {
    smllib::desc::freeElement(smllib::desc::kDataStore, datastore);
}
void smlFreeDevInfDatastoreList(SmlDevInfDatastoreListPtr_t list) {
    smllib::desc::freeElementList(smllib::desc::kDataStore, list);
}

void smlFreeDevInfExt(SmlDevInfExtPtr_t ext) {
    smllib::desc::freeElement(smllib::desc::kExt, ext);
}
void smlFreeDevInfExtList(SmlDevInfExtListPtr_t list) {
    smllib::desc::freeElementList(smllib::desc::kExt, list);
}

// Results of smlDecodeDevInf and smlDevInfDup are released here.
void smlFreeDevInfDevInf(SmlDevInfDevInfPtr_t devinf) {
    smllib::desc::freeElement(smllib::desc::kDevInf, devinf);
}

namespace {

// Each dup returns null on failure, having released its partial copy.
template <typename T, typename Fill, typename Free>
T* dupWith(Fill fill, Free free) {
    // The zeroed allocation matters: fields the fill has not reached stay null, so free releases
    // only what was copied.
    T* copy = allocZeroed<T>();
    if (copy == nullptr)
        return nullptr;
    bool ok = true;
    // The fill does not stop at a failure, because each helper only turns ok false. Later fields
    // may still be copied, and they are then released with the rest.
    fill(copy, ok);
    if (!ok) {
        // For example, if verct fails to copy in dupXmit, the cttype already copied is released
        // here together with the structure.
        free(copy);
        return nullptr;
    }
    return copy;
}

// Each node's PCDATA is copied with smlPcdataDup, and a node whose data is null stays null in the
// copy. A failure releases the nodes already copied with smlFreePcdata.
SmlPcdataListPtr_t dupPcdataList(const SmlPcdataList_t* list, bool& ok) {
    return dupList(list, smlPcdataDup, smlFreePcdata, ok);
}

// in is never null here, or in any dup below, because dupList and dupPtr call the copy function
// only for non-null data.
SmlDevInfXmitPtr_t dupXmit(const SmlDevInfXmit_t* in) {
    return dupWith<SmlDevInfXmit_t>(
        [in](SmlDevInfXmit_t* out, bool& ok) {
            out->cttype = dupField(in->cttype, ok);
            out->verct = dupField(in->verct, ok);
        },
        smlFreeDevInfXmit);
}

SmlDevInfXmitListPtr_t dupXmitList(const SmlDevInfXmitList_t* list, bool& ok) {
    return dupList(list, dupXmit, smlFreeDevInfXmit, ok);
}

SmlDevInfCTDataPtr_t dupCTData(const SmlDevInfCTData_t* in) {
    return dupWith<SmlDevInfCTData_t>(
        [in](SmlDevInfCTData_t* out, bool& ok) {
            out->name = dupField(in->name, ok);
            out->dname = dupField(in->dname, ok);
            out->valenum = dupPcdataList(in->valenum, ok);
            out->datatype = dupField(in->datatype, ok);
            out->maxsize = dupField(in->maxsize, ok);
            out->maxoccur = dupField(in->maxoccur, ok);
            // Flags are copied by value and cannot fail.
            out->flags = in->flags;
        },
        smlFreeDevInfCTData);
}

SmlDevInfCTDataPropPtr_t dupCTDataProp(const SmlDevInfCTDataProp_t* in) {
    return dupWith<SmlDevInfCTDataProp_t>(
        [in](SmlDevInfCTDataProp_t* out, bool& ok) {
            // A property holds one CTData and a list of parameter CTData. A failed parameter copy
            // frees the parameters already copied with smlFreeDevInfCTData, and then this property
            // is freed.
            out->prop = dupPtr(in->prop, dupCTData, ok);
            out->param = dupList(in->param, dupCTData, smlFreeDevInfCTData, ok);
        },
        smlFreeDevInfCTDataProp);
}

SmlDevInfCTCapPtr_t dupCTCap(const SmlDevInfCTCap_t* in) {
    return dupWith<SmlDevInfCTCap_t>(
        [in](SmlDevInfCTCap_t* out, bool& ok) {
            out->cttype = dupField(in->cttype, ok);
            out->verct = dupField(in->verct, ok);
            out->flags = in->flags;
            // Props nest CTCap, then CTDataProp, then CTData. A failure three levels down
            // therefore returns null through each dupList and dupWith, and every partial level is
            // freed.
            out->prop = dupList(in->prop, dupCTDataProp, smlFreeDevInfCTDataProp, ok);
        },
        smlFreeDevInfCTCap);
}

SmlDevInfCTCapListPtr_t dupCTCapList(const SmlDevInfCTCapList_t* list, bool& ok) {
    return dupList(list, dupCTCap, smlFreeDevInfCTCap, ok);
}

SmlDevInfDSMemPtr_t dupDSMem(const SmlDevInfDSMem_t* in) {
    return dupWith<SmlDevInfDSMem_t>(
        [in](SmlDevInfDSMem_t* out, bool& ok) {
            out->flags = in->flags;
            out->maxmem = dupField(in->maxmem, ok);
            out->maxid = dupField(in->maxid, ok);
        },
        smlFreeDevInfDSMem);
}

SmlDevInfSyncCapPtr_t dupSyncCap(const SmlDevInfSyncCap_t* in) {
    return dupWith<SmlDevInfSyncCap_t>(
        [in](SmlDevInfSyncCap_t* out, bool& ok) { out->synctype = dupPcdataList(in->synctype, ok); },
        smlFreeDevInfSynccap);
}

SmlDevInfFilterCapPtr_t dupFilterCap(const SmlDevInfFilterCap_t* in) {
    return dupWith<SmlDevInfFilterCap_t>(
        [in](SmlDevInfFilterCap_t* out, bool& ok) {
            out->cttype = dupField(in->cttype, ok);
            out->verct = dupField(in->verct, ok);
            out->filterkeyword = dupPcdataList(in->filterkeyword, ok);
            out->propname = dupPcdataList(in->propname, ok);
        },
        smlFreeDevInfFilterCap);
}

SmlDevInfDatastorePtr_t dupDatastore(const SmlDevInfDatastore_t* in) {
    return dupWith<SmlDevInfDatastore_t>(
        [in](SmlDevInfDatastore_t* out, bool& ok) {
            // Every member is copied even after an earlier one failed. rx, tx and filterrx share
            // the Xmit list copy, while rxpref and txpref are single Xmits copied through dupPtr.
            out->sourceref = dupField(in->sourceref, ok);
            out->displayname = dupField(in->displayname, ok);
            out->maxguidsize = dupField(in->maxguidsize, ok);
            out->rxpref = dupPtr(in->rxpref, dupXmit, ok);
            out->rx = dupXmitList(in->rx, ok);
            out->txpref = dupPtr(in->txpref, dupXmit, ok);
            out->tx = dupXmitList(in->tx, ok);
            out->ctcap = dupCTCapList(in->ctcap, ok);
            out->dsmem = dupPtr(in->dsmem, dupDSMem, ok);
            out->flags = in->flags;
            out->synccap = dupPtr(in->synccap, dupSyncCap, ok);
            out->filterrx = dupXmitList(in->filterrx, ok);
            out->filtercap = dupList(in->filtercap, dupFilterCap, smlFreeDevInfFilterCap, ok);
        },
        smlFreeDevInfDatastore);
}

SmlDevInfExtPtr_t dupExt(const SmlDevInfExt_t* in) {
    return dupWith<SmlDevInfExt_t>(
        [in](SmlDevInfExt_t* out, bool& ok) {
            out->xnam = dupField(in->xnam, ok);
            out->xval = dupPcdataList(in->xval, ok);
        },
        smlFreeDevInfExt);
}

}  // namespace

SmlDevInfDevInfPtr_t smlDevInfDup(const SmlDevInfDevInf_t* in) {
    // A null input gives null without allocating. Otherwise a null result means memory ran out,
    // and nothing copied is left behind.
    if (in == nullptr)
        return nullptr;
    return dupWith<SmlDevInfDevInf_t>(
        [in](SmlDevInfDevInf_t* out, bool& ok) {
            out->verdtd = dupField(in->verdtd, ok);
            out->man = dupField(in->man, ok);
            out->mod = dupField(in->mod, ok);
            out->oem = dupField(in->oem, ok);
            out->fwv = dupField(in->fwv, ok);
            out->swv = dupField(in->swv, ok);
            out->hwv = dupField(in->hwv, ok);
            out->devid = dupField(in->devid, ok);
            out->devtyp = dupField(in->devtyp, ok);
            out->flags = in->flags;
            out->datastore = dupList(in->datastore, dupDatastore, smlFreeDevInfDatastore, ok);
            // The document-level CTCap list uses the same copy as a datastore's CTCaps.
            out->ctcap = dupCTCapList(in->ctcap, ok);
            out->ext = dupList(in->ext, dupExt, smlFreeDevInfExt, ok);
        },
        smlFreeDevInfDevInf);
}

SmlPcdataPtr_t smlDevInf2Pcdata(SmlDevInfDevInfPtr_t devinf) {
    // The call takes ownership of devinf. On success devinf becomes the PCDATA's content, and when
    // the PCDATA cannot be allocated devinf is released, so the caller must not use devinf
    // afterwards either way.
    auto* pcdata = allocZeroed<SmlPcdata_t>();
    if (pcdata == nullptr) {
        smlFreeDevInfDevInf(devinf);
        return nullptr;
    }
    // smlPcdata2DevInf checks this pair of tags before it unwraps. length stays 0 from the zeroed
    // allocation.
    pcdata->contentType = SML_PCDATA_EXTENSION;
    pcdata->extension = SML_EXT_DEVINF;
    pcdata->content = devinf;
    return pcdata;
}

SmlDevInfDevInfPtr_t smlPcdata2DevInf(const SmlPcdata_t* pcdata) {
    // Any other content type or extension gives null rather than a cast of unrelated content.
    if (pcdata == nullptr || pcdata->contentType != SML_PCDATA_EXTENSION || pcdata->extension != SML_EXT_DEVINF) {
        return nullptr;
    }
    // The DevInf is returned without copying, so the PCDATA still holds it and the caller must not
    // free it separately.
    return static_cast<SmlDevInfDevInfPtr_t>(pcdata->content);
}
