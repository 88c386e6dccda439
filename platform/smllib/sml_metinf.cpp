/*
 * Allocates, deep-copies, frees and wraps MetInf structures. Frees go through the element
 * descriptors, so a structure and everything it points to go in one call. Each copy follows one
 * pattern: every field is copied through dupField, dupPtr or dupList with a shared ok flag, and if
 * any copy failed, the partial copy is freed whole and null is returned.
 */
#include "platform/smllib/sml_metinf.h"

#include <cstdlib>

#include "platform/smllib/element_descriptors.h"
#include "platform/smllib/sml_alloc.h"

using smllib::allocZeroed;

SmlPcdataListPtr_t smlAllocPcdataList() {
    return allocZeroed<SmlPcdataList_t>();
}
SmlMetInfMetInfPtr_t smlAllocMetInfMetInf() {
    return allocZeroed<SmlMetInfMetInf_t>();
}
SmlMetInfAnchorPtr_t smlAllocMetInfAnchor() {
    return allocZeroed<SmlMetInfAnchor_t>();
}
SmlMetInfMemPtr_t smlAllocMetInfMem() {
    return allocZeroed<SmlMetInfMem_t>();
}

void smlFreePcdataList(SmlPcdataListPtr_t list) {
    smllib::desc::freeTextList(list);
}

void smlFreeMetinfAnchor(SmlMetInfAnchorPtr_t anchor) {
    smllib::desc::freeElement(smllib::desc::kAnchor, anchor);
}

void smlFreeMetinfMem(SmlMetInfMemPtr_t mem) {
    smllib::desc::freeElement(smllib::desc::kMem, mem);
}

void smlFreeMetinfMetinf(SmlMetInfMetInfPtr_t meta) {
    smllib::desc::freeElement(smllib::desc::kMetInf, meta);
}

SmlPcdataListPtr_t smlPcdataListDup(const SmlPcdataList_t* list) {
    bool ok = true;
    return smllib::dupList(list, smlPcdataDup, smlFreePcdata, ok);
}

namespace {

// anchor is dereferenced without a null check; here it is reached only through dupPtr from
// smlMetInfDup.
SmlMetInfAnchorPtr_t dupAnchor(const SmlMetInfAnchor_t* anchor) {
    SmlMetInfAnchorPtr_t copy = smlAllocMetInfAnchor();
    if (copy == nullptr)
        return nullptr;
    bool ok = true;
    copy->last = smllib::dupField(anchor->last, ok);
    copy->next = smllib::dupField(anchor->next, ok);
    // The allocation is zeroed, so freeing the partial copy releases exactly the fields already
    // copied and finds null in the rest.
    if (!ok) {
        smlFreeMetinfAnchor(copy);
        return nullptr;
    }
    return copy;
}

// mem is dereferenced without a null check; here it is reached only through dupPtr from
// smlMetInfDup.
SmlMetInfMemPtr_t dupMem(const SmlMetInfMem_t* mem) {
    SmlMetInfMemPtr_t copy = smlAllocMetInfMem();
    if (copy == nullptr)
        return nullptr;
    bool ok = true;
    copy->shared = smllib::dupField(mem->shared, ok);
    copy->free = smllib::dupField(mem->free, ok);
    copy->freeid = smllib::dupField(mem->freeid, ok);
    if (!ok) {
        smlFreeMetinfMem(copy);
        return nullptr;
    }
    return copy;
}

}  // namespace

SmlMetInfMetInfPtr_t smlMetInfDup(const SmlMetInfMetInf_t* meta) {
    if (meta == nullptr)
        return nullptr;
    SmlMetInfMetInfPtr_t copy = smlAllocMetInfMetInf();
    if (copy == nullptr)
        return nullptr;
    bool ok = true;
    // Every field is copied before ok is checked once, and a failed copy anywhere discards the
    // whole result.
    copy->format = smllib::dupField(meta->format, ok);
    copy->type = smllib::dupField(meta->type, ok);
    copy->mark = smllib::dupField(meta->mark, ok);
    copy->size = smllib::dupField(meta->size, ok);
    copy->nextnonce = smllib::dupField(meta->nextnonce, ok);
    copy->version = smllib::dupField(meta->version, ok);
    copy->maxmsgsize = smllib::dupField(meta->maxmsgsize, ok);
    copy->maxobjsize = smllib::dupField(meta->maxobjsize, ok);
    copy->mem = smllib::dupPtr(meta->mem, dupMem, ok);
    copy->emi = smllib::dupList(meta->emi, smlPcdataDup, smlFreePcdata, ok);
    copy->anchor = smllib::dupPtr(meta->anchor, dupAnchor, ok);
    // flags is a plain value and is copied as it is, with no allocation that could fail.
    copy->flags = meta->flags;
    if (!ok) {
        smlFreeMetinfMetinf(copy);
        return nullptr;
    }
    return copy;
}

SmlPcdataPtr_t smlMetInf2Pcdata(SmlMetInfMetInfPtr_t meta) {
    auto* pcdata = allocZeroed<SmlPcdata_t>();
    if (pcdata == nullptr) {
        smlFreeMetinfMetinf(meta);
        return nullptr;
    }
    // These are exactly the three fields that smlPcdata2MetInf checks before it gives the content
    // back.
    pcdata->contentType = SML_PCDATA_EXTENSION;
    pcdata->extension = SML_EXT_METINF;
    pcdata->content = meta;
    return pcdata;
}

SmlMetInfMetInfPtr_t smlPcdata2MetInf(const SmlPcdata_t* pcdata) {
    // All three checks are needed, because PCDATA of another content type or a DevInf extension
    // keeps a different structure in content.
    if (pcdata == nullptr || pcdata->contentType != SML_PCDATA_EXTENSION || pcdata->extension != SML_EXT_METINF) {
        return nullptr;
    }
    return static_cast<SmlMetInfMetInfPtr_t>(pcdata->content);
}
