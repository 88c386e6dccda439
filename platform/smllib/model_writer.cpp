#include "platform/smllib/model_writer.h"

#include <cstring>
#include <string_view>

#include "platform/smllib/wbxml_writer.h"
#include "platform/smllib/xml_reader.h"
#include "platform/smllib/xml_writer.h"

namespace smllib {
namespace {

constexpr Tag sml(uint8_t token) {
    return Tag{CodePage::kSyncML, token};
}
constexpr Tag mi(uint8_t token) {
    return Tag{CodePage::kMetInf, token};
}
constexpr Tag di(uint8_t token) {
    return Tag{CodePage::kDevInf, token};
}

std::string_view bytesOf(const SmlPcdata_t* p) {
    if (p == nullptr || p->content == nullptr || p->length <= 0)
        return {};
    return std::string_view(static_cast<const char*>(p->content), static_cast<size_t>(p->length));
}

bool isVersion11(const SmlPcdata_t* verdtd) {
    return bytesOf(verdtd) == "1.1";
}

}  // namespace

Ret_t ModelWriter::result() const {
    return m_failed || !m_w.ok() ? SML_ERR_ENCODE : SML_ERR_OK;
}

// ---------------------------------------------------------------- leaves

void ModelWriter::pcdata(Tag tag, const SmlPcdata_t* p) {
    switch (p->contentType) {
        case SML_PCDATA_STRING:
            m_w.leaf(tag, TextKind::kString, bytesOf(p));
            return;
        case SML_PCDATA_CDATA:
            m_w.leaf(tag, TextKind::kCData, bytesOf(p));
            return;
        case SML_PCDATA_OPAQUE:
            m_w.leaf(tag, TextKind::kOpaque, bytesOf(p));
            return;
        case SML_PCDATA_EXTENSION:
        case SML_PCDATA_UNDEFINED:
            break;
    }
    m_failed = true;
}

void ModelWriter::optional(Tag tag, const SmlPcdata_t* p) {
    if (p != nullptr)
        pcdata(tag, p);
}

void ModelWriter::required(Tag tag, const SmlPcdata_t* p) {
    if (p == nullptr) {
        m_failed = true;
        return;
    }
    pcdata(tag, p);
}

void ModelWriter::flag(Tag tag, Flag_t flags, Flag_t bit) {
    if ((flags & bit) != 0)
        m_w.empty(tag);
}

// ---------------------------------------------------------------- SyncML parts

void ModelWriter::sourceOrTarget(uint8_t token, const SmlSource_t* s) {
    if (s == nullptr)
        return;
    m_w.start(sml(token));
    required(sml(tag::kLocURI), s->locURI);
    optional(sml(tag::kLocName), s->locName);
    if (s->filter != nullptr)
        filter(s->filter);
    m_w.end();
}

void ModelWriter::parent(uint8_t token, const SmlSourceParent_t* p) {
    if (p == nullptr)
        return;
    m_w.start(sml(token));
    required(sml(tag::kLocURI), p->locURI);
    m_w.end();
}

void ModelWriter::filter(const SmlFilter_t* f) {
    m_w.start(sml(tag::kFilter));
    if (f->meta == nullptr)
        m_failed = true;
    meta(f->meta);
    if (f->field != nullptr) {
        m_w.start(sml(tag::kField));
        item(f->field->item, true);
        m_w.end();
    }
    if (f->record != nullptr) {
        m_w.start(sml(tag::kRecord));
        item(f->record->item, false);
        m_w.end();
    }
    optional(sml(tag::kFilterType), f->filterType);
    m_w.end();
}

void ModelWriter::cred(const SmlCred_t* c) {
    if (c == nullptr)
        return;
    m_w.start(sml(tag::kCred));
    meta(c->meta);
    if (c->data == nullptr)
        m_failed = true;
    data(c->data, false);
    m_w.end();
}

void ModelWriter::meta(const SmlPcdata_t* m) {
    if (m == nullptr)
        return;
    if (m->contentType != SML_PCDATA_EXTENSION) {
        pcdata(sml(tag::kMeta), m);
        return;
    }
    if (m->extension != SML_EXT_METINF || m->content == nullptr) {
        m_failed = true;
        return;
    }
    m_w.start(sml(tag::kMeta));
    metInf(*static_cast<const SmlMetInfMetInf_t*>(m->content));
    m_w.end();
}

void ModelWriter::metInf(const SmlMetInfMetInf_t& m) {
    optional(mi(tag::kMiFormat), m.format);
    optional(mi(tag::kMiType), m.type);
    optional(mi(tag::kMiMark), m.mark);
    optional(mi(tag::kMiSize), m.size);
    if (m.anchor != nullptr) {
        m_w.start(mi(tag::kMiAnchor));
        optional(mi(tag::kMiLast), m.anchor->last);
        required(mi(tag::kMiNext), m.anchor->next);
        m_w.end();
    }
    optional(mi(tag::kMiVersion), m.version);
    optional(mi(tag::kMiNextNonce), m.nextnonce);
    optional(mi(tag::kMiMaxMsgSize), m.maxmsgsize);
    optional(mi(tag::kMiMaxObjSize), m.maxobjsize);
    for (const SmlPcdataList_t* e = m.emi; e != nullptr; e = e->next) {
        required(mi(tag::kMiEMI), e->data);
    }
    if (m.mem != nullptr) {
        m_w.start(mi(tag::kMiMem));
        optional(mi(tag::kMiSharedMem), m.mem->shared);
        optional(mi(tag::kMiFreeMem), m.mem->free);
        optional(mi(tag::kMiFreeID), m.mem->freeid);
        m_w.end();
    }
    flag(mi(tag::kMiFieldLevel), m.flags, SmlFieldLevel_f);
}

void ModelWriter::data(const SmlPcdata_t* d, bool filterField) {
    if (d == nullptr)
        return;
    if (d->contentType == SML_PCDATA_EXTENSION && d->extension == SML_EXT_METINF && d->content != nullptr) {
        m_w.start(sml(tag::kData));
        metInf(*static_cast<const SmlMetInfMetInf_t*>(d->content));
        m_w.end();
        return;
    }
    if (d->contentType == SML_PCDATA_EXTENSION) {
        if (d->extension != SML_EXT_DEVINF || d->content == nullptr) {
            m_failed = true;
            return;
        }
        const auto& devinf = *static_cast<const SmlDevInfDevInf_t*>(d->content);
        const DocHeader header{DocKind::kDevInf, isVersion11(devinf.verdtd)};
        if (m_encoding == SML_XML) {
            XmlWriter inner;
            inner.startEmbedded(header);
            ModelWriter nested(inner, m_encoding);
            nested.devInfBody(devinf);
            if (nested.result() != SML_ERR_OK)
                m_failed = true;
            m_w.leafDocument(sml(tag::kData), inner.bytes());
        } else {
            WbxmlWriter inner;
            inner.startDocument(header);
            ModelWriter nested(inner, m_encoding);
            nested.devInfBody(devinf);
            if (nested.result() != SML_ERR_OK)
                m_failed = true;
            m_w.leafDocument(sml(tag::kData), inner.bytes());
        }
        return;
    }
    if (filterField && d->contentType == SML_PCDATA_STRING && isWellFormedXmlFragment(bytesOf(d))) {
        // The field part of a filter is XML (Property elements of the DevInf vocabulary).
        m_w.leafXml(sml(tag::kData), bytesOf(d));
        return;
    }
    pcdata(sml(tag::kData), d);
}

void ModelWriter::item(const SmlItem_t* it, bool filterField) {
    if (it == nullptr) {
        m_failed = true;
        return;
    }
    m_w.start(sml(tag::kItem));
    sourceOrTarget(tag::kTarget, it->target);
    sourceOrTarget(tag::kSource, it->source);
    parent(tag::kSourceParent, it->sourceParent);
    parent(tag::kTargetParent, it->targetParent);
    meta(it->meta);
    data(it->data, filterField);
    flag(sml(tag::kMoreData), it->flags, SmlMoreData_f);
    m_w.end();
}

void ModelWriter::items(const SmlItemList_t* list) {
    for (; list != nullptr; list = list->next)
        item(list->item, false);
}

void ModelWriter::syncHdr(const SmlSyncHdr_t& h) {
    m_w.start(sml(tag::kSyncHdr));
    required(sml(tag::kVerDTD), h.version);
    required(sml(tag::kVerProto), h.proto);
    required(sml(tag::kSessionID), h.sessionID);
    required(sml(tag::kMsgID), h.msgID);
    if (h.target == nullptr || h.source == nullptr)
        m_failed = true;
    sourceOrTarget(tag::kTarget, h.target);
    sourceOrTarget(tag::kSource, h.source);
    optional(sml(tag::kRespURI), h.respURI);
    flag(sml(tag::kNoResp), h.flags, SmlNoResp_f);
    cred(h.cred);
    meta(h.meta);
    m_w.end();
}

// ---------------------------------------------------------------- messages

Ret_t ModelWriter::beginMessage(const SmlSyncHdr_t& header, bool version11) {
    m_w.startDocument(DocHeader{DocKind::kSyncML, version11});
    m_w.start(sml(tag::kSyncML));
    syncHdr(header);
    m_w.start(sml(tag::kSyncBody));
    return result();
}

Ret_t ModelWriter::endMessage(bool final) {
    if (m_groups != 0)
        return SML_ERR_ENCODE;
    if (final)
        m_w.empty(sml(tag::kFinal));
    m_w.end();  // SyncBody
    m_w.end();  // SyncML
    return result();
}

Ret_t ModelWriter::command(SmlProtoElement_t type, const void* element) {
    if (element == nullptr)
        return SML_ERR_ENCODE;
    switch (type) {
        case SML_PE_ADD:
        case SML_PE_COPY:
        case SML_PE_DELETE:
        case SML_PE_REPLACE:
        case SML_PE_MOVE: {
            static constexpr struct {
                SmlProtoElement_t type;
                uint8_t token;
            } kTokens[] = {{SML_PE_ADD, tag::kAdd},
                           {SML_PE_COPY, tag::kCopy},
                           {SML_PE_DELETE, tag::kDelete},
                           {SML_PE_REPLACE, tag::kReplace},
                           {SML_PE_MOVE, tag::kMove}};
            uint8_t token = 0;
            for (const auto& entry : kTokens) {
                if (entry.type == type)
                    token = entry.token;
            }
            const auto* g = static_cast<const SmlGenericCmd_t*>(element);
            m_w.start(sml(token));
            required(sml(tag::kCmdID), g->cmdID);
            flag(sml(tag::kNoResp), g->flags, SmlNoResp_f);
            if (type == SML_PE_DELETE) {
                flag(sml(tag::kArchive), g->flags, SmlArchive_f);
                flag(sml(tag::kSftDel), g->flags, SmlSftDel_f);
            }
            cred(g->cred);
            meta(g->meta);
            if (g->itemList == nullptr)
                m_failed = true;
            items(g->itemList);
            m_w.end();
            break;
        }
        case SML_PE_ALERT: {
            const auto* a = static_cast<const SmlAlert_t*>(element);
            m_w.start(sml(tag::kAlert));
            required(sml(tag::kCmdID), a->cmdID);
            flag(sml(tag::kNoResp), a->flags, SmlNoResp_f);
            cred(a->cred);
            optional(sml(tag::kData), a->data);
            optional(sml(tag::kCorrelator), a->correlator);
            items(a->itemList);
            m_w.end();
            break;
        }
        case SML_PE_STATUS: {
            const auto* s = static_cast<const SmlStatus_t*>(element);
            m_w.start(sml(tag::kStatus));
            required(sml(tag::kCmdID), s->cmdID);
            required(sml(tag::kMsgRef), s->msgRef);
            required(sml(tag::kCmdRef), s->cmdRef);
            required(sml(tag::kCmd), s->cmd);
            for (const SmlTargetRefList_t* r = s->targetRefList; r != nullptr; r = r->next) {
                required(sml(tag::kTargetRef), r->targetRef);
            }
            for (const SmlSourceRefList_t* r = s->sourceRefList; r != nullptr; r = r->next) {
                required(sml(tag::kSourceRef), r->sourceRef);
            }
            cred(s->cred);
            if (s->chal != nullptr) {
                m_w.start(sml(tag::kChal));
                if (s->chal->meta == nullptr)
                    m_failed = true;
                meta(s->chal->meta);
                m_w.end();
            }
            required(sml(tag::kData), s->data);
            items(s->itemList);
            m_w.end();
            break;
        }
        case SML_PE_RESULTS: {
            const auto* r = static_cast<const SmlResults_t*>(element);
            m_w.start(sml(tag::kResults));
            required(sml(tag::kCmdID), r->cmdID);
            optional(sml(tag::kMsgRef), r->msgRef);
            required(sml(tag::kCmdRef), r->cmdRef);
            meta(r->meta);
            optional(sml(tag::kTargetRef), r->targetRef);
            optional(sml(tag::kSourceRef), r->sourceRef);
            if (r->itemList == nullptr)
                m_failed = true;
            items(r->itemList);
            m_w.end();
            break;
        }
        case SML_PE_GET:
        case SML_PE_PUT: {
            const auto* g = static_cast<const SmlGetPut_t*>(element);
            m_w.start(sml(type == SML_PE_GET ? tag::kGet : tag::kPut));
            required(sml(tag::kCmdID), g->cmdID);
            flag(sml(tag::kNoResp), g->flags, SmlNoResp_f);
            optional(sml(tag::kLang), g->lang);
            cred(g->cred);
            meta(g->meta);
            if (g->itemList == nullptr)
                m_failed = true;
            items(g->itemList);
            m_w.end();
            break;
        }
        case SML_PE_MAP: {
            const auto* m = static_cast<const SmlMap_t*>(element);
            m_w.start(sml(tag::kMap));
            required(sml(tag::kCmdID), m->cmdID);
            if (m->target == nullptr || m->source == nullptr || m->mapItemList == nullptr) {
                m_failed = true;
            }
            sourceOrTarget(tag::kTarget, m->target);
            sourceOrTarget(tag::kSource, m->source);
            cred(m->cred);
            meta(m->meta);
            for (const SmlMapItemList_t* l = m->mapItemList; l != nullptr; l = l->next) {
                if (l->mapItem == nullptr || l->mapItem->target == nullptr || l->mapItem->source == nullptr) {
                    m_failed = true;
                    continue;
                }
                m_w.start(sml(tag::kMapItem));
                sourceOrTarget(tag::kTarget, l->mapItem->target);
                sourceOrTarget(tag::kSource, l->mapItem->source);
                m_w.end();
            }
            m_w.end();
            break;
        }
        case SML_PE_EXEC: {
            const auto* e = static_cast<const SmlExec_t*>(element);
            m_w.start(sml(tag::kExec));
            required(sml(tag::kCmdID), e->cmdID);
            flag(sml(tag::kNoResp), e->flags, SmlNoResp_f);
            cred(e->cred);
            meta(e->meta);
            optional(sml(tag::kCorrelator), e->correlator);
            item(e->item, false);
            m_w.end();
            break;
        }
        case SML_PE_SEARCH: {
            const auto* s = static_cast<const SmlSearch_t*>(element);
            m_w.start(sml(tag::kSearch));
            required(sml(tag::kCmdID), s->cmdID);
            flag(sml(tag::kNoResp), s->flags, SmlNoResp_f);
            flag(sml(tag::kNoResults), s->flags, SmlNoResults_f);
            cred(s->cred);
            sourceOrTarget(tag::kTarget, s->target);
            if (s->sourceList == nullptr)
                m_failed = true;
            for (const SmlSourceList_t* l = s->sourceList; l != nullptr; l = l->next) {
                if (l->source == nullptr)
                    m_failed = true;
                sourceOrTarget(tag::kSource, l->source);
            }
            optional(sml(tag::kLang), s->lang);
            if (s->meta == nullptr)
                m_failed = true;
            meta(s->meta);
            required(sml(tag::kData), s->data);
            m_w.end();
            break;
        }
        default:
            return SML_ERR_ENCODE;
    }
    return result();
}

Ret_t ModelWriter::beginGroup(SmlProtoElement_t type, const void* element) {
    if (element == nullptr)
        return SML_ERR_ENCODE;
    if (type == SML_PE_SYNC_START) {
        const auto* s = static_cast<const SmlSync_t*>(element);
        m_w.start(sml(tag::kSync));
        required(sml(tag::kCmdID), s->cmdID);
        flag(sml(tag::kNoResp), s->flags, SmlNoResp_f);
        cred(s->cred);
        sourceOrTarget(tag::kTarget, s->target);
        sourceOrTarget(tag::kSource, s->source);
        meta(s->meta);
        optional(sml(tag::kNumberOfChanges), s->noc);
    } else if (type == SML_PE_ATOMIC_START || type == SML_PE_SEQUENCE_START) {
        const auto* a = static_cast<const SmlAtomic_t*>(element);
        m_w.start(sml(type == SML_PE_ATOMIC_START ? tag::kAtomic : tag::kSequence));
        required(sml(tag::kCmdID), a->cmdID);
        flag(sml(tag::kNoResp), a->flags, SmlNoResp_f);
        meta(a->meta);
    } else {
        return SML_ERR_ENCODE;
    }
    const Ret_t written = result();
    if (written == SML_ERR_OK)
        ++m_groups;
    return written;
}

Ret_t ModelWriter::endGroup() {
    if (m_groups == 0)
        return SML_ERR_ENCODE;
    --m_groups;
    m_w.end();
    return result();
}

// ---------------------------------------------------------------- DevInf

Ret_t ModelWriter::devInfDocument(const SmlDevInfDevInf_t& devinf) {
    const bool version11 = isVersion11(devinf.verdtd);
    m_w.startDocument(DocHeader{DocKind::kDevInf, version11});
    devInfBody(devinf);
    return result();
}

void ModelWriter::devInfBody(const SmlDevInfDevInf_t& d) {
    m_w.start(di(tag::kDiDevInf));
    required(di(tag::kDiVerDTD), d.verdtd);
    optional(di(tag::kDiMan), d.man);
    optional(di(tag::kDiMod), d.mod);
    optional(di(tag::kDiOEM), d.oem);
    optional(di(tag::kDiFwV), d.fwv);
    optional(di(tag::kDiSwV), d.swv);
    optional(di(tag::kDiHwV), d.hwv);
    // DevID and DevTyp are mandatory in the DTD, but a phone's DevInf without them is still
    // worth passing on as it came.
    optional(di(tag::kDiDevID), d.devid);
    optional(di(tag::kDiDevTyp), d.devtyp);
    flag(di(tag::kDiUTC), d.flags, SmlDevInfUTC_f);
    flag(di(tag::kDiSupportLargeObjs), d.flags, SmlDevInfLargeObject_f);
    flag(di(tag::kDiSupportNumberOfChanges), d.flags, SmlDevInfNOfM_f);
    for (const SmlDevInfDatastoreList_t* l = d.datastore; l != nullptr; l = l->next) {
        // A DataStore without a SourceRef describes nothing (the engine may append an empty one):
        // it is left out rather than refusing the whole document.
        if (l->data != nullptr && l->data->sourceref != nullptr)
            datastore(*l->data);
    }
    for (const SmlDevInfCTCapList_t* l = d.ctcap; l != nullptr; l = l->next) {
        if (l->data != nullptr)
            ctcap(*l->data, true);
    }
    for (const SmlDevInfExtList_t* l = d.ext; l != nullptr; l = l->next) {
        if (l->data == nullptr)
            continue;
        m_w.start(di(tag::kDiExt));
        required(di(tag::kDiXNam), l->data->xnam);
        for (const SmlPcdataList_t* v = l->data->xval; v != nullptr; v = v->next) {
            required(di(tag::kDiXVal), v->data);
        }
        m_w.end();
    }
    m_w.end();
}

void ModelWriter::xmit(uint8_t token, const SmlDevInfXmit_t* x) {
    if (x == nullptr)
        return;
    m_w.start(di(token));
    required(di(tag::kDiCTType), x->cttype);
    optional(di(tag::kDiVerCT), x->verct);
    m_w.end();
}

void ModelWriter::datastore(const SmlDevInfDatastore_t& ds) {
    m_w.start(di(tag::kDiDataStore));
    required(di(tag::kDiSourceRef), ds.sourceref);
    optional(di(tag::kDiDisplayName), ds.displayname);
    optional(di(tag::kDiMaxGUIDSize), ds.maxguidsize);
    xmit(tag::kDiRxPref, ds.rxpref);
    for (const SmlDevInfXmitList_t* l = ds.rx; l != nullptr; l = l->next)
        xmit(tag::kDiRx, l->data);
    xmit(tag::kDiTxPref, ds.txpref);
    for (const SmlDevInfXmitList_t* l = ds.tx; l != nullptr; l = l->next)
        xmit(tag::kDiTx, l->data);
    // The form of a CTCap follows its place: inside a DataStore it has Property elements (1.2),
    // directly under DevInf the flat list of DevInf 1.1.
    for (const SmlDevInfCTCapList_t* l = ds.ctcap; l != nullptr; l = l->next) {
        if (l->data != nullptr)
            ctcap(*l->data, false);
    }
    if (ds.dsmem != nullptr) {
        m_w.start(di(tag::kDiDSMem));
        flag(di(tag::kDiSharedMem), ds.dsmem->flags, SmlDevInfSharedMem_f);
        optional(di(tag::kDiMaxMem), ds.dsmem->maxmem);
        optional(di(tag::kDiMaxID), ds.dsmem->maxid);
        m_w.end();
    }
    flag(di(tag::kDiSupportHierarchicalSync), ds.flags, SmlDevInfHierarchicalSync_f);
    if (ds.synccap != nullptr) {
        m_w.start(di(tag::kDiSyncCap));
        for (const SmlPcdataList_t* t = ds.synccap->synctype; t != nullptr; t = t->next) {
            required(di(tag::kDiSyncType), t->data);
        }
        m_w.end();
    }
    for (const SmlDevInfXmitList_t* l = ds.filterrx; l != nullptr; l = l->next) {
        xmit(tag::kDiFilterRx, l->data);
    }
    for (const SmlDevInfFilterCapList_t* l = ds.filtercap; l != nullptr; l = l->next) {
        if (l->data == nullptr)
            continue;
        m_w.start(di(tag::kDiFilterCap));
        required(di(tag::kDiCTType), l->data->cttype);
        optional(di(tag::kDiVerCT), l->data->verct);
        for (const SmlPcdataList_t* k = l->data->filterkeyword; k != nullptr; k = k->next) {
            required(di(tag::kDiFilterKeyword), k->data);
        }
        for (const SmlPcdataList_t* k = l->data->propname; k != nullptr; k = k->next) {
            required(di(tag::kDiPropName), k->data);
        }
        m_w.end();
    }
    m_w.end();
}

void ModelWriter::ctdata(const SmlDevInfCTData_t& d, bool param, bool version11) {
    required(di(param ? tag::kDiParamName : tag::kDiPropName), d.name);
    if (version11) {
        // DevInf 1.1 order: ValEnum*, DataType?, Size?, DisplayName?
        for (const SmlPcdataList_t* v = d.valenum; v != nullptr; v = v->next) {
            required(di(tag::kDiValEnum), v->data);
        }
        optional(di(tag::kDiDataType), d.datatype);
        optional(di(tag::kDiMaxSize), d.maxsize);
        optional(di(tag::kDiDisplayName), d.dname);
        return;
    }
    optional(di(tag::kDiDataType), d.datatype);
    if (!param) {
        optional(di(tag::kDiMaxOccur), d.maxoccur);
        optional(di(tag::kDiMaxSize), d.maxsize);
        flag(di(tag::kDiNoTruncate), d.flags, SmlDevInfNoTruncate_f);
    }
    for (const SmlPcdataList_t* v = d.valenum; v != nullptr; v = v->next) {
        required(di(tag::kDiValEnum), v->data);
    }
    optional(di(tag::kDiDisplayName), d.dname);
}

void ModelWriter::ctcap(const SmlDevInfCTCap_t& cap, bool version11) {
    m_w.start(di(tag::kDiCTCap));
    required(di(tag::kDiCTType), cap.cttype);
    if (version11) {
        // Flat list: each property's elements, then its parameters'.
        for (const SmlDevInfCTDataPropList_t* p = cap.prop; p != nullptr; p = p->next) {
            if (p->data == nullptr || p->data->prop == nullptr)
                continue;
            ctdata(*p->data->prop, false, true);
            for (const SmlDevInfCTDataList_t* q = p->data->param; q != nullptr; q = q->next) {
                if (q->data != nullptr)
                    ctdata(*q->data, true, true);
            }
        }
        m_w.end();
        return;
    }
    optional(di(tag::kDiVerCT), cap.verct);
    flag(di(tag::kDiFieldLevel), cap.flags, SmlDevInfFieldLevel_f);
    for (const SmlDevInfCTDataPropList_t* p = cap.prop; p != nullptr; p = p->next) {
        if (p->data == nullptr || p->data->prop == nullptr)
            continue;
        m_w.start(di(tag::kDiProperty));
        ctdata(*p->data->prop, false, false);
        for (const SmlDevInfCTDataList_t* q = p->data->param; q != nullptr; q = q->next) {
            if (q->data == nullptr)
                continue;
            m_w.start(di(tag::kDiPropParam));
            ctdata(*q->data, true, false);
            m_w.end();
        }
        m_w.end();
    }
    m_w.end();
}

}  // namespace smllib
