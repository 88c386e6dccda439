// The PC's Sync commands: its Adds, Replaces, Deletes and Moves applied to the store, each
// answered with a Status, chunked objects put back together.
#include <functional>
#include <new>

#include "platform/smllib/sml_codes.h"
#include "platform/win/debug_out.h"
#include "tools/phonesim/email_objects.h"
#include "tools/phonesim/phone_session.h"
#include "tools/phonesim/sml_build.h"

namespace phonesim {

namespace {

// Returns the Type from the item's Meta, falling back on the command's Meta only when the item
// carries no Type at all; an empty string when neither has one.
std::string metaTypeOf(const SmlPcdata_t* itemMeta, const SmlPcdata_t* commandMeta) {
    for (const SmlPcdata_t* m : {itemMeta, commandMeta}) {
        if (const SmlMetInfMetInf_t* meta = sml::Meta(m); meta != nullptr && meta->type != nullptr) {
            return sml::Text(meta->type);
        }
    }
    return {};
}

// Meta Size of the item (or its command); -1 when absent or not a plain number.
long long metaSizeOf(const SmlPcdata_t* itemMeta, const SmlPcdata_t* commandMeta) {
    for (const SmlPcdata_t* m : {itemMeta, commandMeta}) {
        if (const SmlMetInfMetInf_t* meta = sml::Meta(m); meta != nullptr && meta->size != nullptr) {
            const std::string text = sml::Text(meta->size);
            // Only 1 to 12 decimal digits pass, so std::stoll cannot throw or overflow: "4096"
            // gives 4096, while "+4096", "4 096" or a 13-digit size give -1. A bad Size on the
            // item gives -1 without looking at the command's Meta.
            if (text.empty() || text.size() > 12 || text.find_first_not_of("0123456789") != std::string::npos) {
                return -1;
            }
            return std::stoll(text);
        }
    }
    return -1;
}

bool isFolderType(const std::string& type) {
    return type == kFolderObjectType;
}

// An item with no Meta Type anywhere is taken as a message.
bool isEmailType(const std::string& type) {
    return type == kEmailObjectType || type.empty();
}

}  // namespace

// Queues the Sync's own Status first, then one Status per item of each child command, in order.
// The Sync's code is OK only when its target path names a store that is not refused; otherwise
// every item below it is also answered NotFound.
void PhoneSession::onSync(const SmlCommand& command, Reply& reply) {
    const auto& sync = *command.as<SmlSync_t>();
    const std::string target = sml::LocUri(sync.target);
    Datastore* ds = storeByPath(target);
    // NoResp on the Sync also silences the Status of every item inside it.
    const bool syncNoResp = (sync.flags & SmlNoResp_f) != 0;
    {
        SmlStatusPtr_t status = sml::NewStatus(reply.cmdId(), m_pcMsgId, sml::Text(sync.cmdID), "Sync",
                                               ds != nullptr && !ds->statusRefused ? kStatusOk : kStatusNotFound);
        sml::AddTargetRef(*status, target);
        sml::AddSourceRef(*status, sml::LocUri(sync.source));
        queueStatus(reply, status, syncNoResp);
    }
    for (const SmlCommand& child : command.children) {
        const SmlProtoElement_t type = child.type;
        const auto* generic = child.as<SmlGenericCmd_t>();
        // Such children get no Status at all.
        if (generic == nullptr) {
            continue;  // Atomic/Sequence inside a Sync are not used by the PC
        }
        const char* name = smllib::commandName(type);
        const auto& cmd = *generic;
        const bool noResp = syncNoResp || (cmd.flags & SmlNoResp_f) != 0;
        for (const SmlItemList_t* it = cmd.itemList; it != nullptr; it = it->next) {
            if (it->item == nullptr) {
                continue;
            }
            const SmlItem_t& item = *it->item;
            int code = 0;
            // The order of checks decides the code: an unknown or refused store wins over Copy,
            // which wins over extension data, before any per-command handling.
            if (ds == nullptr || ds->statusRefused) {
                code = kStatusNotFound;
            } else if (type == SML_PE_COPY) {
                code = kStatusOptionalFeatureNotSupported;
            } else if (item.data != nullptr && item.data->contentType == SML_PCDATA_EXTENSION) {
                code = kStatusUnsupportedMediaType;
            } else if (type == SML_PE_ADD || type == SML_PE_REPLACE) {
                const std::string mimeType = metaTypeOf(item.meta, cmd.meta);
                // Source and target together identify one chunked object across messages; the same
                // pair with another command or store does not continue it.
                const std::string key = sml::LocUri(item.source) + "\n" + sml::LocUri(item.target);
                const bool more = (item.flags & SmlMoreData_f) != 0;
                // The store is compared by its index in m_stores, computed from the pointer
                // difference, so ds must point into m_stores.
                const bool continues = m_chunks.active && m_chunks.command == name && m_chunks.key == key &&
                                       m_chunks.store == static_cast<size_t>(ds - m_stores.data());
                // The unfinished buffer is dropped, and the current item is then handled on its
                // own, as a first chunk or as a whole object.
                if (m_chunks.active && !continues) {
                    // A new object before the last one was complete: that one is lost.
                    m_chunks = IncomingChunks{};
                }
                // The last chunk has no MoreData flag but still continues the pending object, so
                // it comes through here too.
                if (more || continues) {
                    if (!continues) {
                        // Only the first chunk's Meta Size is read; later chunks' sizes are
                        // ignored. On a failure here m_chunks stays inactive, so following chunks
                        // of the same object start over and fail the same way.
                        const long long declared = metaSizeOf(item.meta, cmd.meta);
                        if (declared < 0) {
                            code = kStatusBadRequest;  // a chunked object must say how large it is
                        } else if (declared > static_cast<long long>(m_options.maxObjSize)) {
                            code = kStatusRequestEntityTooLarge;
                        } else {
                            m_chunks.active = true;
                            m_chunks.store = static_cast<size_t>(ds - m_stores.data());
                            m_chunks.command = name;
                            m_chunks.key = key;
                            m_chunks.declared = static_cast<size_t>(declared);
                            m_chunks.buffer.clear();
                        }
                    }
                    if (code == 0) {
                        const std::string piece = sml::Text(item.data);
                        // Checked before appending, so the buffer never grows past the declared
                        // size: declared 100, buffered 60, a 50-byte piece gives 110 > 100, a size
                        // mismatch, and the whole object is discarded.
                        if (m_chunks.buffer.size() + piece.size() > m_chunks.declared) {
                            code = kStatusSizeMismatch;  // more than announced
                            m_chunks = IncomingChunks{};
                        } else {
                            m_chunks.buffer += piece;
                            if (more) {
                                // Nothing reaches the store until the final chunk; each earlier
                                // chunk is just acknowledged.
                                code = kStatusChunkAccepted;
                            } else if (m_chunks.buffer.size() != m_chunks.declared) {
                                code = kStatusSizeMismatch;  // less than announced
                                m_chunks = IncomingChunks{};
                            } else {
                                // The buffer is moved out before the state is reset; the object's
                                // type comes from the final chunk's Meta or its command.
                                const std::string whole = std::move(m_chunks.buffer);
                                m_chunks = IncomingChunks{};
                                code = type == SML_PE_ADD ? applyAdd(*ds, item, whole, mimeType)
                                                          : applyReplace(*ds, item, whole, mimeType);
                            }
                        }
                    }
                } else {
                    const std::string data = sml::Text(item.data);
                    code = type == SML_PE_ADD ? applyAdd(*ds, item, data, mimeType)
                                              : applyReplace(*ds, item, data, mimeType);
                }
            } else if (type == SML_PE_DELETE) {
                code = applyDelete(*ds, item);
            } else {
                code = applyMove(*ds, item);
            }
            // Counts a failure for every code from the redirection range up, except AlreadyExists,
            // which still leaves the item paired. Items of an unknown store are not counted, as
            // there is no result to count them in.
            if (ds != nullptr && code >= kStatusFirstRedirection && code != kStatusAlreadyExists) {
                ++resultOf(*ds).failedFromPc;
            }
            // Each Status names the command's own CmdID and name, plus the item's target and
            // source when given, so the PC can tell apart several items of one command.
            SmlStatusPtr_t status = sml::NewStatus(reply.cmdId(), m_pcMsgId, sml::Text(cmd.cmdID), name, code);
            if (item.target != nullptr) {
                sml::AddTargetRef(*status, sml::LocUri(item.target));
            }
            if (item.source != nullptr) {
                sml::AddSourceRef(*status, sml::LocUri(item.source));
            }
            queueStatus(reply, status, noResp);
        }
    }
}

// Finds a message of the phone in folder `parent` whose text equals `mime`, removes it from the
// index and returns its luid; empty when there is none. Index keys are (parent luid, hash of the
// text); each candidate is read again and compared in full, so two texts with the same hash are
// not confused.
std::string PhoneSession::takeSlowDuplicate(Datastore& ds, const std::string& parent, const std::string& mime) {
    if (!ds.slowIndexBuilt) {
        // Built once per session: the phone's messages by folder and content, before any of
        // the PC's arrive.
        ds.slowIndexBuilt = true;
        // The index is built only on the first call, so messages added later in the session,
        // including the PC's own, are never offered as duplicates. Messages that cannot be read
        // are left out.
        for (const StoreItem& item : m_store.DatastoreItems(ds.path)) {
            std::string text;
            if (item.kind == ItemKind::kMessage && m_store.ReadMessage(item.luid, &text).ok()) {
                ds.slowIndex.emplace(std::make_pair(item.parentLuid, std::hash<std::string>{}(text)), item.luid);
            }
        }
    }
    auto range = ds.slowIndex.equal_range(std::make_pair(parent, std::hash<std::string>{}(mime)));
    for (auto it = range.first; it != range.second; ++it) {
        std::string text;
        if (m_store.ReadMessage(it->second, &text).ok() && text == mime) {
            std::string luid = it->second;
            // Removing the match means a second identical message from the PC is added as a new
            // one instead of pairing with the same luid.
            ds.slowIndex.erase(it);  // each of the phone's messages pairs with one of the PC's
            return luid;
        }
    }
    return {};
}

// Picks the folder for an Add or Move: TargetParent as a phone luid when it is the store's root or
// a folder of this store, else SourceParent as a PC GUID already mapped to an item of this store.
// Empty and "/" count as naming no parent, which means the root.
std::string PhoneSession::resolveParent(Datastore& ds, const SmlItem_t& item, bool* known) {
    *known = true;
    const std::string targetParent = sml::ParentUri(item.targetParent);
    const std::string sourceParent = sml::ParentUri(item.sourceParent);
    if (!targetParent.empty() && targetParent != "/") {
        if (targetParent == ds.rootLuid) {
            return ds.rootLuid;
        }
        if (inStore(ds, targetParent)) {
            const StoreItem* parent = m_store.Find(targetParent);
            // A TargetParent that names a message, or an item outside this store, falls through to
            // SourceParent.
            if (parent != nullptr && parent->kind == ItemKind::kFolder) {
                return targetParent;
            }
        }
    }
    if (!sourceParent.empty() && sourceParent != "/") {
        auto it = ds.luidOfGuid.find(sourceParent);
        if (it != ds.luidOfGuid.end() && inStore(ds, it->second)) {
            return it->second;
        }
    }
    // A parent that was named but resolved to nothing is reported as unknown, instead of quietly
    // putting the item in the root.
    const bool named = (!targetParent.empty() && targetParent != "/") || (!sourceParent.empty() && sourceParent != "/");
    if (named) {
        *known = false;
        return {};
    }
    return ds.rootLuid;
}

// Adds the PC's item, keyed by its source GUID, and returns ItemAdded, or OK when it was paired
// with an existing item. Every success records the GUID-to-luid pair and queues it for mapping.
int PhoneSession::applyAdd(Datastore& ds, const SmlItem_t& item, const std::string& data, const std::string& mimeType) {
    const std::string guid = sml::LocUri(item.source);
    if (guid.empty() || guid.size() > 1024) {
        return kStatusBadRequest;
    }
    // A GUID mapped to an item that has since been deleted falls through and is added again,
    // replacing the old mapping.
    if (auto known = ds.luidOfGuid.find(guid); known != ds.luidOfGuid.end() && m_store.Find(known->second)) {
        ds.unmapped.emplace_back(known->second, guid);  // map it again, the PC may have missed it
        return kStatusAlreadyExists;
    }
    bool parentKnown = false;
    const std::string parent = resolveParent(ds, item, &parentKnown);
    if (!parentKnown) {
        return kStatusNotFound;
    }
    std::string luid;
    int code = kStatusItemAdded;
    if (isFolderType(mimeType)) {
        std::string name;
        if (!DecodeFolderObject(data, &name).ok()) {
            return kStatusUnsupportedMediaType;
        }
        if (!PhoneStore::IsValidFolderName(name)) {
            return kStatusForbidden;  // nothing from the PC names a place outside the store
        }
        const StoreItem* parentItem = m_store.Find(parent);
        // A folder of the same name under the parent is paired instead of duplicated; it is
        // answered OK and not counted as added.
        const StoreItem* existing = parentItem != nullptr ? m_store.FindFolder(parentItem->path + "/" + name) : nullptr;
        if (existing != nullptr) {
            luid = existing->luid;  // the same folder on both sides: pair them
            code = kStatusOk;
        } else if (platform::Status s = m_store.AddFolder(parent, name, &luid); !s) {
            platform::DebugOutF("phonesim: add folder: %s\n", s.reason().c_str());
            return kStatusCommandFailed;
        }
    } else if (isEmailType(mimeType)) {
        EmailObject object;
        if (!DecodeEmailObject(data, &object).ok()) {
            return kStatusUnsupportedMediaType;
        }
        // Pairing identical messages happens only in a slow sync; otherwise each PC message
        // becomes a new one.
        if (ds.alert == kAlertSlowSync) {
            // Slow sync: a message the phone already holds in that folder is the same item.
            luid = takeSlowDuplicate(ds, parent, object.mime);
            if (!luid.empty()) {
                code = kStatusOk;
            }
        }
        if (luid.empty()) {
            if (platform::Status s = m_store.AddMessage(parent, object.mime, object.flags, &luid); !s) {
                platform::DebugOutF("phonesim: add message: %s\n", s.reason().c_str());
                return kStatusCommandFailed;
            }
        }
    } else {
        return kStatusUnsupportedMediaType;
    }
    ds.luidOfGuid[guid] = luid;
    ds.unmapped.emplace_back(luid, guid);
    // Only items that are really new are counted as added; paired ones are not.
    if (code == kStatusItemAdded) {
        ++resultOf(ds).fromPc.added;
    }
    return code;
}

// Replaces the item named by the target luid. An item not found in this store is added instead, so
// the Status may be ItemAdded rather than OK.
int PhoneSession::applyReplace(Datastore& ds, const SmlItem_t& item, const std::string& data,
                               const std::string& mimeType) {
    const std::string luid = sml::LocUri(item.target);
    if (!inStore(ds, luid)) {
        // Not (or no longer) on the phone: the PC's version is new here.
        return applyAdd(ds, item, data, mimeType);
    }
    const StoreItem* current = m_store.Find(luid);
    // The kind on the phone decides the check: folder data for a message, or message data for a
    // folder, is unsupported media. Replacing a folder only renames it.
    if (current->kind == ItemKind::kFolder) {
        std::string name;
        if (!isFolderType(mimeType) || !DecodeFolderObject(data, &name).ok()) {
            return kStatusUnsupportedMediaType;
        }
        if (!PhoneStore::IsValidFolderName(name)) {
            return kStatusForbidden;
        }
        if (platform::Status s = m_store.RenameFolder(luid, name); !s) {
            platform::DebugOutF("phonesim: rename folder: %s\n", s.reason().c_str());
            return kStatusCommandFailed;
        }
    } else {
        EmailObject object;
        if (!isEmailType(mimeType) || !DecodeEmailObject(data, &object).ok()) {
            return kStatusUnsupportedMediaType;
        }
        if (platform::Status s = m_store.ReplaceMessage(luid, object.mime, object.flags); !s) {
            platform::DebugOutF("phonesim: replace message: %s\n", s.reason().c_str());
            return kStatusCommandFailed;
        }
    }
    ++resultOf(ds).fromPc.replaced;
    return kStatusOk;
}

// Deletes by the target luid, falling back on the source when the target is empty. An item already
// gone is answered ItemNotDeleted and the store is left untouched.
int PhoneSession::applyDelete(Datastore& ds, const SmlItem_t& item) {
    std::string luid = sml::LocUri(item.target);
    if (luid.empty()) {
        luid = sml::LocUri(item.source);
    }
    if (!inStore(ds, luid)) {
        return kStatusItemNotDeleted;  // not on the phone (any more): nothing to delete
    }
    if (platform::Status s = m_store.Delete(luid); !s) {
        platform::DebugOutF("phonesim: delete: %s\n", s.reason().c_str());
        return kStatusCommandFailed;
    }
    ++resultOf(ds).fromPc.deleted;
    return kStatusOk;
}

// Moves the item named by the target luid into the parent found as for an Add. Every failure of
// the store's Move is answered Forbidden, whatever its cause.
int PhoneSession::applyMove(Datastore& ds, const SmlItem_t& item) {
    const std::string luid = sml::LocUri(item.target);
    if (!inStore(ds, luid)) {
        return kStatusNotFound;
    }
    bool parentKnown = false;
    const std::string parent = resolveParent(ds, item, &parentKnown);
    if (!parentKnown) {
        return kStatusNotFound;
    }
    if (platform::Status s = m_store.Move(luid, parent); !s) {
        platform::DebugOutF("phonesim: move: %s\n", s.reason().c_str());
        return kStatusForbidden;  // into itself, or a name already taken there
    }
    ++resultOf(ds).fromPc.moved;
    return kStatusOk;
}

}  // namespace phonesim
