/*
 * Turns a ServedDevInf value into the toolkit's DevInf structure and finds a served store by its
 * URI. buildServedDevInf checks every store first, then allocates the DevInf under a unique_ptr
 * bound to the toolkit's free function. It fills each DataStore through fillStore and fillTypes.
 * Each allocation is linked into the DevInf as soon as it is made, so an early null return frees
 * everything built so far along with the DevInf.
 */
#include "syncml/engine/served_dev_inf.h"

#include <memory>
#include <string>

#include "syncml/engine/sml_helpers.h"

using keelson::newPcdata;

namespace {

// Returns null when the Xmit cannot be allocated. newPcdata itself throws rather than returning
// null.
SmlDevInfXmitPtr_t newXmit(const ServedContentType& type) {
    SmlDevInfXmitPtr_t xmit = smlAllocDevInfXmit();
    if (xmit == nullptr)
        return nullptr;
    xmit->cttype = newPcdata(type.type);
    xmit->verct = newPcdata(type.version);
    return xmit;
}

// The first type as the preferred one, the others listed after it. False when memory runs out.
bool fillTypes(const std::vector<ServedContentType>& types, SmlDevInfXmitPtr_t* preferred,
               SmlDevInfXmitListPtr_t* others) {
    *preferred = newXmit(types.front());
    if (*preferred == nullptr)
        return false;
    // Each further type gets its own list node, appended through the pointer-to-next so order is
    // kept. A single type leaves the list empty.
    for (size_t i = 1; i < types.size(); ++i) {
        *others = smlAllocDevInfXmitList();
        if (*others == nullptr)
            return false;
        (*others)->data = newXmit(types[i]);
        if ((*others)->data == nullptr)
            return false;
        others = &(*others)->next;
    }
    return true;
}

// Fills a zeroed DataStore (owned by the DevInf already). False when memory runs out.
bool fillStore(const ServedDataStore& served, SmlDevInfDatastorePtr_t store) {
    store->sourceref = newPcdata(served.sourceRef);
    store->flags = served.hierarchical ? SmlDevInfHierarchicalSync_f : 0;
    if (!served.displayName.empty())
        store->displayname = newPcdata(served.displayName);
    if (!fillTypes(served.receives, &store->rxpref, &store->rx) || !fillTypes(served.sends, &store->txpref, &store->tx))
        return false;
    store->synccap = smlAllocDevInfSyncCap();
    if (store->synccap == nullptr)
        return false;
    SmlPcdataListPtr_t* tail = &store->synccap->synctype;
    // Each sync type becomes a decimal PCDATA node in SyncCap, in the order given; no types leaves
    // SyncCap with an empty list.
    for (const int type : served.syncTypes) {
        *tail = smlAllocPcdataList();
        if (*tail == nullptr)
            return false;
        (*tail)->data = newPcdata(std::to_string(type));
        tail = &(*tail)->next;
    }
    return true;
}

}  // namespace

// Linear search by exact string equality; the first match wins when SourceRefs repeat.
const ServedDataStore* findServedStore(const ServedDevInf& served, const std::string& uri) {
    for (const ServedDataStore& store : served.stores) {
        if (store.sourceRef == uri)
            return &store;
    }
    return nullptr;
}

SmlDevInfDevInfPtr_t buildServedDevInf(const ServedDevInf& served, bool largeObjects) {
    // Checked up front because fillTypes reads the first type of each list, which an empty vector
    // lacks.
    for (const ServedDataStore& store : served.stores) {
        if (store.receives.empty() || store.sends.empty())
            return nullptr;
    }
    std::unique_ptr<SmlDevInfDevInf_t, decltype(&smlFreeDevInfDevInf)> devinf(smlAllocDevInfDevInf(),
                                                                              &smlFreeDevInfDevInf);
    if (!devinf)
        return nullptr;
    devinf->verdtd = newPcdata("1.2");
    devinf->devid = newPcdata(served.devId);
    devinf->devtyp = newPcdata(served.devType);
    // The engine counts the changes of every Sync it sends (NumberOfChanges).
    devinf->flags = SmlDevInfNOfM_f | (largeObjects ? SmlDevInfLargeObject_f : 0);
    SmlDevInfDatastoreListPtr_t* tail = &devinf->datastore;
    for (const ServedDataStore& servedStore : served.stores) {
        *tail = smlAllocDevInfDatastoreList();
        if (*tail == nullptr)
            return nullptr;
        (*tail)->data = smlAllocDevInfDatastore();
        // On a failed fill the partly filled store is already linked into the list, so returning
        // null lets the unique_ptr free it.
        if ((*tail)->data == nullptr || !fillStore(servedStore, (*tail)->data))
            return nullptr;
        tail = &(*tail)->next;
    }
    return devinf.release();
}
