// DevInf 1.2 (also 1.1): device information, carried as extension PCDATA (SML_EXT_DEVINF) in
// the Data of a Results or Put item.
//
// Ownership: every pointer field is owned by the structure that holds it and released by the
// smlFree... call of the outermost structure. Absent elements are null pointers; lists end in
// a null `next`.
#pragma once

#include "platform/smllib/sml_metinf.h"
#include "platform/smllib/sml_pcdata.h"
#include "platform/smllib/sml_types.h"

// DevInf flags.
constexpr Flag_t SmlDevInfUTC_f = 0x0001;               // DevInf: UTC
constexpr Flag_t SmlDevInfNOfM_f = 0x0002;              // DevInf: SupportNumberOfChanges
constexpr Flag_t SmlDevInfLargeObject_f = 0x0004;       // DevInf: SupportLargeObjs
constexpr Flag_t SmlDevInfSharedMem_f = 0x0008;         // DSMem: SharedMem
constexpr Flag_t SmlDevInfHierarchicalSync_f = 0x0010;  // DataStore: SupportHierarchicalSync
constexpr Flag_t SmlDevInfNoTruncate_f = 0x0020;        // Property: NoTruncate
constexpr Flag_t SmlDevInfFieldLevel_f = 0x0040;        // CTCap: FieldLevel

// Rx-Pref, Rx, Tx-Pref, Tx, Filter-Rx: a content type and its version.
typedef struct sml_devinf_xmit_s {
    SmlPcdataPtr_t cttype;
    SmlPcdataPtr_t verct;
} SmlDevInfXmit_t, *SmlDevInfXmitPtr_t;

typedef struct sml_devinf_xmitlist_s {
    SmlDevInfXmitPtr_t data;
    struct sml_devinf_xmitlist_s* next;
} SmlDevInfXmitList_t, *SmlDevInfXmitListPtr_t;

typedef struct sml_devinf_dsmem_s {
    Flag_t flags;  // SmlDevInfSharedMem_f
    SmlPcdataPtr_t maxmem;
    SmlPcdataPtr_t maxid;
} SmlDevInfDSMem_t, *SmlDevInfDSMemPtr_t;

typedef struct sml_devinf_synccap_s {
    SmlPcdataListPtr_t synctype;  // SyncType values 1..7 (and extensions)
} SmlDevInfSyncCap_t, *SmlDevInfSyncCapPtr_t;

// A Property or a PropParam of a CTCap: PropName/ParamName, DataType, MaxOccur, MaxSize,
// NoTruncate, ValEnum list, DisplayName. (DevInf 1.1 writes MaxSize as Size.)
typedef struct sml_devinf_ctdata_s {
    SmlPcdataPtr_t name;
    SmlPcdataPtr_t dname;
    SmlPcdataListPtr_t valenum;
    SmlPcdataPtr_t datatype;
    SmlPcdataPtr_t maxsize;
    SmlPcdataPtr_t maxoccur;
    Flag_t flags;  // SmlDevInfNoTruncate_f
} SmlDevInfCTData_t, *SmlDevInfCTDataPtr_t;

typedef struct sml_devinf_ctdatalist_s {
    SmlDevInfCTDataPtr_t data;
    struct sml_devinf_ctdatalist_s* next;
} SmlDevInfCTDataList_t, *SmlDevInfCTDataListPtr_t;

// A Property with its PropParam list.
typedef struct sml_devinf_ctdataprop_s {
    SmlDevInfCTDataPtr_t prop;
    SmlDevInfCTDataListPtr_t param;
} SmlDevInfCTDataProp_t, *SmlDevInfCTDataPropPtr_t;

typedef struct sml_devinf_ctdataproplist_s {
    SmlDevInfCTDataPropPtr_t data;
    struct sml_devinf_ctdataproplist_s* next;
} SmlDevInfCTDataPropList_t, *SmlDevInfCTDataPropListPtr_t;

typedef struct sml_devinf_ctcap_s {
    SmlPcdataPtr_t cttype;
    SmlPcdataPtr_t verct;  // DevInf 1.2 only
    Flag_t flags;          // SmlDevInfFieldLevel_f
    SmlDevInfCTDataPropListPtr_t prop;
} SmlDevInfCTCap_t, *SmlDevInfCTCapPtr_t;

typedef struct sml_devinf_ctcaplist_s {
    SmlDevInfCTCapPtr_t data;
    struct sml_devinf_ctcaplist_s* next;
} SmlDevInfCTCapList_t, *SmlDevInfCTCapListPtr_t;

typedef struct sml_devinf_filtercap_s {
    SmlPcdataPtr_t cttype;
    SmlPcdataPtr_t verct;
    SmlPcdataListPtr_t filterkeyword;
    SmlPcdataListPtr_t propname;
} SmlDevInfFilterCap_t, *SmlDevInfFilterCapPtr_t;

typedef struct sml_devinf_filtercaplist_s {
    SmlDevInfFilterCapPtr_t data;
    struct sml_devinf_filtercaplist_s* next;
} SmlDevInfFilterCapList_t, *SmlDevInfFilterCapListPtr_t;

typedef struct sml_devinf_datastore_s {
    SmlPcdataPtr_t sourceref;
    SmlPcdataPtr_t displayname;
    SmlPcdataPtr_t maxguidsize;
    SmlDevInfXmitPtr_t rxpref;
    SmlDevInfXmitListPtr_t rx;
    SmlDevInfXmitPtr_t txpref;
    SmlDevInfXmitListPtr_t tx;
    SmlDevInfCTCapListPtr_t ctcap;  // DevInf 1.2: per data store
    SmlDevInfDSMemPtr_t dsmem;
    Flag_t flags;  // SmlDevInfHierarchicalSync_f
    SmlDevInfSyncCapPtr_t synccap;
    SmlDevInfXmitListPtr_t filterrx;
    SmlDevInfFilterCapListPtr_t filtercap;
} SmlDevInfDatastore_t, *SmlDevInfDatastorePtr_t;

typedef struct sml_devinf_datastorelist_s {
    SmlDevInfDatastorePtr_t data;
    struct sml_devinf_datastorelist_s* next;
} SmlDevInfDatastoreList_t, *SmlDevInfDatastoreListPtr_t;

typedef struct sml_devinf_ext_s {
    SmlPcdataPtr_t xnam;
    SmlPcdataListPtr_t xval;
} SmlDevInfExt_t, *SmlDevInfExtPtr_t;

typedef struct sml_devinf_extlist_s {
    SmlDevInfExtPtr_t data;
    struct sml_devinf_extlist_s* next;
} SmlDevInfExtList_t, *SmlDevInfExtListPtr_t;

typedef struct sml_devinf_devinf_s {
    SmlPcdataPtr_t verdtd;  // "1.2" or "1.1"; selects the DevInf document version
    SmlPcdataPtr_t man;
    SmlPcdataPtr_t mod;
    SmlPcdataPtr_t oem;
    SmlPcdataPtr_t fwv;
    SmlPcdataPtr_t swv;
    SmlPcdataPtr_t hwv;
    SmlPcdataPtr_t devid;
    SmlPcdataPtr_t devtyp;
    Flag_t flags;  // SmlDevInfUTC_f, SmlDevInfNOfM_f, SmlDevInfLargeObject_f
    SmlDevInfDatastoreListPtr_t datastore;
    SmlDevInfCTCapListPtr_t ctcap;  // DevInf 1.1: one list for the device
    SmlDevInfExtListPtr_t ext;
} SmlDevInfDevInf_t, *SmlDevInfDevInfPtr_t;

// Allocators return zeroed structures (null when memory runs out); the caller owns them.
SmlDevInfDevInfPtr_t smlAllocDevInfDevInf();
SmlDevInfDatastorePtr_t smlAllocDevInfDatastore();
SmlDevInfDatastoreListPtr_t smlAllocDevInfDatastoreList();
SmlDevInfXmitPtr_t smlAllocDevInfXmit();
SmlDevInfXmitListPtr_t smlAllocDevInfXmitList();
SmlDevInfDSMemPtr_t smlAllocDevInfDSMem();
SmlDevInfSyncCapPtr_t smlAllocDevInfSyncCap();
SmlDevInfCTCapPtr_t smlAllocDevInfCTCap();
SmlDevInfCTCapListPtr_t smlAllocDevInfCTCapList();
SmlDevInfCTDataPtr_t smlAllocDevInfCTData();
SmlDevInfCTDataListPtr_t smlAllocDevInfCTDataList();
SmlDevInfCTDataPropPtr_t smlAllocDevInfCTDataProp();
SmlDevInfCTDataPropListPtr_t smlAllocDevInfCTDataPropList();
SmlDevInfFilterCapPtr_t smlAllocDevInfFilterCap();
SmlDevInfFilterCapListPtr_t smlAllocDevInfFilterCapList();
SmlDevInfExtPtr_t smlAllocDevInfExt();
SmlDevInfExtListPtr_t smlAllocDevInfExtList();

// Release a structure and everything it owns; null is accepted.
void smlFreeDevInfDevInf(SmlDevInfDevInfPtr_t devinf);
void smlFreeDevInfDatastore(SmlDevInfDatastorePtr_t datastore);
void smlFreeDevInfDatastoreList(SmlDevInfDatastoreListPtr_t list);
void smlFreeDevInfXmit(SmlDevInfXmitPtr_t xmit);
void smlFreeDevInfXmitList(SmlDevInfXmitListPtr_t list);
void smlFreeDevInfDSMem(SmlDevInfDSMemPtr_t dsmem);
void smlFreeDevInfSynccap(SmlDevInfSyncCapPtr_t synccap);
void smlFreeDevInfCTCap(SmlDevInfCTCapPtr_t ctcap);
void smlFreeDevInfCTCapList(SmlDevInfCTCapListPtr_t list);
void smlFreeDevInfCTData(SmlDevInfCTDataPtr_t data);
void smlFreeDevInfCTDataList(SmlDevInfCTDataListPtr_t list);
void smlFreeDevInfCTDataProp(SmlDevInfCTDataPropPtr_t prop);
void smlFreeDevInfCTDataPropList(SmlDevInfCTDataPropListPtr_t list);
void smlFreeDevInfFilterCap(SmlDevInfFilterCapPtr_t filtercap);
void smlFreeDevInfFilterCapList(SmlDevInfFilterCapListPtr_t list);
void smlFreeDevInfExt(SmlDevInfExtPtr_t ext);
void smlFreeDevInfExtList(SmlDevInfExtListPtr_t list);

// New deep copy; null for null input or when memory runs out.
SmlDevInfDevInfPtr_t smlDevInfDup(const SmlDevInfDevInf_t* devinf);

// New extension PCDATA taking ownership of devinf. Null when memory runs out (devinf is freed).
SmlPcdataPtr_t smlDevInf2Pcdata(SmlDevInfDevInfPtr_t devinf);
// The DevInf inside a Data PCDATA, or null. Borrowed: lives as long as the PCDATA.
SmlDevInfDevInfPtr_t smlPcdata2DevInf(const SmlPcdata_t* pcdata);
