// SyncML 1.1/1.2 elements: the structures the engine builds and the decoder fills.
//
// Ownership: every pointer field is owned by the structure that holds it and is released by the
// smlFree... call of the outermost structure (smlFreeProtoElement frees any command by its
// elementType). Absent elements are null pointers; lists end in a null `next`. Meta fields are
// extension PCDATA of kind SML_EXT_METINF; Data fields are STRING, CDATA or OPAQUE PCDATA, or
// extension PCDATA of kind SML_EXT_DEVINF in a Results or Put item carrying device information.
//
// Threads: structures are plain data; one thread at a time.
#pragma once

#include "platform/smllib/sml_devinf.h"
#include "platform/smllib/sml_metinf.h"
#include "platform/smllib/sml_pcdata.h"
#include "platform/smllib/sml_types.h"

struct sml_item_s;

typedef struct sml_chal_s {
    SmlPcdataPtr_t meta;
} SmlChal_t, *SmlChalPtr_t;

typedef struct sml_cred_s {
    SmlPcdataPtr_t meta;
    SmlPcdataPtr_t data;
} SmlCred_t, *SmlCredPtr_t;

// SourceParent, TargetParent.
typedef struct sml_source_or_target_parent_s {
    SmlPcdataPtr_t locURI;
} SmlSourceParent_t, *SmlSourceParentPtr_t, SmlTargetParent_t, *SmlTargetParentPtr_t;

// Field and Record of a Filter: one Item each.
typedef struct sml_field_or_record_s {
    struct sml_item_s* item;
} SmlField_t, *SmlFieldPtr_t, SmlRecord_t, *SmlRecordPtr_t;

typedef struct sml_filter_s {
    SmlPcdataPtr_t meta;        // required: Type of the filter grammar
    SmlFieldPtr_t field;        // optional
    SmlRecordPtr_t record;      // optional
    SmlPcdataPtr_t filterType;  // optional: "INCLUSIVE" or "EXCLUSIVE"
} SmlFilter_t, *SmlFilterPtr_t;

// Target, Source.
typedef struct sml_source_or_target_s {
    SmlPcdataPtr_t locURI;
    SmlPcdataPtr_t locName;
    SmlFilterPtr_t filter;  // Target only (DS 1.2)
} SmlTarget_t, *SmlTargetPtr_t, SmlSource_t, *SmlSourcePtr_t;

typedef struct sml_source_list_s {
    SmlSourcePtr_t source;
    struct sml_source_list_s* next;
} SmlSourceList_t, *SmlSourceListPtr_t;

typedef struct sml_item_s {
    SmlTargetPtr_t target;
    SmlSourcePtr_t source;
    SmlSourceParentPtr_t sourceParent;
    SmlTargetParentPtr_t targetParent;
    SmlPcdataPtr_t meta;
    SmlPcdataPtr_t data;
    Flag_t flags;  // SmlMoreData_f
} SmlItem_t, *SmlItemPtr_t;

typedef struct sml_item_list_s {
    SmlItemPtr_t item;
    struct sml_item_list_s* next;
} SmlItemList_t, *SmlItemListPtr_t;

typedef struct sml_sync_hdr_s {
    SmlProtoElement_t elementType;  // SML_PE_HEADER
    SmlPcdataPtr_t version;         // VerDTD
    SmlPcdataPtr_t proto;           // VerProto
    SmlPcdataPtr_t sessionID;
    SmlPcdataPtr_t msgID;
    Flag_t flags;  // SmlNoResp_f
    SmlTargetPtr_t target;
    SmlSourcePtr_t source;
    SmlPcdataPtr_t respURI;
    SmlCredPtr_t cred;
    SmlPcdataPtr_t meta;
} SmlSyncHdr_t, *SmlSyncHdrPtr_t;

// Add, Copy, Delete, Replace, Move.
typedef struct sml_generic_s {
    SmlProtoElement_t elementType;
    SmlPcdataPtr_t cmdID;
    Flag_t flags;  // SmlNoResp_f; Delete: SmlArchive_f, SmlSftDel_f
    SmlCredPtr_t cred;
    SmlPcdataPtr_t meta;
    SmlItemListPtr_t itemList;
} SmlGenericCmd_t, *SmlGenericCmdPtr_t, SmlAdd_t, *SmlAddPtr_t, SmlCopy_t, *SmlCopyPtr_t, SmlReplace_t,
    *SmlReplacePtr_t, SmlDelete_t, *SmlDeletePtr_t, SmlMove_t, *SmlMovePtr_t;

typedef struct sml_alert_s {
    SmlProtoElement_t elementType;  // SML_PE_ALERT
    SmlPcdataPtr_t cmdID;
    Flag_t flags;  // SmlNoResp_f
    SmlCredPtr_t cred;
    SmlPcdataPtr_t data;        // alert code
    SmlPcdataPtr_t correlator;  // DS 1.2
    SmlItemListPtr_t itemList;
} SmlAlert_t, *SmlAlertPtr_t;

// Atomic and Sequence (their commands travel as separate callbacks between start and end).
typedef struct sml_atomic_s {
    SmlProtoElement_t elementType;  // SML_PE_ATOMIC_START or SML_PE_SEQUENCE_START
    SmlPcdataPtr_t cmdID;
    Flag_t flags;  // SmlNoResp_f
    SmlPcdataPtr_t meta;
} SmlAtomic_t, *SmlAtomicPtr_t, SmlSequence_t, *SmlSequencePtr_t;

// Sync (its commands travel as separate callbacks between start and end).
typedef struct sml_sync_s {
    SmlProtoElement_t elementType;  // SML_PE_SYNC_START
    SmlPcdataPtr_t cmdID;
    Flag_t flags;  // SmlNoResp_f
    SmlCredPtr_t cred;
    SmlTargetPtr_t target;
    SmlSourcePtr_t source;
    SmlPcdataPtr_t meta;
    SmlPcdataPtr_t noc;  // NumberOfChanges
} SmlSync_t, *SmlSyncPtr_t;

typedef struct sml_exec_s {
    SmlProtoElement_t elementType;  // SML_PE_EXEC
    SmlPcdataPtr_t cmdID;
    Flag_t flags;  // SmlNoResp_f
    SmlCredPtr_t cred;
    SmlPcdataPtr_t meta;
    SmlPcdataPtr_t correlator;
    SmlItemPtr_t item;
} SmlExec_t, *SmlExecPtr_t;

// Get, Put.
typedef struct sml_get_put_s {
    SmlProtoElement_t elementType;  // SML_PE_GET or SML_PE_PUT
    SmlPcdataPtr_t cmdID;
    Flag_t flags;  // SmlNoResp_f
    SmlPcdataPtr_t lang;
    SmlCredPtr_t cred;
    SmlPcdataPtr_t meta;
    SmlItemListPtr_t itemList;
} SmlGetPut_t, *SmlGetPutPtr_t, SmlGet_t, *SmlGetPtr_t, SmlPut_t, *SmlPutPtr_t;

typedef struct sml_map_item_s {
    SmlTargetPtr_t target;
    SmlSourcePtr_t source;
} SmlMapItem_t, *SmlMapItemPtr_t;

typedef struct sml_map_item_list_s {
    SmlMapItemPtr_t mapItem;
    struct sml_map_item_list_s* next;
} SmlMapItemList_t, *SmlMapItemListPtr_t;

typedef struct sml_map_s {
    SmlProtoElement_t elementType;  // SML_PE_MAP
    SmlPcdataPtr_t cmdID;
    SmlTargetPtr_t target;
    SmlSourcePtr_t source;
    SmlCredPtr_t cred;
    SmlPcdataPtr_t meta;
    SmlMapItemListPtr_t mapItemList;
} SmlMap_t, *SmlMapPtr_t;

typedef struct sml_results_s {
    SmlProtoElement_t elementType;  // SML_PE_RESULTS
    SmlPcdataPtr_t cmdID;
    SmlPcdataPtr_t msgRef;
    SmlPcdataPtr_t cmdRef;
    SmlPcdataPtr_t meta;
    SmlPcdataPtr_t targetRef;
    SmlPcdataPtr_t sourceRef;
    SmlItemListPtr_t itemList;
} SmlResults_t, *SmlResultsPtr_t;

typedef struct sml_search_s {
    SmlProtoElement_t elementType;  // SML_PE_SEARCH
    SmlPcdataPtr_t cmdID;
    Flag_t flags;  // SmlNoResp_f, SmlNoResults_f
    SmlCredPtr_t cred;
    SmlTargetPtr_t target;
    SmlSourceListPtr_t sourceList;
    SmlPcdataPtr_t lang;
    SmlPcdataPtr_t meta;
    SmlPcdataPtr_t data;
} SmlSearch_t, *SmlSearchPtr_t;

typedef struct sml_target_ref_list_s {
    SmlPcdataPtr_t targetRef;
    struct sml_target_ref_list_s* next;
} SmlTargetRefList_t, *SmlTargetRefListPtr_t;

typedef struct sml_source_ref_list_s {
    SmlPcdataPtr_t sourceRef;
    struct sml_source_ref_list_s* next;
} SmlSourceRefList_t, *SmlSourceRefListPtr_t;

typedef struct sml_status_s {
    SmlProtoElement_t elementType;  // SML_PE_STATUS
    SmlPcdataPtr_t cmdID;
    SmlPcdataPtr_t msgRef;
    SmlPcdataPtr_t cmdRef;
    SmlPcdataPtr_t cmd;
    SmlTargetRefListPtr_t targetRefList;
    SmlSourceRefListPtr_t sourceRefList;
    SmlCredPtr_t cred;
    SmlChalPtr_t chal;
    SmlPcdataPtr_t data;
    SmlItemListPtr_t itemList;
} SmlStatus_t, *SmlStatusPtr_t;

// Allocators return zeroed structures with elementType set (null when memory runs out); the
// caller owns them.
SmlSyncHdrPtr_t smlAllocSyncHdr();
SmlCredPtr_t smlAllocCred();
SmlChalPtr_t smlAllocChal();
SmlTargetPtr_t smlAllocTarget();
SmlSourcePtr_t smlAllocSource();
SmlSourceListPtr_t smlAllocSourceList();
SmlSourceParentPtr_t smlAllocSourceParent();
SmlTargetParentPtr_t smlAllocTargetParent();
SmlFilterPtr_t smlAllocFilter();
SmlFieldPtr_t smlAllocField();
SmlRecordPtr_t smlAllocRecord();
SmlItemPtr_t smlAllocItem();
SmlItemListPtr_t smlAllocItemList();
SmlTargetRefListPtr_t smlAllocTargetRefList();
SmlSourceRefListPtr_t smlAllocSourceRefList();
SmlAlertPtr_t smlAllocAlert();
SmlStatusPtr_t smlAllocStatus();
SmlResultsPtr_t smlAllocResults();
SmlSyncPtr_t smlAllocSync();
SmlAddPtr_t smlAllocAdd();
SmlCopyPtr_t smlAllocCopy();
SmlReplacePtr_t smlAllocReplace();
SmlDeletePtr_t smlAllocDelete();
SmlMovePtr_t smlAllocMove();
SmlGetPtr_t smlAllocGet();
SmlPutPtr_t smlAllocPut();
SmlMapPtr_t smlAllocMap();
SmlMapItemPtr_t smlAllocMapItem();
SmlMapItemListPtr_t smlAllocMapItemList();
SmlAtomicPtr_t smlAllocAtomic();
SmlSequencePtr_t smlAllocSequence();
SmlExecPtr_t smlAllocExec();
SmlSearchPtr_t smlAllocSearch();

// Release a structure and everything it owns; null is accepted.
void smlFreeSyncHdr(SmlSyncHdrPtr_t hdr);
void smlFreeCredPtr(SmlCredPtr_t cred);
void smlFreeChalPtr(SmlChalPtr_t chal);
void smlFreeSourceTargetPtr(SmlSourcePtr_t sourceOrTarget);
void smlFreeSourceList(SmlSourceListPtr_t list);
void smlFreeSourceTargetParentPtr(SmlSourceParentPtr_t parent);
void smlFreeFilterPtr(SmlFilterPtr_t filter);
void smlFreeFieldOrRecordPtr(SmlFieldPtr_t fieldOrRecord);
void smlFreeItemPtr(SmlItemPtr_t item);
void smlFreeItemList(SmlItemListPtr_t list);
void smlFreeTargetRefList(SmlTargetRefListPtr_t list);
void smlFreeSourceRefList(SmlSourceRefListPtr_t list);
void smlFreeGeneric(SmlGenericCmdPtr_t cmd);
void smlFreeAlert(SmlAlertPtr_t alert);
void smlFreeStatus(SmlStatusPtr_t status);
void smlFreeResults(SmlResultsPtr_t results);
void smlFreeSync(SmlSyncPtr_t sync);
void smlFreeGetPut(SmlGetPutPtr_t cmd);
void smlFreeMap(SmlMapPtr_t map);
void smlFreeMapItemPtr(SmlMapItemPtr_t mapItem);
void smlFreeMapItemList(SmlMapItemListPtr_t list);
void smlFreeAtomic(SmlAtomicPtr_t atomicOrSequence);
void smlFreeExec(SmlExecPtr_t exec);
void smlFreeSearch(SmlSearchPtr_t search);

// Frees any element by its elementType (header, commands, Atomic/Sequence/Sync starts); null
// is accepted. An element of unknown type is left alone.
void smlFreeProtoElement(void* element);

// New deep copy of an Item; null for null input or when memory runs out.
SmlItemPtr_t smlItemDup(const SmlItem_t* item);
