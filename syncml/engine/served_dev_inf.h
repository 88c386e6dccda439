// ServedDevInf: what a host that serves stores of its own (not the e-mail program's phone
// session) says about itself in the device information the engine returns for a Get, and in
// the Meta of its Alerts. A client reads it to find the database it alerts, the content types
// it may send, the sync types it may ask for and whether it may split an item over several
// messages; without a matching DataStore a client syncs blind and sends no large object.
//
// Ownership: a plain value; the host builds it and hands it to the profile
// (CDeviceProfile::m_pServedDevInf), which shares it read-only with every copy.
// Threads: immutable once handed over; any thread may read it.
#pragma once

#include <string>
#include <vector>

#include "platform/smllib/sml_devinf.h"

// A content type with its version (CTType, VerCT).
struct ServedContentType {
    std::string type;
    std::string version;
};

// One served store: a DataStore of the DevInf.
struct ServedDataStore {
    std::string sourceRef;    // the store's URI: what a client's Alert targets
    std::string displayName;  // empty: none written
    // What the store takes from a client; the first is Rx-Pref, the rest Rx. Never empty.
    std::vector<ServedContentType> receives;
    // What the store sends; the first is Tx-Pref, the rest Tx. Never empty.
    std::vector<ServedContentType> sends;
    // SyncCap: SYNC_SYNC_TYPE values the store takes part in (1 two-way ... 7 server alerted).
    std::vector<int> syncTypes;
    // Folders inside the store (SupportHierarchicalSync): its changes then name their parent
    // (SourceParent, TargetParent). A flat store's items never do.
    bool hierarchical = false;
};

struct ServedDevInf {
    std::string devId;    // DevID: what the host calls itself
    std::string devType;  // DevTyp ("server", "workstation", ...)
    // SupportLargeObjs: the host takes items split over several messages (the profile's large
    // objects must be on too). The engine then also announces its bound on one object
    // (CDeviceProfile::m_nMaxIncomingObjectSize) as MaxObjSize in the Meta of its Alerts.
    bool largeObjects = true;
    std::vector<ServedDataStore> stores;
};

// A new DevInf 1.2 describing `served` (flags: SupportNumberOfChanges, and SupportLargeObjs
// when `largeObjects`: the session's large objects, served.largeObjects and the profile's switch
// together); the caller owns it (smlFreeDevInfDevInf). Null when memory runs out or a store
// lacks a content type either way.
SmlDevInfDevInfPtr_t buildServedDevInf(const ServedDevInf& served, bool largeObjects);

// The served store a client addresses as `uri` (its SourceRef); null when none is.
const ServedDataStore* findServedStore(const ServedDevInf& served, const std::string& uri);
