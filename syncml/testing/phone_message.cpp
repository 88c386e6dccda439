/*
 * Builds SyncML messages as a phone would send them, so engine tests can feed the engine scripted
 * input, and reads back what the engine sends. A PhoneMessage gets its header from PhoneIdentity
 * and is then filled by chained calls. Each command takes the next m_nextCmd value as its CmdID,
 * and commands added between sync and endSync go under that Sync. Every library allocation passes
 * through need, which throws std::bad_alloc on null. The free functions walk a message's command
 * tree: they find commands or statuses by type, pick a command's first item, and write a Status
 * for each received command into a reply.
 */
#include "syncml/testing/phone_message.h"

#include <stdexcept>

#include "platform/smllib/sml_elements.h"

namespace keelson::testing {

namespace {

// Turns a null result from an allocator or converter into std::bad_alloc. This lets every builder
// below chain assignments without its own null checks.
template <typename T>
T* need(T* p) {
    if (p == nullptr)
        throw std::bad_alloc();
    return p;
}

// Builds from the C string. cred and itemCommand use smlBytes2Pcdata with an explicit length
// instead.
SmlPcdataPtr_t pc(const std::string& text) {
    return need(smlString2Pcdata(text.c_str()));
}

// Also used for Source fields, which take the same type here, including item and map-item sources.
SmlTargetPtr_t target(const std::string& uri) {
    SmlTargetPtr_t t = need(smlAllocTarget());
    t->locURI = pc(uri);
    return t;
}

// A one-element list; every command built in this file carries a single item.
SmlItemListPtr_t itemList(SmlItemPtr_t item) {
    SmlItemListPtr_t list = need(smlAllocItemList());
    list->item = item;
    return list;
}

SmlPcdataPtr_t meta(SmlMetInfMetInfPtr_t m) {
    return need(smlMetInf2Pcdata(m));
}

}  // namespace

// The protocol string follows verDTD: "1.1" gives "SyncML/1.1", and any other value gives
// "SyncML/1.2". The header targets the server and names the device as source. MaxMsgSize meta is
// added only when maxMsgSize is positive, so 0 leaves meta out.
PhoneMessage::PhoneMessage(const PhoneIdentity& identity, int msgID) {
    SmlSyncHdrPtr_t hdr = need(smlAllocSyncHdr());
    m_message.header = hdr;
    hdr->version = pc(identity.verDTD);
    hdr->proto = pc(identity.verDTD == "1.1" ? "SyncML/1.1" : "SyncML/1.2");
    hdr->sessionID = pc(identity.sessionID);
    hdr->msgID = pc(std::to_string(msgID));
    hdr->target = target(identity.serverUri);
    hdr->source = target(identity.deviceUri);
    if (identity.maxMsgSize > 0) {
        SmlMetInfMetInfPtr_t m = need(smlAllocMetInfMetInf());
        m->maxmsgsize = pc(std::to_string(identity.maxMsgSize));
        hdr->meta = meta(m);
    }
}

// An empty type or format is left out of the meta, while the credential data is passed with its
// explicit length.
PhoneMessage& PhoneMessage::cred(const AuthSpec& spec) {
    SmlCredPtr_t cred = need(smlAllocCred());
    m_message.header->cred = cred;
    SmlMetInfMetInfPtr_t m = need(smlAllocMetInfMetInf());
    if (!spec.type.empty())
        m->type = pc(spec.type);
    if (!spec.format.empty())
        m->format = pc(spec.format);
    cred->meta = meta(m);
    cred->data = need(smlBytes2Pcdata(SML_PCDATA_STRING, spec.data.data(), static_cast<long>(spec.data.size())));
    return *this;
}

// Sets the NoResp flag on the header, which tells the receiver this message expects no statuses
// back.
PhoneMessage& PhoneMessage::noResp() {
    m_message.header->flags |= SmlNoResp_f;
    return *this;
}

PhoneMessage& PhoneMessage::final(bool final) {
    m_message.final = final;
    return *this;
}

// Between sync and endSync, commands go under the open Sync at m_syncIndex; otherwise they go at
// the top level. Status commands follow this rule too.
SmlCommand& PhoneMessage::add(SmlProtoElement_t type, void* element) {
    if (m_inSync)
        return m_message.add(type, element, &m_message.body[m_syncIndex]);
    return m_message.add(type, element);
}

// The Status Data is the numeric code as text. With chalSpec, a Chal is attached whose meta
// carries type, format, and the data as NextNonce, each only when non-empty.
PhoneMessage& PhoneMessage::status(const std::string& msgRef, const std::string& cmdRef, const std::string& cmd,
                                   int code, const AuthSpec* chalSpec) {
    SmlStatusPtr_t status = need(smlAllocStatus());
    status->cmdID = pc(std::to_string(m_nextCmd++));
    status->msgRef = pc(msgRef);
    status->cmdRef = pc(cmdRef);
    status->cmd = pc(cmd);
    status->data = pc(std::to_string(code));
    if (chalSpec != nullptr) {
        status->chal = need(smlAllocChal());
        SmlMetInfMetInfPtr_t m = need(smlAllocMetInfMetInf());
        if (!chalSpec->type.empty())
            m->type = pc(chalSpec->type);
        if (!chalSpec->format.empty())
            m->format = pc(chalSpec->format);
        if (!chalSpec->data.empty())
            m->nextnonce = pc(chalSpec->data);
        status->chal->meta = meta(m);
    }
    add(SML_PE_STATUS, status);
    return *this;
}

// Last is omitted when empty, while Next is always set, even to an empty string.
PhoneMessage& PhoneMessage::alert(int code, const std::string& targetUri, const std::string& sourceUri,
                                  const std::string& last, const std::string& next) {
    SmlAlertPtr_t alert = need(smlAllocAlert());
    alert->cmdID = pc(std::to_string(m_nextCmd++));
    alert->data = pc(std::to_string(code));
    SmlItemPtr_t item = need(smlAllocItem());
    alert->itemList = itemList(item);
    item->target = target(targetUri);
    item->source = target(sourceUri);
    SmlMetInfMetInfPtr_t m = need(smlAllocMetInfMetInf());
    m->anchor = need(smlAllocMetInfAnchor());
    if (!last.empty())
        m->anchor->last = pc(last);
    m->anchor->next = pc(next);
    item->meta = meta(m);
    add(SML_PE_ALERT, alert);
    return *this;
}

// Scans the body from the back, skipping non-Alert commands, and acts only on the first Alert it
// meets. If that Alert has no item list or target, nothing is attached. Only top-level commands
// are searched, so an Alert nested in a Sync is never found.
PhoneMessage& PhoneMessage::alertFilter(const std::string& recordText) {
    for (auto it = m_message.body.rbegin(); it != m_message.body.rend(); ++it) {
        auto* alert = it->as<SmlAlert_t>();
        if (alert == nullptr)
            continue;
        if (alert->itemList == nullptr || alert->itemList->item->target == nullptr)
            break;
        SmlFilterPtr_t filter = need(smlAllocFilter());
        alert->itemList->item->target->filter = filter;
        SmlMetInfMetInfPtr_t m = need(smlAllocMetInfMetInf());
        m->type = pc("syncml:filtertype-cgi");
        filter->meta = meta(m);
        filter->record = need(smlAllocRecord());
        filter->record->item = need(smlAllocItem());
        filter->record->item->data = pc(recordText);
        break;
    }
    return *this;
}

// A bare Alert with only a CmdID and code, carrying no item or anchor.
PhoneMessage& PhoneMessage::alertCode(int code) {
    SmlAlertPtr_t alert = need(smlAllocAlert());
    alert->cmdID = pc(std::to_string(m_nextCmd++));
    alert->data = pc(std::to_string(code));
    add(SML_PE_ALERT, alert);
    return *this;
}

PhoneMessage& PhoneMessage::get(const std::string& targetUri) {
    SmlGetPtr_t get = need(smlAllocGet());
    get->cmdID = pc(std::to_string(m_nextCmd++));
    SmlMetInfMetInfPtr_t m = need(smlAllocMetInfMetInf());
    m->type = pc("application/vnd.syncml-devinf+xml");
    get->meta = meta(m);
    SmlItemPtr_t item = need(smlAllocItem());
    get->itemList = itemList(item);
    item->target = target(targetUri);
    add(SML_PE_GET, get);
    return *this;
}

// Only VerDTD, DevID and DevTyp of the device information are filled, with fixed values.
PhoneMessage& PhoneMessage::put(const std::string& sourceUri) {
    SmlPutPtr_t put = need(smlAllocPut());
    put->cmdID = pc(std::to_string(m_nextCmd++));
    SmlMetInfMetInfPtr_t m = need(smlAllocMetInfMetInf());
    m->type = pc("application/vnd.syncml-devinf+xml");
    put->meta = meta(m);
    SmlItemPtr_t item = need(smlAllocItem());
    put->itemList = itemList(item);
    item->source = target(sourceUri);
    SmlDevInfDevInfPtr_t devinf = need(smlAllocDevInfDevInf());
    devinf->verdtd = pc("1.2");
    devinf->devid = pc("IMEI:350000000000001");
    devinf->devtyp = pc("phone");
    item->data = need(smlDevInf2Pcdata(devinf));
    add(SML_PE_PUT, put);
    return *this;
}

// MsgRef and CmdRef are fixed at "1", and the item data is the single character "x".
PhoneMessage& PhoneMessage::results(const std::string& sourceUri) {
    SmlResultsPtr_t results = need(smlAllocResults());
    results->cmdID = pc(std::to_string(m_nextCmd++));
    results->msgRef = pc("1");
    results->cmdRef = pc("1");
    SmlItemPtr_t item = need(smlAllocItem());
    results->itemList = itemList(item);
    item->source = target(sourceUri);
    item->data = pc("x");
    add(SML_PE_RESULTS, results);
    return *this;
}

// tail always points at the next link to fill, so each entry is appended in the given order
// without walking the list. The first string of each pair becomes the item Source and the second
// its Target.
PhoneMessage& PhoneMessage::map(const std::string& targetUri, const std::string& sourceUri,
                                const std::vector<std::pair<std::string, std::string>>& luidToGuid) {
    SmlMapPtr_t map = need(smlAllocMap());
    map->cmdID = pc(std::to_string(m_nextCmd++));
    map->target = target(targetUri);
    map->source = target(sourceUri);
    SmlMapItemListPtr_t* tail = &map->mapItemList;
    for (const auto& [luid, guid] : luidToGuid) {
        *tail = need(smlAllocMapItemList());
        (*tail)->mapItem = need(smlAllocMapItem());
        (*tail)->mapItem->source = target(luid);
        (*tail)->mapItem->target = target(guid);
        tail = &(*tail)->next;
    }
    add(SML_PE_MAP, map);
    return *this;
}

// Calls m_message.add directly, so the Sync itself always lands at the top level even if another
// Sync is open. Its index becomes the new nesting point until endSync.
PhoneMessage& PhoneMessage::sync(const std::string& targetUri, const std::string& sourceUri) {
    SmlSyncPtr_t sync = need(smlAllocSync());
    sync->cmdID = pc(std::to_string(m_nextCmd++));
    sync->target = target(targetUri);
    sync->source = target(sourceUri);
    m_message.add(SML_PE_SYNC_START, sync);
    m_inSync = true;
    m_syncIndex = m_message.body.size() - 1;
    return *this;
}

// Only clears the flag: the Sync stays in the body, and later commands go to the top level.
PhoneMessage& PhoneMessage::endSync() {
    m_inSync = false;
    return *this;
}

// Any type other than Add, Replace or Delete builds a Move. Meta with m_itemType, Size when
// positive, Data and the MoreData flag are set only for Add and Replace. Delete and Move carry
// just the source LUID and an optional parent.
PhoneMessage& PhoneMessage::itemCommand(SmlProtoElement_t type, const std::string& luid, const std::string& data,
                                        const std::string& parentLuid, bool moreData, int size) {
    SmlGenericCmdPtr_t cmd = nullptr;
    switch (type) {
        case SML_PE_ADD:
            cmd = need(smlAllocAdd());
            break;
        case SML_PE_REPLACE:
            cmd = need(smlAllocReplace());
            break;
        case SML_PE_DELETE:
            cmd = need(smlAllocDelete());
            break;
        default:
            cmd = need(smlAllocMove());
            break;
    }
    cmd->cmdID = pc(std::to_string(m_nextCmd++));
    SmlItemPtr_t item = need(smlAllocItem());
    cmd->itemList = itemList(item);
    item->source = target(luid);
    if (!parentLuid.empty()) {
        item->sourceParent = need(smlAllocSourceParent());
        item->sourceParent->locURI = pc(parentLuid);
    }
    if (type == SML_PE_ADD || type == SML_PE_REPLACE) {
        SmlMetInfMetInfPtr_t m = need(smlAllocMetInfMetInf());
        m->type = pc(m_itemType);
        if (size > 0)
            m->size = pc(std::to_string(size));
        item->meta = meta(m);
        if (!data.empty()) {
            // Data goes in as CDATA with its explicit length. Empty data leaves the Data element
            // out entirely.
            item->data = need(smlBytes2Pcdata(SML_PCDATA_CDATA, data.data(), static_cast<long>(data.size())));
        }
        if (moreData)
            item->flags |= SmlMoreData_f;
    }
    add(type, cmd);
    return *this;
}

PhoneMessage& PhoneMessage::add(const std::string& luid, const std::string& data, const std::string& parentLuid,
                                bool moreData, int size) {
    return itemCommand(SML_PE_ADD, luid, data, parentLuid, moreData, size);
}

PhoneMessage& PhoneMessage::replace(const std::string& luid, const std::string& data, const std::string& parentLuid,
                                    bool moreData, int size) {
    return itemCommand(SML_PE_REPLACE, luid, data, parentLuid, moreData, size);
}

PhoneMessage& PhoneMessage::remove(const std::string& luid) {
    return itemCommand(SML_PE_DELETE, luid, {}, {}, false, 0);
}

PhoneMessage& PhoneMessage::move(const std::string& luid, const std::string& parentLuid) {
    return itemCommand(SML_PE_MOVE, luid, {}, parentLuid, false, 0);
}

namespace {

// Depth-first and pre-order: a command is listed before its children, so results follow document
// order.
void collect(const std::vector<SmlCommand>& commands, SmlProtoElement_t type, std::vector<const SmlCommand*>& out) {
    for (const SmlCommand& command : commands) {
        if (command.type == type)
            out.push_back(&command);
        collect(command.children, type, out);
    }
}

}  // namespace

std::vector<const SmlCommand*> commandsOf(const SmlMessage& message, SmlProtoElement_t type) {
    std::vector<const SmlCommand*> out;
    collect(message.body, type, out);
    return out;
}

// An empty cmd matches every Status; otherwise the Status's Cmd text must equal it, such as
// "SyncHdr".
std::vector<const SmlStatus_t*> statusesOf(const SmlMessage& message, const std::string& cmd) {
    std::vector<const SmlStatus_t*> out;
    for (const SmlCommand* command : commandsOf(message, SML_PE_STATUS)) {
        const auto* status = command->as<SmlStatus_t>();
        if (cmd.empty() || text(status->cmd) == cmd)
            out.push_back(status);
    }
    return out;
}

// Copy returns null before any cast is tried. Otherwise the command is tried as a generic command,
// then Alert, then Results. Null comes back for other types or when there is no item list.
const SmlItem_t* firstItem(const SmlCommand& command) {
    const SmlItemList_t* list = nullptr;
    if (command.type == SML_PE_COPY)
        return nullptr;  // not one of the commands this reads
    if (const auto* generic = command.as<SmlGenericCmd_t>()) {
        list = generic->itemList;
    } else if (const auto* alert = command.as<SmlAlert_t>()) {
        list = alert->itemList;
    } else if (const auto* results = command.as<SmlResults_t>()) {
        list = results->itemList;
    }
    return list != nullptr ? list->item : nullptr;
}

// Answers each Alert, Sync, Add, Replace, Delete, Move and Results in fromPc, nested ones
// included, in document order. The header status uses cmdRef "0" and is sent only when headerCode
// is non-zero. MsgRef comes from the incoming header, or "1" without one.
std::vector<std::string> acknowledgeAll(const SmlMessage& fromPc, PhoneMessage& reply, int headerCode, int code) {
    std::vector<std::string> addedGuids;
    const std::string msgRef = fromPc.header != nullptr ? text(fromPc.header->msgID) : "1";
    if (headerCode != 0)
        reply.status(msgRef, "0", "SyncHdr", headerCode);
    // The lambda receives itself as a parameter so it can recurse into children without
    // std::function.
    auto visit = [&](const auto& self, const std::vector<SmlCommand>& commands) -> void {
        for (const SmlCommand& command : commands) {
            const char* name = nullptr;
            const SmlPcdata_t* cmdID = nullptr;
            switch (command.type) {
                case SML_PE_ALERT:
                    name = smllib::commandName(command.type);
                    cmdID = command.as<SmlAlert_t>()->cmdID;
                    break;
                case SML_PE_SYNC_START:
                    name = smllib::commandName(command.type);
                    cmdID = command.as<SmlSync_t>()->cmdID;
                    break;
                case SML_PE_ADD:
                case SML_PE_REPLACE:
                case SML_PE_DELETE:
                case SML_PE_MOVE: {
                    name = smllib::commandName(command.type);
                    cmdID = command.as<SmlGenericCmd_t>()->cmdID;
                    // Only complete Adds are returned. An Add whose item still has MoreData is a
                    // chunk, so its source LocURI is not collected.
                    if (command.type == SML_PE_ADD) {
                        const SmlItem_t* item = firstItem(command);
                        if (item != nullptr && (item->flags & SmlMoreData_f) == 0 && item->source != nullptr) {
                            addedGuids.push_back(text(item->source->locURI));
                        }
                    }
                    break;
                }
                case SML_PE_RESULTS:
                    name = smllib::commandName(command.type);
                    cmdID = command.as<SmlResults_t>()->cmdID;
                    break;
                default:
                    break;
            }
            if (name != nullptr) {
                // Sync always gets kStatusOk. A command whose first item has MoreData gets
                // kStatusChunkAccepted instead of code.
                int answer = command.type == SML_PE_SYNC_START ? kStatusOk : code;
                const SmlItem_t* item = firstItem(command);
                if (item != nullptr && (item->flags & SmlMoreData_f) != 0)
                    answer = kStatusChunkAccepted;
                reply.status(msgRef, text(cmdID), name, answer);
            }
            self(self, command.children);
        }
    };
    visit(visit, fromPc.body);
    return addedGuids;
}

}  // namespace keelson::testing
