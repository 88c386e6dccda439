// MetInf: the meta information carried in Meta elements (extension PCDATA, SML_EXT_METINF).
//
// Ownership: every pointer field is owned by the structure that holds it and released by the
// smlFree... call of the outermost structure. Absent elements are null pointers.
#pragma once

#include "platform/smllib/sml_pcdata.h"
#include "platform/smllib/sml_types.h"

// A list of PCDATA values (EMI, ValEnum, SyncType, XVal, reference lists, ...).
typedef struct sml_pcdata_list_s {
    SmlPcdataPtr_t data;
    struct sml_pcdata_list_s* next;
} SmlPcdataList_t, *SmlPcdataListPtr_t;

typedef struct sml_metinf_anchor_s {
    SmlPcdataPtr_t last;  // optional
    SmlPcdataPtr_t next;  // required when the Anchor is written
} SmlMetInfAnchor_t, *SmlMetInfAnchorPtr_t;

typedef struct sml_metinf_mem_s {
    SmlPcdataPtr_t shared;  // SharedMem: present (empty text) or null
    SmlPcdataPtr_t free;    // FreeMem, decimal bytes
    SmlPcdataPtr_t freeid;  // FreeID, decimal count
} SmlMetInfMem_t, *SmlMetInfMemPtr_t;

typedef struct sml_metinf_metinf_s {
    SmlPcdataPtr_t format;
    SmlPcdataPtr_t type;
    SmlPcdataPtr_t mark;
    SmlPcdataPtr_t size;
    SmlPcdataPtr_t nextnonce;
    SmlPcdataPtr_t version;
    SmlPcdataPtr_t maxmsgsize;
    SmlPcdataPtr_t maxobjsize;
    SmlMetInfMemPtr_t mem;
    SmlPcdataListPtr_t emi;
    SmlMetInfAnchorPtr_t anchor;
    Flag_t flags;  // SmlFieldLevel_f
} SmlMetInfMetInf_t, *SmlMetInfMetInfPtr_t;

// Allocators return zeroed structures (null when memory runs out); the caller owns them.
SmlPcdataListPtr_t smlAllocPcdataList();
SmlMetInfMetInfPtr_t smlAllocMetInfMetInf();
SmlMetInfAnchorPtr_t smlAllocMetInfAnchor();
SmlMetInfMemPtr_t smlAllocMetInfMem();

// Release a structure and everything it owns; null is accepted.
void smlFreePcdataList(SmlPcdataListPtr_t list);
void smlFreeMetinfMetinf(SmlMetInfMetInfPtr_t meta);
void smlFreeMetinfAnchor(SmlMetInfAnchorPtr_t anchor);
void smlFreeMetinfMem(SmlMetInfMemPtr_t mem);

// New deep copies; null for null input or when memory runs out.
SmlPcdataListPtr_t smlPcdataListDup(const SmlPcdataList_t* list);
SmlMetInfMetInfPtr_t smlMetInfDup(const SmlMetInfMetInf_t* meta);

// New extension PCDATA taking ownership of meta (freed with the PCDATA). Null when memory runs
// out, and then meta has been freed.
SmlPcdataPtr_t smlMetInf2Pcdata(SmlMetInfMetInfPtr_t meta);
// The MetInf inside a Meta PCDATA, or null when the PCDATA is not MetInf extension content.
// Borrowed: lives as long as the PCDATA.
SmlMetInfMetInfPtr_t smlPcdata2MetInf(const SmlPcdata_t* pcdata);
