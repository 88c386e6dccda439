/*
 * Builds the PC's DevInf tree with the toolkit's allocators: a device with one "Contacts"
 * datastore, vCard 2.1 in both directions and sync types 1 to 7. The unique_ptr owns the root, so
 * every early return on a failed allocation frees whatever has been attached to the tree so far.
 */
#include "syncml/engine/dev_inf_builder.h"

#include <memory>
#include <string>

#include "syncml/engine/sml_helpers.h"

using keelson::newPcdata;

namespace {

// Null when the toolkit allocation fails; the caller checks both uses.
SmlDevInfXmitPtr_t vcard21() {
    SmlDevInfXmitPtr_t xmit = smlAllocDevInfXmit();
    if (xmit == nullptr)
        return nullptr;
    xmit->cttype = newPcdata("text/x-vcard");
    xmit->verct = newPcdata("2.1");
    return xmit;
}

}  // namespace

SmlDevInfDevInfPtr_t buildPcDevInf() {
    std::unique_ptr<SmlDevInfDevInf_t, decltype(&smlFreeDevInfDevInf)> devinf(smlAllocDevInfDevInf(),
                                                                              &smlFreeDevInfDevInf);
    if (!devinf)
        return nullptr;
    devinf->verdtd = newPcdata("1.2");
    devinf->devid = newPcdata("PC");
    devinf->devtyp = newPcdata("PC");
    devinf->flags = 2;

    devinf->datastore = smlAllocDevInfDatastoreList();
    if (devinf->datastore == nullptr)
        return nullptr;
    SmlDevInfDatastorePtr_t store = smlAllocDevInfDatastore();
    if (store == nullptr)
        return nullptr;
    // The store is attached only after its own null check, so a failed allocation leaves nothing
    // unowned.
    devinf->datastore->data = store;
    store->sourceref = newPcdata("Contacts");
    store->displayname = newPcdata("Contacts");
    store->rxpref = vcard21();
    store->txpref = vcard21();
    if (store->rxpref == nullptr || store->txpref == nullptr)
        return nullptr;
    store->synccap = smlAllocDevInfSyncCap();
    if (store->synccap == nullptr)
        return nullptr;
    // `tail` points at the link to fill next, so each new list node is appended without walking
    // the list.
    SmlPcdataListPtr_t* tail = &store->synccap->synctype;
    // One list node per sync type, 1 through 7, in rising order.
    for (int type = 1; type <= 7; ++type) {
        *tail = smlAllocPcdataList();
        if (*tail == nullptr)
            return nullptr;
        (*tail)->data = newPcdata(std::to_string(type));
        tail = &(*tail)->next;
    }
    // release hands the whole tree to the caller, who frees it with smlFreeDevInfDevInf.
    return devinf.release();
}
