#include "platform/smllib/model_reader.h"

#include <cstdlib>
#include <string_view>

#include "platform/smllib/sml_codec.h"

namespace smllib {
namespace {

constexpr Tag sml(uint8_t token) {
    return Tag{CodePage::kSyncML, token};
}

// The open end of a list being built: each append links one node in O(1), so reading a list of
// n elements costs O(n) however long it grows (a hostile message may hold tens of thousands of
// Items). Lists are plain C nodes with a `next` field, released with std::free.
template <typename List>
class Tail {
public:
    explicit Tail(List*& head) : m_next(&head) {
        while (*m_next != nullptr)
            m_next = &(*m_next)->next;
    }
    // Links a new zeroed node at the end; null (nothing linked) when memory runs out.
    List* append() {
        List* node = static_cast<List*>(std::calloc(1, sizeof(List)));
        if (node != nullptr) {
            *m_next = node;
            m_next = &node->next;
        }
        return node;
    }

private:
    List** m_next;  // the null `next` (or head) the next node goes into
};

// The reader fills structures as it goes and attaches each one to its parent at once, so a
// failure anywhere leaves everything reachable from the message for one release.
class ModelReader {
public:
    explicit ModelReader(const DocTree& tree) : m_tree(tree) {}

    Ret_t result() const { return m_result; }

    void message(int32_t root, SmlMessage& out) {
        for (int32_t c = first(root); c != DocTree::kNone; c = next(c)) {
            const Tag t = tagOf(c);
            if (t == sml(tag::kSyncHdr) && out.header == nullptr) {
                out.header = syncHdr(c);
            } else if (t == sml(tag::kSyncBody)) {
                body(c, out);
            } else {
                fail();
            }
        }
        require(out.header);
    }

    SmlDevInfDevInfPtr_t devInf(int32_t node);

private:
    // --- tree access ---
    int32_t first(int32_t node) const { return m_tree.node(node).firstChild; }
    int32_t next(int32_t node) const { return m_tree.node(node).nextSibling; }
    Tag tagOf(int32_t node) const { return m_tree.node(node).tag; }
    bool hasChildren(int32_t node) const { return first(node) != DocTree::kNone; }

    void fail(Ret_t code = SML_ERR_DECODE) {
        if (m_result == SML_ERR_OK)
            m_result = code;
    }
    template <typename T>
    T* check(T* allocated) {
        if (allocated == nullptr)
            fail(SML_ERR_NOT_ENOUGH_SPACE);
        return allocated;
    }
    template <typename T>
    void require(const T* field) {
        if (field == nullptr)
            fail();
    }

    // --- leaves ---
    SmlPcdataPtr_t text(int32_t node) {
        if (hasChildren(node)) {
            fail();
            return nullptr;
        }
        const std::string_view bytes = m_tree.text(node);
        SmlPcdataType_t type = SML_PCDATA_STRING;
        switch (m_tree.node(node).kind) {
            case TextKind::kCData:
                type = SML_PCDATA_CDATA;
                break;
            case TextKind::kOpaque:
                type = SML_PCDATA_OPAQUE;
                break;
            case TextKind::kNone:
            case TextKind::kString:
                break;
        }
        return check(smlBytes2Pcdata(type, bytes.data(), static_cast<long>(bytes.size())));
    }
    void leaf(SmlPcdataPtr_t& field, int32_t node) {
        smlFreePcdata(field);
        field = text(node);
    }
    void appendToList(Tail<SmlPcdataList_t>& list, int32_t node) {
        if (SmlPcdataListPtr_t added = check(list.append()))
            added->data = text(node);
    }
    void flag(Flag_t& flags, Flag_t bit, int32_t node) {
        if (hasChildren(node) || m_tree.node(node).textLength != 0)
            fail();
        flags |= bit;
    }

    SmlPcdataPtr_t meta(int32_t node);
    void metInfChild(SmlMetInfMetInfPtr_t metinf, Tail<SmlPcdataList_t>& emi, int32_t node);
    SmlPcdataPtr_t data(int32_t node, bool mayHoldDevInf);

    SmlSyncHdrPtr_t syncHdr(int32_t node);
    SmlSourcePtr_t sourceOrTarget(int32_t node, bool allowFilter);
    SmlSourceParentPtr_t parent(int32_t node);
    SmlFilterPtr_t filter(int32_t node);
    SmlFieldPtr_t fieldOrRecord(int32_t node);
    SmlCredPtr_t cred(int32_t node);
    SmlChalPtr_t chal(int32_t node);
    SmlItemPtr_t item(int32_t node, bool mayHoldDevInf);
    void appendItem(Tail<SmlItemList_t>& list, int32_t node, bool mayHoldDevInf);

    void body(int32_t node, SmlMessage& out);
    void command(int32_t node, SmlMessage& out, SmlCommand* into, bool inSync);
    SmlGenericCmdPtr_t generic(int32_t node, SmlProtoElement_t type);
    SmlAlertPtr_t alert(int32_t node);
    SmlStatusPtr_t status(int32_t node);
    SmlResultsPtr_t results(int32_t node);
    SmlGetPutPtr_t getPut(int32_t node, SmlProtoElement_t type);
    SmlMapPtr_t map(int32_t node);
    SmlExecPtr_t exec(int32_t node);
    SmlSearchPtr_t search(int32_t node);

    // DevInf parts.
    SmlDevInfDatastorePtr_t datastore(int32_t node);
    SmlDevInfXmitPtr_t xmit(int32_t node);
    void appendXmit(Tail<SmlDevInfXmitList_t>& list, int32_t node);
    SmlDevInfCTCapPtr_t ctcap12(int32_t node);
    SmlDevInfCTCapPtr_t ctcap11(int32_t node);
    SmlDevInfCTDataPtr_t ctdata(int32_t node, bool param);
    SmlDevInfDSMemPtr_t dsmem(int32_t node);
    SmlDevInfSyncCapPtr_t synccap(int32_t node);
    SmlDevInfFilterCapPtr_t filtercap(int32_t node);
    SmlDevInfExtPtr_t ext(int32_t node);

    const DocTree& m_tree;
    Ret_t m_result = SML_ERR_OK;
};

// Appends a node holding `data` to a list whose payload member is `data`; null (data not
// linked) when memory runs out.
template <typename List, typename Data>
List* appendData(Tail<List>& list, Data* data) {
    List* added = list.append();
    if (added != nullptr)
        added->data = data;
    return added;
}

// ---------------------------------------------------------------- MetInf and Data

SmlPcdataPtr_t ModelReader::meta(int32_t node) {
    if (!hasChildren(node))
        return text(node);  // a Meta given as plain text is kept as such
    SmlMetInfMetInfPtr_t metinf = check(smlAllocMetInfMetInf());
    if (metinf == nullptr)
        return nullptr;
    SmlPcdataPtr_t pcdata = check(smlMetInf2Pcdata(metinf));
    if (pcdata == nullptr)
        return nullptr;
    Tail<SmlPcdataList_t> emi(metinf->emi);
    for (int32_t c = first(node); c != DocTree::kNone; c = next(c)) {
        if (tagOf(c) == Tag{CodePage::kMetInf, tag::kMiMetInf}) {
            // Some clients wrap the meta information in a MetInf element.
            for (int32_t g = first(c); g != DocTree::kNone; g = next(g))
                metInfChild(metinf, emi, g);
        } else {
            metInfChild(metinf, emi, c);
        }
    }
    return pcdata;
}

void ModelReader::metInfChild(SmlMetInfMetInfPtr_t m, Tail<SmlPcdataList_t>& emi, int32_t node) {
    const Tag t = tagOf(node);
    if (t.page != CodePage::kMetInf) {
        fail();
        return;
    }
    switch (t.token) {
        case tag::kMiFormat:
            leaf(m->format, node);
            return;
        case tag::kMiType:
            leaf(m->type, node);
            return;
        case tag::kMiMark:
            leaf(m->mark, node);
            return;
        case tag::kMiSize:
            leaf(m->size, node);
            return;
        case tag::kMiNextNonce:
            leaf(m->nextnonce, node);
            return;
        case tag::kMiVersion:
            leaf(m->version, node);
            return;
        case tag::kMiMaxMsgSize:
            leaf(m->maxmsgsize, node);
            return;
        case tag::kMiMaxObjSize:
            leaf(m->maxobjsize, node);
            return;
        case tag::kMiEMI:
            appendToList(emi, node);
            return;
        case tag::kMiFieldLevel:
            flag(m->flags, SmlFieldLevel_f, node);
            return;
        case tag::kMiAnchor: {
            if (m->anchor != nullptr)
                break;
            m->anchor = check(smlAllocMetInfAnchor());
            if (m->anchor == nullptr)
                return;
            for (int32_t c = first(node); c != DocTree::kNone; c = next(c)) {
                if (tagOf(c) == Tag{CodePage::kMetInf, tag::kMiLast}) {
                    leaf(m->anchor->last, c);
                } else if (tagOf(c) == Tag{CodePage::kMetInf, tag::kMiNext}) {
                    leaf(m->anchor->next, c);
                } else {
                    fail();
                }
            }
            require(m->anchor->next);
            return;
        }
        case tag::kMiMem: {
            if (m->mem != nullptr)
                break;
            m->mem = check(smlAllocMetInfMem());
            if (m->mem == nullptr)
                return;
            for (int32_t c = first(node); c != DocTree::kNone; c = next(c)) {
                if (tagOf(c) == Tag{CodePage::kMetInf, tag::kMiSharedMem}) {
                    leaf(m->mem->shared, c);
                } else if (tagOf(c) == Tag{CodePage::kMetInf, tag::kMiFreeMem}) {
                    leaf(m->mem->free, c);
                } else if (tagOf(c) == Tag{CodePage::kMetInf, tag::kMiFreeID}) {
                    leaf(m->mem->freeid, c);
                } else {
                    fail();
                }
            }
            return;
        }
        default:
            break;
    }
    fail();
}

SmlPcdataPtr_t ModelReader::data(int32_t node, bool mayHoldDevInf) {
    const int32_t child = first(node);
    if (child != DocTree::kNone && tagOf(child).page == CodePage::kMetInf) {
        return meta(node);  // meta information carried as data (anchors in a Status item)
    }
    if (child != DocTree::kNone) {
        if (!mayHoldDevInf || tagOf(child) != Tag{CodePage::kDevInf, tag::kDiDevInf} || next(child) != DocTree::kNone) {
            fail();
            return nullptr;
        }
        SmlDevInfDevInfPtr_t devinf = devInf(child);
        return devinf == nullptr ? nullptr : check(smlDevInf2Pcdata(devinf));
    }
    if (mayHoldDevInf) {
        // Device information may also arrive as an embedded WBXML or XML document.
        SmlDevInfDevInfPtr_t devinf = nullptr;
        if (smlDecodeDevInf(m_tree.text(node), &devinf) == SML_ERR_OK) {
            return check(smlDevInf2Pcdata(devinf));
        }
    }
    return text(node);
}

// ---------------------------------------------------------------- header and parts

SmlSyncHdrPtr_t ModelReader::syncHdr(int32_t node) {
    SmlSyncHdrPtr_t h = check(smlAllocSyncHdr());
    if (h == nullptr)
        return nullptr;
    for (int32_t c = first(node); c != DocTree::kNone; c = next(c)) {
        const Tag t = tagOf(c);
        if (t.page != CodePage::kSyncML) {
            fail();
            continue;
        }
        switch (t.token) {
            case tag::kVerDTD:
                leaf(h->version, c);
                break;
            case tag::kVerProto:
                leaf(h->proto, c);
                break;
            case tag::kSessionID:
                leaf(h->sessionID, c);
                break;
            case tag::kMsgID:
                leaf(h->msgID, c);
                break;
            case tag::kTarget:
                smlFreeSourceTargetPtr(h->target);
                h->target = sourceOrTarget(c, false);
                break;
            case tag::kSource:
                smlFreeSourceTargetPtr(h->source);
                h->source = sourceOrTarget(c, false);
                break;
            case tag::kRespURI:
                leaf(h->respURI, c);
                break;
            case tag::kNoResp:
                flag(h->flags, SmlNoResp_f, c);
                break;
            case tag::kCred:
                smlFreeCredPtr(h->cred);
                h->cred = cred(c);
                break;
            case tag::kMeta:
                smlFreePcdata(h->meta);
                h->meta = meta(c);
                break;
            default:
                fail();
        }
    }
    require(h->version);
    require(h->proto);
    require(h->sessionID);
    require(h->msgID);
    require(h->target);
    require(h->source);
    return h;
}

SmlSourcePtr_t ModelReader::sourceOrTarget(int32_t node, bool allowFilter) {
    SmlSourcePtr_t s = check(smlAllocSource());
    if (s == nullptr)
        return nullptr;
    for (int32_t c = first(node); c != DocTree::kNone; c = next(c)) {
        const Tag t = tagOf(c);
        if (t == sml(tag::kLocURI)) {
            leaf(s->locURI, c);
        } else if (t == sml(tag::kLocName)) {
            leaf(s->locName, c);
        } else if (t == sml(tag::kFilter) && allowFilter && s->filter == nullptr) {
            s->filter = filter(c);
        } else {
            fail();
        }
    }
    require(s->locURI);
    return s;
}

SmlSourceParentPtr_t ModelReader::parent(int32_t node) {
    SmlSourceParentPtr_t p = check(smlAllocSourceParent());
    if (p == nullptr)
        return nullptr;
    for (int32_t c = first(node); c != DocTree::kNone; c = next(c)) {
        if (tagOf(c) == sml(tag::kLocURI)) {
            leaf(p->locURI, c);
        } else {
            fail();
        }
    }
    require(p->locURI);
    return p;
}

SmlFilterPtr_t ModelReader::filter(int32_t node) {
    SmlFilterPtr_t f = check(smlAllocFilter());
    if (f == nullptr)
        return nullptr;
    for (int32_t c = first(node); c != DocTree::kNone; c = next(c)) {
        const Tag t = tagOf(c);
        if (t == sml(tag::kMeta)) {
            smlFreePcdata(f->meta);
            f->meta = meta(c);
        } else if (t == sml(tag::kField) && f->field == nullptr) {
            f->field = fieldOrRecord(c);
        } else if (t == sml(tag::kRecord) && f->record == nullptr) {
            f->record = fieldOrRecord(c);
        } else if (t == sml(tag::kFilterType)) {
            leaf(f->filterType, c);
        } else {
            fail();
        }
    }
    return f;
}

SmlFieldPtr_t ModelReader::fieldOrRecord(int32_t node) {
    SmlFieldPtr_t f = check(smlAllocField());
    if (f == nullptr)
        return nullptr;
    for (int32_t c = first(node); c != DocTree::kNone; c = next(c)) {
        if (tagOf(c) == sml(tag::kItem) && f->item == nullptr) {
            f->item = item(c, false);
        } else {
            fail();
        }
    }
    require(f->item);
    return f;
}

SmlCredPtr_t ModelReader::cred(int32_t node) {
    SmlCredPtr_t cr = check(smlAllocCred());
    if (cr == nullptr)
        return nullptr;
    for (int32_t c = first(node); c != DocTree::kNone; c = next(c)) {
        if (tagOf(c) == sml(tag::kMeta)) {
            smlFreePcdata(cr->meta);
            cr->meta = meta(c);
        } else if (tagOf(c) == sml(tag::kData)) {
            smlFreePcdata(cr->data);
            cr->data = data(c, false);
        } else {
            fail();
        }
    }
    require(cr->data);
    return cr;
}

SmlChalPtr_t ModelReader::chal(int32_t node) {
    SmlChalPtr_t ch = check(smlAllocChal());
    if (ch == nullptr)
        return nullptr;
    for (int32_t c = first(node); c != DocTree::kNone; c = next(c)) {
        if (tagOf(c) == sml(tag::kMeta)) {
            smlFreePcdata(ch->meta);
            ch->meta = meta(c);
        } else {
            fail();
        }
    }
    require(ch->meta);
    return ch;
}

SmlItemPtr_t ModelReader::item(int32_t node, bool mayHoldDevInf) {
    SmlItemPtr_t it = check(smlAllocItem());
    if (it == nullptr)
        return nullptr;
    for (int32_t c = first(node); c != DocTree::kNone; c = next(c)) {
        const Tag t = tagOf(c);
        if (t.page != CodePage::kSyncML) {
            fail();
            continue;
        }
        switch (t.token) {
            case tag::kTarget:
                smlFreeSourceTargetPtr(it->target);
                it->target = sourceOrTarget(c, true);
                break;
            case tag::kSource:
                smlFreeSourceTargetPtr(it->source);
                it->source = sourceOrTarget(c, false);
                break;
            case tag::kSourceParent:
                smlFreeSourceTargetParentPtr(it->sourceParent);
                it->sourceParent = parent(c);
                break;
            case tag::kTargetParent:
                smlFreeSourceTargetParentPtr(it->targetParent);
                it->targetParent = parent(c);
                break;
            case tag::kMeta:
                smlFreePcdata(it->meta);
                it->meta = meta(c);
                break;
            case tag::kData:
                smlFreePcdata(it->data);
                it->data = data(c, mayHoldDevInf);
                break;
            case tag::kMoreData:
                flag(it->flags, SmlMoreData_f, c);
                break;
            default:
                fail();
        }
    }
    return it;
}

void ModelReader::appendItem(Tail<SmlItemList_t>& list, int32_t node, bool mayHoldDevInf) {
    if (SmlItemListPtr_t added = check(list.append()))
        added->item = item(node, mayHoldDevInf);
}

// ---------------------------------------------------------------- commands

void ModelReader::body(int32_t node, SmlMessage& out) {
    for (int32_t c = first(node); c != DocTree::kNone && m_result == SML_ERR_OK; c = next(c)) {
        if (tagOf(c) == sml(tag::kFinal)) {
            Flag_t finalFlag = 0;
            flag(finalFlag, 1, c);
            out.final = true;
        } else {
            command(c, out, nullptr, false);
        }
    }
}

void ModelReader::command(int32_t node, SmlMessage& out, SmlCommand* into, bool inSync) {
    const Tag t = tagOf(node);
    if (t.page != CodePage::kSyncML) {
        fail();
        return;
    }
    // Inside a Sync only data commands (and groups of them) may appear.
    const bool syncContent = t.token == tag::kAdd || t.token == tag::kAtomic || t.token == tag::kCopy ||
                             t.token == tag::kDelete || t.token == tag::kMove || t.token == tag::kReplace ||
                             t.token == tag::kSequence;
    if (inSync && !syncContent) {
        fail();
        return;
    }
    switch (t.token) {
        case tag::kAdd:
            out.add(SML_PE_ADD, generic(node, SML_PE_ADD), into);
            return;
        case tag::kCopy:
            out.add(SML_PE_COPY, generic(node, SML_PE_COPY), into);
            return;
        case tag::kDelete:
            out.add(SML_PE_DELETE, generic(node, SML_PE_DELETE), into);
            return;
        case tag::kReplace:
            out.add(SML_PE_REPLACE, generic(node, SML_PE_REPLACE), into);
            return;
        case tag::kMove:
            out.add(SML_PE_MOVE, generic(node, SML_PE_MOVE), into);
            return;
        case tag::kAlert:
            out.add(SML_PE_ALERT, alert(node), into);
            return;
        case tag::kStatus:
            out.add(SML_PE_STATUS, status(node), into);
            return;
        case tag::kResults:
            out.add(SML_PE_RESULTS, results(node), into);
            return;
        case tag::kGet:
            out.add(SML_PE_GET, getPut(node, SML_PE_GET), into);
            return;
        case tag::kPut:
            out.add(SML_PE_PUT, getPut(node, SML_PE_PUT), into);
            return;
        case tag::kMap:
            out.add(SML_PE_MAP, map(node), into);
            return;
        case tag::kExec:
            out.add(SML_PE_EXEC, exec(node), into);
            return;
        case tag::kSearch:
            out.add(SML_PE_SEARCH, search(node), into);
            return;
        case tag::kSync: {
            SmlSyncPtr_t s = check(smlAllocSync());
            if (s == nullptr)
                return;
            SmlCommand& group = out.add(SML_PE_SYNC_START, s, into);
            for (int32_t c = first(node); c != DocTree::kNone && m_result == SML_ERR_OK; c = next(c)) {
                const Tag ct = tagOf(c);
                if (ct.page != CodePage::kSyncML) {
                    fail();
                    continue;
                }
                switch (ct.token) {
                    case tag::kCmdID:
                        leaf(s->cmdID, c);
                        break;
                    case tag::kNoResp:
                        flag(s->flags, SmlNoResp_f, c);
                        break;
                    case tag::kCred:
                        smlFreeCredPtr(s->cred);
                        s->cred = cred(c);
                        break;
                    case tag::kTarget:
                        smlFreeSourceTargetPtr(s->target);
                        s->target = sourceOrTarget(c, true);
                        break;
                    case tag::kSource:
                        smlFreeSourceTargetPtr(s->source);
                        s->source = sourceOrTarget(c, false);
                        break;
                    case tag::kMeta:
                        smlFreePcdata(s->meta);
                        s->meta = meta(c);
                        break;
                    case tag::kNumberOfChanges:
                        leaf(s->noc, c);
                        break;
                    default:
                        command(c, out, &group, true);
                }
            }
            require(s->cmdID);
            return;
        }
        case tag::kAtomic:
        case tag::kSequence: {
            const bool atomic = t.token == tag::kAtomic;
            SmlAtomicPtr_t a = check(atomic ? smlAllocAtomic() : smlAllocSequence());
            if (a == nullptr)
                return;
            SmlCommand& group = out.add(atomic ? SML_PE_ATOMIC_START : SML_PE_SEQUENCE_START, a, into);
            for (int32_t c = first(node); c != DocTree::kNone && m_result == SML_ERR_OK; c = next(c)) {
                const Tag ct = tagOf(c);
                if (ct == sml(tag::kCmdID)) {
                    leaf(a->cmdID, c);
                } else if (ct == sml(tag::kNoResp)) {
                    flag(a->flags, SmlNoResp_f, c);
                } else if (ct == sml(tag::kMeta)) {
                    smlFreePcdata(a->meta);
                    a->meta = meta(c);
                } else {
                    command(c, out, &group, inSync);
                }
            }
            require(a->cmdID);
            return;
        }
        default:
            fail();
    }
}

SmlGenericCmdPtr_t ModelReader::generic(int32_t node, SmlProtoElement_t type) {
    auto* g = check(static_cast<SmlGenericCmdPtr_t>(std::calloc(1, sizeof(SmlGenericCmd_t))));
    if (g == nullptr)
        return nullptr;
    g->elementType = type;
    Tail<SmlItemList_t> items(g->itemList);
    for (int32_t c = first(node); c != DocTree::kNone; c = next(c)) {
        const Tag t = tagOf(c);
        if (t.page != CodePage::kSyncML) {
            fail();
            continue;
        }
        switch (t.token) {
            case tag::kCmdID:
                leaf(g->cmdID, c);
                break;
            case tag::kNoResp:
                flag(g->flags, SmlNoResp_f, c);
                break;
            case tag::kArchive:
                if (type != SML_PE_DELETE)
                    fail();
                flag(g->flags, SmlArchive_f, c);
                break;
            case tag::kSftDel:
                if (type != SML_PE_DELETE)
                    fail();
                flag(g->flags, SmlSftDel_f, c);
                break;
            case tag::kCred:
                smlFreeCredPtr(g->cred);
                g->cred = cred(c);
                break;
            case tag::kMeta:
                smlFreePcdata(g->meta);
                g->meta = meta(c);
                break;
            case tag::kItem:
                appendItem(items, c, false);
                break;
            default:
                fail();
        }
    }
    require(g->cmdID);
    require(g->itemList);
    return g;
}

SmlAlertPtr_t ModelReader::alert(int32_t node) {
    SmlAlertPtr_t a = check(smlAllocAlert());
    if (a == nullptr)
        return nullptr;
    Tail<SmlItemList_t> items(a->itemList);
    for (int32_t c = first(node); c != DocTree::kNone; c = next(c)) {
        const Tag t = tagOf(c);
        if (t.page != CodePage::kSyncML) {
            fail();
            continue;
        }
        switch (t.token) {
            case tag::kCmdID:
                leaf(a->cmdID, c);
                break;
            case tag::kNoResp:
                flag(a->flags, SmlNoResp_f, c);
                break;
            case tag::kCred:
                smlFreeCredPtr(a->cred);
                a->cred = cred(c);
                break;
            case tag::kData:
                leaf(a->data, c);
                break;
            case tag::kCorrelator:
                leaf(a->correlator, c);
                break;
            case tag::kItem:
                appendItem(items, c, false);
                break;
            default:
                fail();
        }
    }
    require(a->cmdID);
    return a;
}

SmlStatusPtr_t ModelReader::status(int32_t node) {
    SmlStatusPtr_t s = check(smlAllocStatus());
    if (s == nullptr)
        return nullptr;
    Tail<SmlTargetRefList_t> targetRefs(s->targetRefList);
    Tail<SmlSourceRefList_t> sourceRefs(s->sourceRefList);
    Tail<SmlItemList_t> items(s->itemList);
    for (int32_t c = first(node); c != DocTree::kNone; c = next(c)) {
        const Tag t = tagOf(c);
        if (t.page != CodePage::kSyncML) {
            fail();
            continue;
        }
        switch (t.token) {
            case tag::kCmdID:
                leaf(s->cmdID, c);
                break;
            case tag::kMsgRef:
                leaf(s->msgRef, c);
                break;
            case tag::kCmdRef:
                leaf(s->cmdRef, c);
                break;
            case tag::kCmd:
                leaf(s->cmd, c);
                break;
            case tag::kTargetRef:
                if (SmlTargetRefListPtr_t added = check(targetRefs.append()))
                    added->targetRef = text(c);
                break;
            case tag::kSourceRef:
                if (SmlSourceRefListPtr_t added = check(sourceRefs.append()))
                    added->sourceRef = text(c);
                break;
            case tag::kCred:
                smlFreeCredPtr(s->cred);
                s->cred = cred(c);
                break;
            case tag::kChal:
                smlFreeChalPtr(s->chal);
                s->chal = chal(c);
                break;
            case tag::kData:
                leaf(s->data, c);
                break;
            case tag::kItem:
                appendItem(items, c, false);
                break;
            default:
                fail();
        }
    }
    require(s->cmdID);
    require(s->msgRef);
    require(s->cmdRef);
    require(s->cmd);
    require(s->data);
    return s;
}

SmlResultsPtr_t ModelReader::results(int32_t node) {
    SmlResultsPtr_t r = check(smlAllocResults());
    if (r == nullptr)
        return nullptr;
    Tail<SmlItemList_t> items(r->itemList);
    for (int32_t c = first(node); c != DocTree::kNone; c = next(c)) {
        const Tag t = tagOf(c);
        if (t.page != CodePage::kSyncML) {
            fail();
            continue;
        }
        switch (t.token) {
            case tag::kCmdID:
                leaf(r->cmdID, c);
                break;
            case tag::kMsgRef:
                leaf(r->msgRef, c);
                break;
            case tag::kCmdRef:
                leaf(r->cmdRef, c);
                break;
            case tag::kMeta:
                smlFreePcdata(r->meta);
                r->meta = meta(c);
                break;
            case tag::kTargetRef:
                leaf(r->targetRef, c);
                break;
            case tag::kSourceRef:
                leaf(r->sourceRef, c);
                break;
            case tag::kItem:
                appendItem(items, c, true);
                break;
            default:
                fail();
        }
    }
    require(r->cmdID);
    require(r->cmdRef);
    require(r->itemList);
    return r;
}

SmlGetPutPtr_t ModelReader::getPut(int32_t node, SmlProtoElement_t type) {
    SmlGetPutPtr_t g = check(type == SML_PE_GET ? smlAllocGet() : smlAllocPut());
    if (g == nullptr)
        return nullptr;
    Tail<SmlItemList_t> items(g->itemList);
    for (int32_t c = first(node); c != DocTree::kNone; c = next(c)) {
        const Tag t = tagOf(c);
        if (t.page != CodePage::kSyncML) {
            fail();
            continue;
        }
        switch (t.token) {
            case tag::kCmdID:
                leaf(g->cmdID, c);
                break;
            case tag::kNoResp:
                flag(g->flags, SmlNoResp_f, c);
                break;
            case tag::kLang:
                leaf(g->lang, c);
                break;
            case tag::kCred:
                smlFreeCredPtr(g->cred);
                g->cred = cred(c);
                break;
            case tag::kMeta:
                smlFreePcdata(g->meta);
                g->meta = meta(c);
                break;
            case tag::kItem:
                appendItem(items, c, type == SML_PE_PUT);
                break;
            default:
                fail();
        }
    }
    require(g->cmdID);
    require(g->itemList);
    return g;
}

SmlMapPtr_t ModelReader::map(int32_t node) {
    SmlMapPtr_t m = check(smlAllocMap());
    if (m == nullptr)
        return nullptr;
    SmlMapItemListPtr_t* tail = &m->mapItemList;
    for (int32_t c = first(node); c != DocTree::kNone; c = next(c)) {
        const Tag t = tagOf(c);
        if (t.page != CodePage::kSyncML) {
            fail();
            continue;
        }
        switch (t.token) {
            case tag::kCmdID:
                leaf(m->cmdID, c);
                break;
            case tag::kTarget:
                smlFreeSourceTargetPtr(m->target);
                m->target = sourceOrTarget(c, false);
                break;
            case tag::kSource:
                smlFreeSourceTargetPtr(m->source);
                m->source = sourceOrTarget(c, false);
                break;
            case tag::kCred:
                smlFreeCredPtr(m->cred);
                m->cred = cred(c);
                break;
            case tag::kMeta:
                smlFreePcdata(m->meta);
                m->meta = meta(c);
                break;
            case tag::kMapItem: {
                *tail = check(smlAllocMapItemList());
                if (*tail == nullptr)
                    break;
                SmlMapItemPtr_t mi = check(smlAllocMapItem());
                (*tail)->mapItem = mi;
                tail = &(*tail)->next;
                if (mi == nullptr)
                    break;
                for (int32_t g = first(c); g != DocTree::kNone; g = next(g)) {
                    if (tagOf(g) == sml(tag::kTarget) && mi->target == nullptr) {
                        mi->target = sourceOrTarget(g, false);
                    } else if (tagOf(g) == sml(tag::kSource) && mi->source == nullptr) {
                        mi->source = sourceOrTarget(g, false);
                    } else {
                        fail();
                    }
                }
                require(mi->target);
                require(mi->source);
                break;
            }
            default:
                fail();
        }
    }
    require(m->cmdID);
    require(m->target);
    require(m->source);
    require(m->mapItemList);
    return m;
}

SmlExecPtr_t ModelReader::exec(int32_t node) {
    SmlExecPtr_t e = check(smlAllocExec());
    if (e == nullptr)
        return nullptr;
    for (int32_t c = first(node); c != DocTree::kNone; c = next(c)) {
        const Tag t = tagOf(c);
        if (t == sml(tag::kCmdID)) {
            leaf(e->cmdID, c);
        } else if (t == sml(tag::kNoResp)) {
            flag(e->flags, SmlNoResp_f, c);
        } else if (t == sml(tag::kCred)) {
            smlFreeCredPtr(e->cred);
            e->cred = cred(c);
        } else if (t == sml(tag::kMeta)) {
            smlFreePcdata(e->meta);
            e->meta = meta(c);
        } else if (t == sml(tag::kCorrelator)) {
            leaf(e->correlator, c);
        } else if (t == sml(tag::kItem) && e->item == nullptr) {
            e->item = item(c, false);
        } else {
            fail();
        }
    }
    require(e->cmdID);
    require(e->item);
    return e;
}

SmlSearchPtr_t ModelReader::search(int32_t node) {
    SmlSearchPtr_t s = check(smlAllocSearch());
    if (s == nullptr)
        return nullptr;
    SmlSourceListPtr_t* tail = &s->sourceList;
    for (int32_t c = first(node); c != DocTree::kNone; c = next(c)) {
        const Tag t = tagOf(c);
        if (t.page != CodePage::kSyncML) {
            fail();
            continue;
        }
        switch (t.token) {
            case tag::kCmdID:
                leaf(s->cmdID, c);
                break;
            case tag::kNoResp:
                flag(s->flags, SmlNoResp_f, c);
                break;
            case tag::kNoResults:
                flag(s->flags, SmlNoResults_f, c);
                break;
            case tag::kCred:
                smlFreeCredPtr(s->cred);
                s->cred = cred(c);
                break;
            case tag::kTarget:
                smlFreeSourceTargetPtr(s->target);
                s->target = sourceOrTarget(c, false);
                break;
            case tag::kSource:
                *tail = check(smlAllocSourceList());
                if (*tail == nullptr)
                    break;
                (*tail)->source = sourceOrTarget(c, false);
                tail = &(*tail)->next;
                break;
            case tag::kLang:
                leaf(s->lang, c);
                break;
            case tag::kMeta:
                smlFreePcdata(s->meta);
                s->meta = meta(c);
                break;
            case tag::kData:
                leaf(s->data, c);
                break;
            default:
                fail();
        }
    }
    require(s->cmdID);
    require(s->sourceList);
    require(s->meta);
    require(s->data);
    return s;
}

// ---------------------------------------------------------------- DevInf

SmlDevInfDevInfPtr_t ModelReader::devInf(int32_t node) {
    SmlDevInfDevInfPtr_t d = check(smlAllocDevInfDevInf());
    if (d == nullptr)
        return nullptr;
    Tail<SmlDevInfDatastoreList_t> datastores(d->datastore);
    Tail<SmlDevInfCTCapList_t> ctcaps(d->ctcap);
    Tail<SmlDevInfExtList_t> exts(d->ext);
    for (int32_t c = first(node); c != DocTree::kNone; c = next(c)) {
        const Tag t = tagOf(c);
        switch (t.token) {
            case tag::kDiVerDTD:
                leaf(d->verdtd, c);
                break;
            case tag::kDiMan:
                leaf(d->man, c);
                break;
            case tag::kDiMod:
                leaf(d->mod, c);
                break;
            case tag::kDiOEM:
                leaf(d->oem, c);
                break;
            case tag::kDiFwV:
                leaf(d->fwv, c);
                break;
            case tag::kDiSwV:
                leaf(d->swv, c);
                break;
            case tag::kDiHwV:
                leaf(d->hwv, c);
                break;
            case tag::kDiDevID:
                leaf(d->devid, c);
                break;
            case tag::kDiDevTyp:
                leaf(d->devtyp, c);
                break;
            case tag::kDiUTC:
                flag(d->flags, SmlDevInfUTC_f, c);
                break;
            case tag::kDiSupportLargeObjs:
                flag(d->flags, SmlDevInfLargeObject_f, c);
                break;
            case tag::kDiSupportNumberOfChanges:
                flag(d->flags, SmlDevInfNOfM_f, c);
                break;
            case tag::kDiDataStore:
                if (appendData(datastores, datastore(c)) == nullptr)
                    fail(SML_ERR_NOT_ENOUGH_SPACE);
                break;
            case tag::kDiCTCap:
                if (appendData(ctcaps, ctcap11(c)) == nullptr)
                    fail(SML_ERR_NOT_ENOUGH_SPACE);
                break;
            case tag::kDiExt:
                if (appendData(exts, ext(c)) == nullptr)
                    fail(SML_ERR_NOT_ENOUGH_SPACE);
                break;
            default:
                fail();
        }
    }
    require(d->verdtd);
    if (m_result != SML_ERR_OK) {
        smlFreeDevInfDevInf(d);
        return nullptr;
    }
    return d;
}

SmlDevInfXmitPtr_t ModelReader::xmit(int32_t node) {
    SmlDevInfXmitPtr_t x = check(smlAllocDevInfXmit());
    if (x == nullptr)
        return nullptr;
    for (int32_t c = first(node); c != DocTree::kNone; c = next(c)) {
        if (tagOf(c).token == tag::kDiCTType) {
            leaf(x->cttype, c);
        } else if (tagOf(c).token == tag::kDiVerCT) {
            leaf(x->verct, c);
        } else {
            fail();
        }
    }
    require(x->cttype);
    return x;
}

void ModelReader::appendXmit(Tail<SmlDevInfXmitList_t>& list, int32_t node) {
    if (appendData(list, xmit(node)) == nullptr)
        fail(SML_ERR_NOT_ENOUGH_SPACE);
}

SmlDevInfDatastorePtr_t ModelReader::datastore(int32_t node) {
    SmlDevInfDatastorePtr_t ds = check(smlAllocDevInfDatastore());
    if (ds == nullptr)
        return nullptr;
    Tail<SmlDevInfXmitList_t> rx(ds->rx);
    Tail<SmlDevInfXmitList_t> tx(ds->tx);
    Tail<SmlDevInfXmitList_t> filterrx(ds->filterrx);
    Tail<SmlDevInfCTCapList_t> ctcaps(ds->ctcap);
    Tail<SmlDevInfFilterCapList_t> filtercaps(ds->filtercap);
    for (int32_t c = first(node); c != DocTree::kNone; c = next(c)) {
        switch (tagOf(c).token) {
            case tag::kDiSourceRef:
                leaf(ds->sourceref, c);
                break;
            case tag::kDiDisplayName:
                leaf(ds->displayname, c);
                break;
            case tag::kDiMaxGUIDSize:
                leaf(ds->maxguidsize, c);
                break;
            case tag::kDiRxPref:
                smlFreeDevInfXmit(ds->rxpref);
                ds->rxpref = xmit(c);
                break;
            case tag::kDiRx:
                appendXmit(rx, c);
                break;
            case tag::kDiTxPref:
                smlFreeDevInfXmit(ds->txpref);
                ds->txpref = xmit(c);
                break;
            case tag::kDiTx:
                appendXmit(tx, c);
                break;
            case tag::kDiCTCap:
                if (appendData(ctcaps, ctcap12(c)) == nullptr)
                    fail(SML_ERR_NOT_ENOUGH_SPACE);
                break;
            case tag::kDiDSMem:
                smlFreeDevInfDSMem(ds->dsmem);
                ds->dsmem = dsmem(c);
                break;
            case tag::kDiSupportHierarchicalSync:
                flag(ds->flags, SmlDevInfHierarchicalSync_f, c);
                break;
            case tag::kDiSyncCap:
                smlFreeDevInfSynccap(ds->synccap);
                ds->synccap = synccap(c);
                break;
            case tag::kDiFilterRx:
                appendXmit(filterrx, c);
                break;
            case tag::kDiFilterCap:
                if (appendData(filtercaps, filtercap(c)) == nullptr)
                    fail(SML_ERR_NOT_ENOUGH_SPACE);
                break;
            default:
                fail();
        }
    }
    require(ds->sourceref);
    return ds;
}

SmlDevInfCTDataPtr_t ModelReader::ctdata(int32_t node, bool param) {
    SmlDevInfCTDataPtr_t d = check(smlAllocDevInfCTData());
    if (d == nullptr)
        return nullptr;
    const uint8_t nameToken = param ? tag::kDiParamName : tag::kDiPropName;
    Tail<SmlPcdataList_t> valenum(d->valenum);
    for (int32_t c = first(node); c != DocTree::kNone; c = next(c)) {
        const uint8_t token = tagOf(c).token;
        if (token == nameToken) {
            leaf(d->name, c);
        } else if (token == tag::kDiDisplayName) {
            leaf(d->dname, c);
        } else if (token == tag::kDiValEnum) {
            appendToList(valenum, c);
        } else if (token == tag::kDiDataType) {
            leaf(d->datatype, c);
        } else if (token == tag::kDiMaxSize) {
            leaf(d->maxsize, c);
        } else if (token == tag::kDiMaxOccur && !param) {
            leaf(d->maxoccur, c);
        } else if (token == tag::kDiNoTruncate && !param) {
            flag(d->flags, SmlDevInfNoTruncate_f, c);
        } else if (token != tag::kDiPropParam || param) {
            fail();
        }
    }
    require(d->name);
    return d;
}

SmlDevInfCTCapPtr_t ModelReader::ctcap12(int32_t node) {
    SmlDevInfCTCapPtr_t cap = check(smlAllocDevInfCTCap());
    if (cap == nullptr)
        return nullptr;
    Tail<SmlDevInfCTDataPropList_t> props(cap->prop);
    for (int32_t c = first(node); c != DocTree::kNone; c = next(c)) {
        switch (tagOf(c).token) {
            case tag::kDiCTType:
                leaf(cap->cttype, c);
                break;
            case tag::kDiVerCT:
                leaf(cap->verct, c);
                break;
            case tag::kDiFieldLevel:
                flag(cap->flags, SmlDevInfFieldLevel_f, c);
                break;
            case tag::kDiProperty: {
                SmlDevInfCTDataPropPtr_t prop = check(smlAllocDevInfCTDataProp());
                if (prop == nullptr || appendData(props, prop) == nullptr) {
                    smlFreeDevInfCTDataProp(prop);
                    fail(SML_ERR_NOT_ENOUGH_SPACE);
                    break;
                }
                prop->prop = ctdata(c, false);
                Tail<SmlDevInfCTDataList_t> params(prop->param);
                for (int32_t g = first(c); g != DocTree::kNone; g = next(g)) {
                    if (tagOf(g).token == tag::kDiPropParam && appendData(params, ctdata(g, true)) == nullptr) {
                        fail(SML_ERR_NOT_ENOUGH_SPACE);
                    }
                }
                break;
            }
            default:
                fail();
        }
    }
    require(cap->cttype);
    return cap;
}

// DevInf 1.1 lists a content type's properties flat: PropName starts a property, ParamName a
// parameter of the latest property; ValEnum, DataType, Size and DisplayName belong to
// whichever was started last.
SmlDevInfCTCapPtr_t ModelReader::ctcap11(int32_t node) {
    SmlDevInfCTCapPtr_t cap = check(smlAllocDevInfCTCap());
    if (cap == nullptr)
        return nullptr;
    SmlDevInfCTDataPropPtr_t prop = nullptr;
    SmlDevInfCTDataPtr_t current = nullptr;
    Tail<SmlDevInfCTDataPropList_t> props(cap->prop);
    SmlDevInfCTDataListPtr_t noParams = nullptr;
    SmlPcdataListPtr_t noValues = nullptr;
    Tail<SmlDevInfCTDataList_t> params(noParams);  // of `prop`
    Tail<SmlPcdataList_t> values(noValues);        // of `current`
    for (int32_t c = first(node); c != DocTree::kNone; c = next(c)) {
        const uint8_t token = tagOf(c).token;
        if (token == tag::kDiCTType) {
            leaf(cap->cttype, c);
        } else if (token == tag::kDiPropName) {
            prop = check(smlAllocDevInfCTDataProp());
            current = prop != nullptr ? check(smlAllocDevInfCTData()) : nullptr;
            if (current == nullptr || appendData(props, prop) == nullptr) {
                smlFreeDevInfCTDataProp(prop);
                smlFreeDevInfCTData(current);
                fail(SML_ERR_NOT_ENOUGH_SPACE);
                return cap;
            }
            prop->prop = current;
            params = Tail<SmlDevInfCTDataList_t>(prop->param);
            values = Tail<SmlPcdataList_t>(current->valenum);
            leaf(current->name, c);
        } else if (token == tag::kDiParamName && prop != nullptr) {
            current = check(smlAllocDevInfCTData());
            if (current == nullptr || appendData(params, current) == nullptr) {
                smlFreeDevInfCTData(current);
                fail(SML_ERR_NOT_ENOUGH_SPACE);
                return cap;
            }
            values = Tail<SmlPcdataList_t>(current->valenum);
            leaf(current->name, c);
        } else if (current != nullptr && token == tag::kDiValEnum) {
            appendToList(values, c);
        } else if (current != nullptr && token == tag::kDiDataType) {
            leaf(current->datatype, c);
        } else if (current != nullptr && token == tag::kDiMaxSize) {
            leaf(current->maxsize, c);
        } else if (current != nullptr && token == tag::kDiDisplayName) {
            leaf(current->dname, c);
        } else {
            fail();
        }
    }
    require(cap->cttype);
    return cap;
}

SmlDevInfDSMemPtr_t ModelReader::dsmem(int32_t node) {
    SmlDevInfDSMemPtr_t m = check(smlAllocDevInfDSMem());
    if (m == nullptr)
        return nullptr;
    for (int32_t c = first(node); c != DocTree::kNone; c = next(c)) {
        switch (tagOf(c).token) {
            case tag::kDiSharedMem:
                flag(m->flags, SmlDevInfSharedMem_f, c);
                break;
            case tag::kDiMaxMem:
                leaf(m->maxmem, c);
                break;
            case tag::kDiMaxID:
                leaf(m->maxid, c);
                break;
            default:
                fail();
        }
    }
    return m;
}

SmlDevInfSyncCapPtr_t ModelReader::synccap(int32_t node) {
    SmlDevInfSyncCapPtr_t s = check(smlAllocDevInfSyncCap());
    if (s == nullptr)
        return nullptr;
    Tail<SmlPcdataList_t> synctypes(s->synctype);
    for (int32_t c = first(node); c != DocTree::kNone; c = next(c)) {
        if (tagOf(c).token == tag::kDiSyncType) {
            appendToList(synctypes, c);
        } else {
            fail();
        }
    }
    return s;
}

SmlDevInfFilterCapPtr_t ModelReader::filtercap(int32_t node) {
    SmlDevInfFilterCapPtr_t f = check(smlAllocDevInfFilterCap());
    if (f == nullptr)
        return nullptr;
    Tail<SmlPcdataList_t> keywords(f->filterkeyword);
    Tail<SmlPcdataList_t> propnames(f->propname);
    for (int32_t c = first(node); c != DocTree::kNone; c = next(c)) {
        switch (tagOf(c).token) {
            case tag::kDiCTType:
                leaf(f->cttype, c);
                break;
            case tag::kDiVerCT:
                leaf(f->verct, c);
                break;
            case tag::kDiFilterKeyword:
                appendToList(keywords, c);
                break;
            case tag::kDiPropName:
                appendToList(propnames, c);
                break;
            default:
                fail();
        }
    }
    require(f->cttype);
    return f;
}

SmlDevInfExtPtr_t ModelReader::ext(int32_t node) {
    SmlDevInfExtPtr_t e = check(smlAllocDevInfExt());
    if (e == nullptr)
        return nullptr;
    Tail<SmlPcdataList_t> xvals(e->xval);
    for (int32_t c = first(node); c != DocTree::kNone; c = next(c)) {
        if (tagOf(c).token == tag::kDiXNam) {
            leaf(e->xnam, c);
        } else if (tagOf(c).token == tag::kDiXVal) {
            appendToList(xvals, c);
        } else {
            fail();
        }
    }
    require(e->xnam);
    return e;
}

}  // namespace

Ret_t readMessageModel(const DocTree& tree, SmlMessage& message) {
    message.clear();
    if (tree.root() == DocTree::kNone)
        return SML_ERR_DECODE;
    ModelReader reader(tree);
    reader.message(tree.root(), message);
    if (reader.result() != SML_ERR_OK)
        message.clear();
    return reader.result();
}

Ret_t readDevInfModel(const DocTree& tree, SmlDevInfDevInfPtr_t* devinf) {
    *devinf = nullptr;
    if (tree.root() == DocTree::kNone)
        return SML_ERR_DECODE;
    ModelReader reader(tree);
    SmlDevInfDevInfPtr_t d = reader.devInf(tree.root());
    if (reader.result() != SML_ERR_OK) {
        smlFreeDevInfDevInf(d);
        return reader.result();
    }
    *devinf = d;
    return SML_ERR_OK;
}

}  // namespace smllib
