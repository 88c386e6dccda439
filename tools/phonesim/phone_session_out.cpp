// What the phone sends: its Alerts and DevInf, its own changes (split to fit MaxMsgSize), the
// Map of its LUIDs, Alert 222, and the commit at the end of a completed session.
#include <algorithm>
#include <limits>
#include <new>

#include "platform/smllib/sml_codec.h"
#include "platform/smllib/sml_codes.h"
#include "platform/win/debug_out.h"
#include "tools/phonesim/email_objects.h"
#include "tools/phonesim/phone_session.h"
#include "tools/phonesim/sml_build.h"

namespace phonesim {

namespace {

// Room kept in a message for the command around a piece of data (tags, LUIDs, parents, Meta).
constexpr size_t kCommandOverhead = 600;
// A chunk smaller than this is not worth sending: the object waits for the next message
// (unless it is the first thing in this one).
constexpr size_t kMinChunk = 256;

// Turns a null from an smlAlloc* call into std::bad_alloc, so each allocation below can be chained
// in one expression without its own check.
template <typename T>
T* need(T* p) {
    if (p == nullptr) {
        throw std::bad_alloc();
    }
    return p;
}

// Appends through a pointer to the last `next` field, so the first node needs no special case and
// the order of `values` is kept; an empty initializer list gives nullptr.
SmlPcdataListPtr_t pcdataList(std::initializer_list<const char*> values) {
    SmlPcdataListPtr_t head = nullptr;
    SmlPcdataListPtr_t* tail = &head;
    for (const char* v : values) {
        *tail = need(smlAllocPcdataList());
        (*tail)->data = sml::Str(v);
        tail = &(*tail)->next;
    }
    return head;
}

// One content type and version pair, as DevInf Rx/Tx entries use.
SmlDevInfXmitPtr_t xmit(const char* type, const char* version) {
    SmlDevInfXmitPtr_t x = need(smlAllocDevInfXmit());
    x->cttype = sml::Str(type);
    x->verct = sml::Str(version);
    return x;
}

// A list of exactly one Xmit entry.
SmlDevInfXmitListPtr_t xmitList(const char* type, const char* version) {
    SmlDevInfXmitListPtr_t list = need(smlAllocDevInfXmitList());
    list->data = xmit(type, version);
    return list;
}

// A CTCap listing exactly the properties the phone reads and writes for a content type.
SmlDevInfCTCapListPtr_t ctcap(const char* type, std::initializer_list<const char*> properties) {
    SmlDevInfCTCapListPtr_t list = need(smlAllocDevInfCTCapList());
    list->data = need(smlAllocDevInfCTCap());
    list->data->cttype = sml::Str(type);
    list->data->verct = sml::Str("1.2");
    // `tail` starts at the CTCap's own prop field, so the first property lands there and each
    // later one in the previous node's `next`.
    SmlDevInfCTDataPropListPtr_t* tail = &list->data->prop;
    for (const char* name : properties) {
        *tail = need(smlAllocDevInfCTDataPropList());
        (*tail)->data = need(smlAllocDevInfCTDataProp());
        (*tail)->data->prop = need(smlAllocDevInfCTData());
        (*tail)->data->prop->name = sml::Str(name);
        tail = &(*tail)->next;
    }
    return list;
}

}  // namespace

// The smaller of the phone's own MaxMsgSize and the PC's; a zero from the PC counts as not
// announced, so only the option applies. Example: option 10000, PC 8000 gives 8000.
size_t PhoneSession::messageLimit() const {
    size_t limit = m_options.maxMsgSize;
    if (m_pcMaxMsgSize > 0) {
        limit = std::min<size_t>(limit, m_pcMaxMsgSize);
    }
    return limit;
}

// Measures by encoding the whole message as built so far; an encoding failure returns the largest
// size_t, so every comparison with the limit treats it as too large. The 16 extra bytes leave room
// for the Final element that finish adds later.
size_t PhoneSession::encodedSize(const SmlMessage& message, SmlEncoding_t encoding) const {
    std::string bytes;
    if (smlEncodeMessage(message, encoding, bytes) != SML_ERR_OK) {
        return std::numeric_limits<size_t>::max();
    }
    return bytes.size() + 16;  // Final
}

// One Alert per datastore, carrying the code chosen in ds.alert and the phone's anchors; Last is
// left out when no earlier session stored one.
void PhoneSession::addAlerts(Reply& reply) {
    for (size_t i = 0; i < m_stores.size(); ++i) {
        const Datastore& ds = m_stores[i];
        SmlAlertPtr_t alert = need(smlAllocAlert());
        reply.message.add(SML_PE_ALERT, alert);
        const std::string cmdId = reply.cmdId();
        alert->cmdID = sml::Str(cmdId);
        alert->data = sml::Str(std::to_string(ds.alert));
        SmlItemPtr_t item = sml::NewItem();
        alert->itemList = sml::ItemList(item);
        item->target = sml::Target(ds.pcUri);
        item->source = sml::Target(ds.path);
        SmlMetInfMetInfPtr_t meta = sml::NewMeta();
        item->meta = sml::MetaPcdata(meta);
        meta->anchor = need(smlAllocMetInfAnchor());
        if (!ds.stored.phoneLast.empty()) {
            meta->anchor->last = sml::Str(ds.stored.phoneLast);
        }
        meta->anchor->next = sml::Str(ds.phoneNext);
        meta->maxobjsize = sml::Str(std::to_string(m_options.maxObjSize));
        // Pairs m_msgId with the CmdID just issued, so the PC's Status for this Alert can be
        // traced to its datastore; this matches only if m_msgId already holds the ID of the
        // message being built.
        m_alertStore[{m_msgId, std::stoi(cmdId)}] = i;
    }
}

SmlPcdataPtr_t PhoneSession::buildDevInf() const {
    SmlDevInfDevInfPtr_t devinf = need(smlAllocDevInfDevInf());
    SmlPcdataPtr_t wrapped = smlDevInf2Pcdata(devinf);  // owns devinf from here on
    if (wrapped == nullptr) {
        throw std::bad_alloc();
    }
    // From here on an exception would leave `wrapped` holding a half-filled DevInf; the catch
    // frees the wrapper, which also frees devinf, and rethrows.
    try {
        devinf->verdtd = sml::Str("1.2");
        devinf->man = sml::Str("phonesim");
        devinf->mod = sml::Str("phonesim");
        devinf->swv = sml::Str("1.0");
        devinf->hwv = sml::Str("1.0");
        devinf->fwv = sml::Str("1.0");
        devinf->devid = sml::Str(m_options.deviceId);
        devinf->devtyp = sml::Str("phone");
        devinf->flags = SmlDevInfUTC_f | SmlDevInfNOfM_f | SmlDevInfLargeObject_f;
        SmlDevInfDatastoreListPtr_t* tail = &devinf->datastore;
        // One DevInf datastore per session datastore, in m_stores order; the folder path serves as
        // both SourceRef and display name, email objects are preferred in both directions and
        // folder objects are also accepted.
        for (const Datastore& ds : m_stores) {
            *tail = need(smlAllocDevInfDatastoreList());
            SmlDevInfDatastorePtr_t store = need(smlAllocDevInfDatastore());
            (*tail)->data = store;
            tail = &(*tail)->next;
            store->sourceref = sml::Str(ds.path);
            store->displayname = sml::Str(ds.path);
            store->maxguidsize = sml::Str("20");
            store->rxpref = xmit(kEmailObjectType, "1.2");
            store->rx = xmitList(kFolderObjectType, "1.2");
            store->txpref = xmit(kEmailObjectType, "1.2");
            store->tx = xmitList(kFolderObjectType, "1.2");
            store->ctcap = ctcap(kEmailObjectType, {"Email", "read", "forwarded", "replied", "received", "created",
                                                    "modified", "deleted", "flagged", "emailitem"});
            store->ctcap->next = ctcap(kFolderObjectType, {"Folder", "name"});
            store->flags = SmlDevInfHierarchicalSync_f;
            store->synccap = need(smlAllocDevInfSyncCap());
            store->synccap->synctype = pcdataList({"1", "2", "3", "4", "5", "6", "7"});
        }
    } catch (...) {
        smlFreePcdata(wrapped);
        throw;
    }
    return wrapped;
}

// The Meta type follows m_replyEncoding, so the DevInf is declared in the same encoding as the
// message carrying it.
void PhoneSession::addDevInfPut(Reply& reply) {
    SmlPutPtr_t put = need(smlAllocPut());
    reply.message.add(SML_PE_PUT, put);
    put->cmdID = sml::Str(reply.cmdId());
    SmlMetInfMetInfPtr_t meta = sml::NewMeta();
    put->meta = sml::MetaPcdata(meta);
    meta->type = sml::Str(m_replyEncoding == SML_WBXML ? "application/vnd.syncml-devinf+wbxml"
                                                       : "application/vnd.syncml-devinf+xml");
    SmlItemPtr_t item = sml::NewItem();
    put->itemList = sml::ItemList(item);
    item->source = sml::Target("./devinf12");
    item->data = buildDevInf();
}

// One Map per datastore with pairs still unsent: Target is the PC's GUID, Source the phone's LUID.
// Clearing `unmapped` afterwards sends each pair only once; datastores without pairs get no Map
// and use no CmdID.
void PhoneSession::addMaps(Reply& reply) {
    for (Datastore& ds : m_stores) {
        if (ds.unmapped.empty()) {
            continue;
        }
        SmlMapPtr_t map = need(smlAllocMap());
        reply.message.add(SML_PE_MAP, map);
        map->cmdID = sml::Str(reply.cmdId());
        map->target = sml::Target(ds.pcUri);
        map->source = sml::Target(ds.path);
        SmlMapItemListPtr_t* tail = &map->mapItemList;
        for (const auto& [luid, guid] : ds.unmapped) {
            *tail = need(smlAllocMapItemList());
            (*tail)->mapItem = need(smlAllocMapItem());
            (*tail)->mapItem->target = sml::Target(guid);
            (*tail)->mapItem->source = sml::Target(luid);
            tail = &(*tail)->next;
        }
        ds.unmapped.clear();
    }
}

// Alert 222 names only the first datastore; with no datastores it carries no item at all.
void PhoneSession::addAlert222(Reply& reply) {
    SmlAlertPtr_t alert = need(smlAllocAlert());
    reply.message.add(SML_PE_ALERT, alert);
    alert->cmdID = sml::Str(reply.cmdId());
    alert->data = sml::Str(std::to_string(kAlertNextMessage));
    if (!m_stores.empty()) {
        SmlItemPtr_t item = sml::NewItem();
        alert->itemList = sml::ItemList(item);
        item->target = sml::Target(m_stores.front().pcUri);
        item->source = sml::Target(m_stores.front().path);
    }
}

// Fills each datastore's `pending` list according to the alert code agreed for it; datastores
// whose Alert the PC refused get nothing.
void PhoneSession::prepareOwnChanges() {
    for (Datastore& ds : m_stores) {
        if (ds.statusRefused) {
            continue;
        }
        if (ds.alert == kAlertRefreshFromServer) {
            // Refresh from the PC: the phone's copy is replaced by whatever the PC sends.
            for (const StoreItem& item : m_store.DatastoreItems(ds.path)) {
                // Only items directly under the datastore root are deleted here; deeper items are
                // not deleted one by one, and a failed delete is only logged.
                if (item.parentLuid == ds.rootLuid) {
                    if (platform::Status s = m_store.Delete(item.luid); !s) {
                        platform::DebugOutF("phonesim: refresh: %s\n", s.reason().c_str());
                    }
                }
            }
        }
        // Two-way and one-way-from-client send only what changed since the last session.
        if (ds.alert == kAlertTwoWay || ds.alert == kAlertOneWayFromClient) {
            for (const StoreChange& change : m_store.ChangesSince(ds.path)) {
                OutChange out;
                out.type = change.type;
                out.luid = change.luid;
                out.kind = change.kind;
                out.parentLuid = change.parentLuid;
                ds.pending.push_back(out);
                // `out` was already copied into the deque, so the first entry stays a Move; a Move
                // carries no data (loadChange skips it), so changed content goes as a second
                // Replace for the same LUID.
                if (change.type == ChangeType::kMove && change.contentChanged) {
                    out.type = ChangeType::kReplace;
                    ds.pending.push_back(out);
                }
            }
        } else if (ds.alert == kAlertSlowSync || ds.alert == kAlertRefreshFromClient) {
            // Everything, parents first; the PC pairs what it already holds.
            for (const StoreItem& item : m_store.DatastoreItems(ds.path)) {
                // Each item becomes an Add, whether or not it changed since the last session.
                OutChange out;
                out.type = ChangeType::kAdd;
                out.luid = item.luid;
                out.kind = item.kind;
                out.parentLuid = item.parentLuid;
                ds.pending.push_back(out);
            }
        }
    }
}

// Loads the object once and keeps it in `change.data` across chunks; Delete and Move need no data.
// False when the item is gone or its message cannot be read, and the caller then drops the change.
bool PhoneSession::loadChange(const Datastore& ds, OutChange& change) {
    (void)ds;
    if (change.loaded || change.type == ChangeType::kDelete || change.type == ChangeType::kMove) {
        return true;
    }
    const StoreItem* item = m_store.Find(change.luid);
    if (item == nullptr) {
        return false;
    }
    // A folder object is built from the name alone; a message object from its MIME text and its
    // flags.
    if (item->kind == ItemKind::kFolder) {
        change.data = EncodeFolderObject(item->name);
    } else {
        const MessageFlags flags = item->flags;
        std::string mime;
        if (!m_store.ReadMessage(change.luid, &mime).ok()) {
            return false;
        }
        change.data = EncodeEmailObject(mime, flags);
    }
    change.loaded = true;
    return true;
}

// Opens a Sync per datastore and fills it from `pending` until the message is full. At most one
// chunk of a split object goes into a message. False means more remains for a later message; true
// means every pending change has been sent.
bool PhoneSession::addOwnChanges(Reply& reply, SmlEncoding_t encoding) {
    const size_t limit = messageLimit();
    // Size of the message before any change is added, used below to judge whether a postponed
    // object would fit whole in a fresh message.
    const size_t startSize = encodedSize(reply.message, encoding);
    bool firstInMessage = true;
    for (size_t index = 0; index < m_stores.size(); ++index) {
        Datastore& ds = m_stores[index];
        // A datastore whose Sync has not begun is still given a Sync even with nothing pending, so
        // the PC sees one for each datastore it accepted.
        if (ds.statusRefused || (ds.syncSent && ds.pending.empty())) {
            continue;
        }
        SmlSyncPtr_t sync = need(smlAllocSync());
        reply.message.add(SML_PE_SYNC_START, sync);
        const size_t syncIndex = reply.message.body.size() - 1;
        sync->cmdID = sml::Str(reply.cmdId());
        sync->target = sml::Target(ds.pcUri);
        sync->source = sml::Target(ds.path);
        if (!ds.syncSent) {
            // NumberOfChanges goes only in the first message of a datastore's Sync, counting the
            // list as it stood then.
            sync->noc = sml::Str(std::to_string(ds.pending.size()));
        }
        ds.syncSent = true;

        while (!ds.pending.empty()) {
            OutChange& change = ds.pending.front();
            if (!loadChange(ds, change)) {
                ds.pending.pop_front();  // gone from the store since the list was made
                continue;
            }
            const bool hasData = change.type == ChangeType::kAdd || change.type == ChangeType::kReplace;
            const size_t base = encodedSize(reply.message, encoding);
            // Example: limit 10000, base 3000 gives room 10000 - 3000 - 600 = 6400; when base +
            // 600 reaches the limit, room is 0.
            const size_t room = base + kCommandOverhead < limit ? limit - base - kCommandOverhead : 0;
            size_t piece = 0;
            if (hasData) {
                const size_t rest = change.data.size() - change.sent;
                // Example with limit 10000, room 2000 and something already in the message: a
                // fresh object of 5000 bytes with startSize 1500 needs 5000 + 600 + 1500 = 7100
                // and waits to go whole next time; one of 20000 bytes never fits whole and starts
                // with a 2000-byte chunk now. The first thing in a message is always sent, at
                // least kMinChunk bytes.
                if (rest <= room) {
                    piece = rest;
                } else if (!firstInMessage &&
                           (room < kMinChunk || (change.sent == 0 && rest + kCommandOverhead + startSize <= limit))) {
                    return false;  // waits for the next message, where it fits better
                } else {
                    piece = std::max(room, kMinChunk);
                }
            } else if (!firstInMessage && room == 0) {
                return false;
            }

            // Taken once before the loop, so each retry reuses the same CmdID.
            const std::string cmdId = reply.cmdId();
            bool more = false;
            // Adds the command, measures, and if it is too large removes it and shrinks the piece.
            // After five attempts the last one is kept even above the limit. Example: limit 10000,
            // size 10500, piece 3000: excess 500, and 3000 exceeds 500 + 64 + 256, so the piece
            // becomes 2436.
            for (int attempt = 0;; ++attempt) {
                more = hasData && change.sent + piece < change.data.size();
                SmlGenericCmdPtr_t cmd = nullptr;
                switch (change.type) {
                    case ChangeType::kAdd:
                        cmd = need(smlAllocAdd());
                        break;
                    case ChangeType::kReplace:
                        cmd = need(smlAllocReplace());
                        break;
                    case ChangeType::kDelete:
                        cmd = need(smlAllocDelete());
                        break;
                    case ChangeType::kMove:
                        cmd = need(smlAllocMove());
                        break;
                }
                reply.message.add(static_cast<SmlProtoElement_t>(cmd->elementType), cmd,
                                  &reply.message.body[syncIndex]);
                cmd->cmdID = sml::Str(cmdId);
                SmlItemPtr_t item = sml::NewItem();
                cmd->itemList = sml::ItemList(item);
                item->source = sml::Target(change.luid);
                // Items directly under the root carry no SourceParent, except a Move, which names
                // the root as "/".
                const bool atRoot = change.parentLuid == ds.rootLuid || change.parentLuid.empty();
                if (change.type == ChangeType::kMove || !atRoot) {
                    item->sourceParent = need(smlAllocSourceParent());
                    item->sourceParent->locURI = sml::Str(atRoot ? "/" : change.parentLuid);
                }
                if (hasData) {
                    SmlMetInfMetInfPtr_t meta = sml::NewMeta();
                    item->meta = sml::MetaPcdata(meta);
                    meta->type = sml::Str(change.kind == ItemKind::kFolder ? kFolderObjectType : kEmailObjectType);
                    // Size is declared only with the first chunk of an object that is split.
                    if (more && change.sent == 0) {
                        meta->size = sml::Str(std::to_string(change.data.size()));
                    }
                    item->data = sml::Bytes(SML_PCDATA_CDATA, change.data.substr(change.sent, piece));
                    if (more) {
                        item->flags |= SmlMoreData_f;
                    }
                }
                const size_t size = encodedSize(reply.message, encoding);
                if (size <= limit || attempt >= 4) {
                    break;
                }
                // Too large after all: take the command out again and shrink or postpone it.
                auto& children = reply.message.body[syncIndex].children;
                smlFreeProtoElement(children.back().element);
                children.pop_back();
                const size_t excess = size - limit;
                if (!hasData || piece <= excess + 64 + kMinChunk) {
                    if (!firstInMessage) {
                        return false;
                    }
                    piece = hasData ? std::max<size_t>(kMinChunk, piece / 2) : 0;
                } else {
                    piece -= excess + 64;
                }
            }
            // Keyed like the Alerts by (MsgID, CmdID), so the PC's Status can be matched;
            // lastChunk is false for every chunk but the final one.
            m_sent[{m_msgId, std::stoi(cmdId)}] = SentCommand{index, change.luid, change.type, !more};
            firstInMessage = false;
            // After a chunk the message is closed even if room remains, and `sent` marks where the
            // next chunk starts.
            if (more) {
                change.sent += piece;
                m_chunkInFlight = true;
                return false;  // one chunk per message; the rest follows the PC's answer
            }
            ds.pending.pop_front();
        }
    }
    // Reached only when every datastore's `pending` list is empty.
    m_chunkInFlight = false;
    return true;
}

// Commits each datastore the PC agreed to, keeping as changes for the next session the LUIDs not
// known to have arrived. If one commit fails the session fails at once; datastores already
// committed stay committed, and the outcome becomes kCompleted only after all succeed.
void PhoneSession::commit() {
    for (Datastore& ds : m_stores) {
        if (ds.statusRefused || !ds.pcAlertSeen) {
            continue;  // nothing agreed with the PC: the next session starts over
        }
        std::set<std::string> keep = ds.keepUnsent;
        for (const auto& [key, command] : m_sent) {
            // Compares addresses, i.e. whether the command's store index refers to this datastore.
            if (&m_stores[command.store] == &ds) {
                keep.insert(command.luid);  // no Status came back: not known to have arrived
            }
        }
        for (const OutChange& change : ds.pending) {
            keep.insert(change.luid);
        }
        // The new anchors (the phone's Next and the PC's Next) become the stored anchors that
        // addAlerts sends as Last next time.
        if (platform::Status s = m_store.CommitSession(ds.path, DatastoreAnchors{ds.phoneNext, ds.pcNext}, keep); !s) {
            fail("cannot save the session: " + s.reason());
            return;
        }
    }
    m_result.outcome = SessionOutcome::kCompleted;
    m_state = State::kEnded;
}

}  // namespace phonesim
