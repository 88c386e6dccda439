/*
 * Builds sample SyncML messages as toolkit element trees for tests. Small helpers allocate
 * elements with the smlAlloc calls and fill text fields through smlString2Pcdata, chaining list
 * nodes through a tail pointer so that each list keeps argument order. Each message builder fills
 * an SmlMessage header and adds commands in order with add. A command returned by an earlier add
 * is passed as the group argument of the commands meant to go inside it. The builder then sets
 * final, and allSamples collects every builder's output under a fixed name.
 */
#include "platform/smllib/testing/sample_messages.h"

#include <string>

namespace smllib::testing {
namespace {

// smlString2Pcdata receives a bare C string, so only the text up to its first NUL is passed.
SmlPcdataPtr_t str(const std::string& text) {
    return smlString2Pcdata(text.c_str());
}

// An explicit byte count is passed, so the whole text is given even if it holds NULs, and the
// element is marked SML_PCDATA_CDATA.
SmlPcdataPtr_t cdata(const std::string& text) {
    return smlBytes2Pcdata(SML_PCDATA_CDATA, text.data(), static_cast<long>(text.size()));
}

// tail always points at the null link to fill next, so each value is appended in constant time and
// argument order is kept. An empty initializer list returns nullptr. Example: {"Inbox", "Sent"}
// gives Inbox then Sent.
SmlPcdataListPtr_t list(std::initializer_list<const char*> values) {
    SmlPcdataListPtr_t head = nullptr;
    SmlPcdataListPtr_t* tail = &head;
    for (const char* value : values) {
        *tail = smlAllocPcdataList();
        (*tail)->data = smlString2Pcdata(value);
        tail = &(*tail)->next;
    }
    return head;
}

// locName is set only when a name is given; otherwise it stays as smlAllocTarget left it.
SmlTargetPtr_t target(const std::string& uri, const char* name = nullptr) {
    SmlTargetPtr_t t = smlAllocTarget();
    t->locURI = str(uri);
    if (name != nullptr)
        t->locName = str(name);
    return t;
}

// A source is built exactly like a target, with the same locURI and optional locName.
SmlSourcePtr_t source(const std::string& uri, const char* name = nullptr) {
    return target(uri, name);
}

// Builds the meta of a command or credential: a MetInf with Type and, when given, Format, wrapped
// as an element through smlMetInf2Pcdata.
SmlPcdataPtr_t metaType(const char* type, const char* format = nullptr) {
    SmlMetInfMetInfPtr_t m = smlAllocMetInfMetInf();
    m->type = str(type);
    if (format != nullptr)
        m->format = str(format);
    return smlMetInf2Pcdata(m);
}

// fromServer picks the direction. The header sent by the server targets the phone and names the
// server as source; the header sent by the phone does the reverse, and only the phone's source
// gets a locName. version11 switches both the version text and the proto text. sessionID is the
// same in every sample.
SmlSyncHdrPtr_t header(const char* msgId, bool fromServer, bool version11 = false) {
    SmlSyncHdrPtr_t h = smlAllocSyncHdr();
    h->version = str(version11 ? "1.1" : "1.2");
    h->proto = str(version11 ? "SyncML/1.1" : "SyncML/1.2");
    h->sessionID = str("1702");
    h->msgID = str(msgId);
    if (fromServer) {
        h->target = target("IMEI:356938035643809");
        h->source = source("http://127.0.0.1/Sync");
    } else {
        h->target = target("http://127.0.0.1/Sync");
        h->source = source("IMEI:356938035643809", "phone user");
    }
    return h;
}

// Credential with basic-auth meta in b64 format; the data string is used as written.
SmlCredPtr_t basicCred() {
    SmlCredPtr_t c = smlAllocCred();
    c->meta = metaType("syncml:auth-basic", "b64");
    c->data = str("dXNlcjpwYXNzd29yZA==");
    return c;
}

// Builds a one-node item list; further nodes are added with appendItem.
SmlItemListPtr_t itemList(SmlItemPtr_t item) {
    SmlItemListPtr_t l = smlAllocItemList();
    l->item = item;
    return l;
}

// Walks to the null link at the end, so the time grows with list length. head is taken by
// reference, so appending to an empty list sets the head itself.
void appendItem(SmlItemListPtr_t& head, SmlItemPtr_t item) {
    SmlItemListPtr_t* tail = &head;
    while (*tail != nullptr)
        tail = &(*tail)->next;
    *tail = itemList(item);
}

// Content type and version pair, used for the Rx, Tx and filter entries.
SmlDevInfXmitPtr_t xmit(const char* type, const char* version) {
    SmlDevInfXmitPtr_t x = smlAllocDevInfXmit();
    x->cttype = smlString2Pcdata(type);
    x->verct = smlString2Pcdata(version);
    return x;
}

// Each optional field stays unset when its argument is null, or for valenum when the list is
// empty; only name is always filled. Example: ctdata("TYPE", nullptr, nullptr, {"HOME", "WORK"},
// "Kind") sets name, valenum and dname.
SmlDevInfCTDataPtr_t ctdata(const char* name, const char* type, const char* size,
                            std::initializer_list<const char*> valenum, const char* display) {
    SmlDevInfCTDataPtr_t d = smlAllocDevInfCTData();
    d->name = smlString2Pcdata(name);
    if (type != nullptr)
        d->datatype = smlString2Pcdata(type);
    if (size != nullptr)
        d->maxsize = smlString2Pcdata(size);
    if (valenum.size() > 0)
        d->valenum = list(valenum);
    if (display != nullptr)
        d->dname = smlString2Pcdata(display);
    return d;
}

// With version11 the result is a vCard-type capability with no verct or flags and properties TEL
// and N. Otherwise it is an e-mail capability with verct 1.2 and the field-level flag, with
// properties Subject (with maxoccur and no-truncate) and Body.
SmlDevInfCTCapPtr_t emailCTCap(bool version11) {
    SmlDevInfCTCapPtr_t cap = smlAllocDevInfCTCap();
    cap->cttype = smlString2Pcdata(version11 ? "text/x-vcard" : "application/vnd.omads-email+xml");
    if (!version11) {
        cap->verct = smlString2Pcdata("1.2");
        cap->flags = SmlDevInfFieldLevel_f;
    }
    SmlDevInfCTDataPropListPtr_t* tail = &cap->prop;
    // Builds two properties. The first (i == 0) carries type, size and a display name plus one
    // TYPE parameter with two enumerated values; the second carries only a name. tail keeps them
    // in that order.
    for (int i = 0; i < 2; ++i) {
        SmlDevInfCTDataPropPtr_t prop = smlAllocDevInfCTDataProp();
        if (i == 0) {
            prop->prop = ctdata(version11 ? "TEL" : "Subject", "chr", "255", {}, "Subject line");
            if (!version11) {
                prop->prop->maxoccur = smlString2Pcdata("1");
                prop->prop->flags = SmlDevInfNoTruncate_f;
            }
            SmlDevInfCTDataListPtr_t param = smlAllocDevInfCTDataList();
            param->data = ctdata("TYPE", nullptr, nullptr, {"HOME", "WORK"}, "Kind");
            prop->param = param;
        } else {
            prop->prop = ctdata(version11 ? "N" : "Body", nullptr, nullptr, {}, nullptr);
        }
        *tail = smlAllocDevInfCTDataPropList();
        (*tail)->data = prop;
        tail = &(*tail)->next;
    }
    return cap;
}

}  // namespace

// Builds an e-mail object as XML text whose body is padded to about size bytes; innerCData wraps
// the emailitem content in a CDATA section. index changes only the numbers in the sender and the
// subject.
std::string emailObject(int index, size_t size, bool innerCData) {
    std::string mail =
        "<Email><read>false</read><forwarded>false</forwarded><replied>false</replied>"
        "<received>20081031T101500Z</received><created>20081031T101500Z</created>"
        "<modified>20081031T101500Z</modified><deleted>false</deleted><flagged>false</flagged>"
        "<emailitem>" +
        std::string(innerCData ? "<![CDATA[" : "") + "From: Sender " + std::to_string(index) +
        " <sender@example.org>\r\n"
        "To: Phone User <user@example.org>\r\nSubject: Report number " +
        std::to_string(index) +
        "\r\nDate: Fri, 31 Oct 2008 10:15:00 +0100\r\nMIME-Version: 1.0\r\n"
        "Content-Type: text/plain; charset=UTF-8\r\n\r\n";
    int line = 0;
    // Padding stops once the text is within 40 bytes of size, so the result is at least size - 40
    // bytes plus the closing tags and may go past size by part of one line. A line is 48 bytes
    // when its number has one digit. Example: with size 1500, padding stops once the length
    // reaches 1460. A size smaller than the header text adds no lines. Each line holds '&' and
    // '<', which XML text must escape or put inside CDATA.
    while (mail.size() + 40 < size) {
        mail += "Line " + std::to_string(line++) + " of the report: all is well & fine <ok>.\r\n";
    }
    mail += innerCData ? "]]></emailitem></Email>" : "</emailitem></Email>";
    return mail;
}

// With version11 the content capability goes in DevInf's own ctcap list. Otherwise it goes in the
// datastore, which also gets the hierarchical-sync flag, a filter Rx entry and a FilterCap with
// keywords and property names. All other fields are the same for both versions: one datastore for
// ./Email and one extension with two values.
SmlDevInfDevInfPtr_t fullDevInf(bool version11) {
    SmlDevInfDevInfPtr_t d = smlAllocDevInfDevInf();
    d->verdtd = smlString2Pcdata(version11 ? "1.1" : "1.2");
    d->man = smlString2Pcdata("Orvane");
    d->mod = smlString2Pcdata("K800");
    d->oem = smlString2Pcdata("Orvane OEM");
    d->fwv = smlString2Pcdata("R1A");
    d->swv = smlString2Pcdata("R8BE001");
    d->hwv = smlString2Pcdata("R1");
    d->devid = smlString2Pcdata("IMEI:356938035643809");
    d->devtyp = smlString2Pcdata("phone");
    d->flags = SmlDevInfUTC_f | SmlDevInfLargeObject_f | SmlDevInfNOfM_f;
    SmlDevInfDatastorePtr_t ds = smlAllocDevInfDatastore();
    ds->sourceref = smlString2Pcdata("./Email");
    ds->displayname = smlString2Pcdata("E-mail");
    ds->maxguidsize = smlString2Pcdata("32");
    ds->rxpref = xmit("application/vnd.omads-email+xml", "1.2");
    ds->rx = smlAllocDevInfXmitList();
    ds->rx->data = xmit("application/vnd.omads-folder+xml", "1.2");
    ds->txpref = xmit("application/vnd.omads-email+xml", "1.2");
    ds->tx = smlAllocDevInfXmitList();
    ds->tx->data = xmit("application/vnd.omads-folder+xml", "1.2");
    ds->dsmem = smlAllocDevInfDSMem();
    ds->dsmem->flags = SmlDevInfSharedMem_f;
    ds->dsmem->maxmem = smlString2Pcdata("2000000");
    ds->dsmem->maxid = smlString2Pcdata("500");
    ds->synccap = smlAllocDevInfSyncCap();
    ds->synccap->synctype = list({"1", "2", "3", "4", "5", "6", "7"});
    if (version11) {
        d->ctcap = smlAllocDevInfCTCapList();
        d->ctcap->data = emailCTCap(true);
    } else {
        ds->ctcap = smlAllocDevInfCTCapList();
        ds->ctcap->data = emailCTCap(false);
        ds->flags = SmlDevInfHierarchicalSync_f;
        ds->filterrx = smlAllocDevInfXmitList();
        ds->filterrx->data = xmit("syncml:filtertype-cgi", "1.0");
        ds->filtercap = smlAllocDevInfFilterCapList();
        ds->filtercap->data = smlAllocDevInfFilterCap();
        ds->filtercap->data->cttype = smlString2Pcdata("application/vnd.omads-email+xml");
        ds->filtercap->data->verct = smlString2Pcdata("1.2");
        ds->filtercap->data->filterkeyword = list({"Subject", "Size"});
        ds->filtercap->data->propname = list({"Body"});
    }
    d->datastore = smlAllocDevInfDatastoreList();
    d->datastore->data = ds;
    d->ext = smlAllocDevInfExtList();
    d->ext->data = smlAllocDevInfExt();
    d->ext->data->xnam = smlString2Pcdata("X-Orvane-Folders");
    d->ext->data->xval = list({"Inbox", "Sent"});
    return d;
}

// The server's first message: a header with credentials and one Alert whose item pairs target
// Email with source ./Email, with final set.
SmlMessage serverAlert() {
    SmlMessage m;
    m.header = header("1", true);
    m.header->cred = basicCred();
    SmlAlertPtr_t a = smlAllocAlert();
    a->cmdID = str("1");
    a->data = str("206");
    SmlItemPtr_t it = smlAllocItem();
    it->target = target("Email");
    it->source = source("./Email");
    a->itemList = itemList(it);
    m.add(SML_PE_ALERT, a);
    m.final = true;
    return m;
}

// The phone's first message. The header meta holds the maximum message and object sizes. It is
// followed by a Put of device info (cmdID 1), an Alert with last and next anchors and free memory
// (cmdID 2), and a Get of ./devinf12 (cmdID 3), with final set. version11 changes the header
// version, the Put item's source URI and the device info layout.
SmlMessage clientInit(bool version11) {
    SmlMessage m;
    m.header = header("1", false, version11);
    m.header->cred = basicCred();
    SmlMetInfMetInfPtr_t hm = smlAllocMetInfMetInf();
    hm->maxmsgsize = str("10000");
    hm->maxobjsize = str("4000000");
    m.header->meta = smlMetInf2Pcdata(hm);

    SmlPutPtr_t put = smlAllocPut();
    put->cmdID = str("1");
    put->meta = metaType("application/vnd.syncml-devinf+wbxml");
    SmlItemPtr_t pi = smlAllocItem();
    pi->source = source(version11 ? "./devinf11" : "./devinf12");
    pi->data = smlDevInf2Pcdata(fullDevInf(version11));
    put->itemList = itemList(pi);
    m.add(SML_PE_PUT, put);

    SmlAlertPtr_t a = smlAllocAlert();
    a->cmdID = str("2");
    a->data = str("200");
    SmlItemPtr_t ai = smlAllocItem();
    ai->target = target("./Email");
    ai->source = source("Email");
    SmlMetInfMetInfPtr_t am = smlAllocMetInfMetInf();
    am->anchor = smlAllocMetInfAnchor();
    am->anchor->last = str("20081030T101500Z");
    am->anchor->next = str("20081031T101500Z");
    am->maxobjsize = str("4000000");
    am->mem = smlAllocMetInfMem();
    am->mem->free = str("1500000");
    am->mem->freeid = str("450");
    ai->meta = smlMetInf2Pcdata(am);
    a->itemList = itemList(ai);
    m.add(SML_PE_ALERT, a);

    SmlGetPtr_t get = smlAllocGet();
    get->cmdID = str("3");
    get->meta = metaType("application/vnd.syncml-devinf+xml");
    SmlItemPtr_t gi = smlAllocItem();
    gi->target = target("./devinf12");
    get->itemList = itemList(gi);
    m.add(SML_PE_GET, get);
    m.final = true;
    return m;
}

// Builds a Status for the SyncHdr (cmdID 1) and a Sync (cmdID 2) holding count Adds numbered from
// 3. Example: count 3 gives Adds 3, 4 and 5 and noc "3". Each Add item's source is a fixed prefix
// plus 1000 + i, the same ids that mapMessage uses as targets, and its data is emailObject(i,
// size, innerCData) as CDATA.
SmlMessage syncWithAdds(int count, size_t size, bool innerCData) {
    SmlMessage m;
    m.header = header("3", true);
    SmlMetInfMetInfPtr_t hm = smlAllocMetInfMetInf();
    hm->maxmsgsize = str("522240");
    m.header->meta = smlMetInf2Pcdata(hm);

    SmlStatusPtr_t st = smlAllocStatus();
    st->cmdID = str("1");
    st->msgRef = str("2");
    st->cmdRef = str("0");
    st->cmd = str("SyncHdr");
    st->targetRefList = smlAllocTargetRefList();
    st->targetRefList->targetRef = str("http://127.0.0.1/Sync");
    st->sourceRefList = smlAllocSourceRefList();
    st->sourceRefList->sourceRef = str("IMEI:356938035643809");
    st->data = str("200");
    m.add(SML_PE_STATUS, st);

    SmlSyncPtr_t sync = smlAllocSync();
    sync->cmdID = str("2");
    sync->target = target("Email");
    sync->source = source("./Email");
    sync->noc = str(std::to_string(count));
    // group is the Sync returned by add; every Add below is given it, so none of them is added at
    // the top level.
    SmlCommand& group = m.add(SML_PE_SYNC_START, sync);
    for (int i = 0; i < count; ++i) {
        SmlAddPtr_t add = smlAllocAdd();
        add->cmdID = str(std::to_string(3 + i));
        add->meta = metaType("application/vnd.omads-email+xml");
        SmlItemPtr_t it = smlAllocItem();
        it->source = source("00000000A1B2C3D4E5F60718293A4B5C6D7E8F90" + std::to_string(1000 + i));
        it->sourceParent = smlAllocSourceParent();
        it->sourceParent->locURI = str("00000000A1B2C3D4E5F60718293A4B5C6D7E8F90");
        it->data = cdata(emailObject(i, size, innerCData));
        add->itemList = itemList(it);
        m.add(SML_PE_ADD, add, &group);
    }
    m.final = true;
    return m;
}

// Builds one Map from ./Email to Email with count items, where item i pairs the target prefix +
// (1000 + i) with the source 4000 + i. Example: i = 0 pairs the prefix followed by "1000" with
// "4000". tail keeps the items in order of i.
SmlMessage mapMessage(int count) {
    SmlMessage m;
    m.header = header("4", false);
    SmlMapPtr_t map = smlAllocMap();
    map->cmdID = str("1");
    map->target = target("./Email");
    map->source = source("Email");
    SmlMapItemListPtr_t* tail = &map->mapItemList;
    for (int i = 0; i < count; ++i) {
        SmlMapItemPtr_t mi = smlAllocMapItem();
        mi->target = target("00000000A1B2C3D4E5F60718293A4B5C6D7E8F90" + std::to_string(1000 + i));
        mi->source = source(std::to_string(4000 + i));
        *tail = smlAllocMapItemList();
        (*tail)->mapItem = mi;
        tail = &(*tail)->next;
    }
    m.add(SML_PE_MAP, map);
    m.final = true;
    return m;
}

// Builds one message that sets most element fields. The header has a respURI, the NoResp flag and
// a MetInf with every scalar field, an EMI list and memory. Then come a SyncHdr Status with two
// target refs, a challenge and an item, Results carrying device info, a filtered Alert, a Sync
// with nested commands, and three top-level commands. cmdIDs run from 1 to 15 in add order, and
// final is false.
SmlMessage kitchenSink(bool peerComparable) {
    SmlMessage m;
    m.header = header("7", true);
    m.header->respURI = str("http://127.0.0.1/Sync?s=1702");
    m.header->flags = SmlNoResp_f;
    SmlMetInfMetInfPtr_t hm = smlAllocMetInfMetInf();
    hm->format = str("chr");
    hm->type = str("text/plain");
    hm->mark = str("draft");
    hm->size = str("12");
    hm->version = str("1.0");
    hm->nextnonce = str("bm9uY2U=");
    hm->maxmsgsize = str("522240");
    hm->maxobjsize = str("4000000");
    hm->emi = list({"x-emi-1", "x-emi-2"});
    hm->mem = smlAllocMetInfMem();
    hm->mem->shared = str("");
    hm->mem->free = str("1000");
    hm->mem->freeid = str("10");
    hm->flags = SmlFieldLevel_f;
    m.header->meta = smlMetInf2Pcdata(hm);

    SmlStatusPtr_t st = smlAllocStatus();
    st->cmdID = str("1");
    st->msgRef = str("1");
    st->cmdRef = str("0");
    st->cmd = str("SyncHdr");
    st->targetRefList = smlAllocTargetRefList();
    st->targetRefList->targetRef = str("http://127.0.0.1/Sync");
    st->targetRefList->next = smlAllocTargetRefList();
    st->targetRefList->next->targetRef = str("http://127.0.0.1/Other");
    st->sourceRefList = smlAllocSourceRefList();
    st->sourceRefList->sourceRef = str("IMEI:356938035643809");
    st->chal = smlAllocChal();
    SmlMetInfMetInfPtr_t cm = smlAllocMetInfMetInf();
    cm->type = str("syncml:auth-md5");
    cm->format = str("b64");
    cm->nextnonce = str("Tm9uY2UxMjM=");
    st->chal->meta = smlMetInf2Pcdata(cm);
    st->data = str("407");
    SmlItemPtr_t si = smlAllocItem();
    SmlMetInfMetInfPtr_t sm = smlAllocMetInfMetInf();
    sm->anchor = smlAllocMetInfAnchor();
    sm->anchor->next = str("20081031T101500Z");
    si->data = smlMetInf2Pcdata(sm);  // a server echoes the phone's anchors this way
    st->itemList = itemList(si);
    m.add(SML_PE_STATUS, st);

    SmlResultsPtr_t res = smlAllocResults();
    res->cmdID = str("2");
    res->msgRef = str("1");
    res->cmdRef = str("3");
    res->meta = metaType("application/vnd.syncml-devinf+wbxml");
    res->targetRef = str("./devinf12");
    res->sourceRef = str("./devinf12");
    SmlItemPtr_t ri = smlAllocItem();
    ri->source = source("./devinf12");
    ri->data = smlDevInf2Pcdata(fullDevInf());
    res->itemList = itemList(ri);
    m.add(SML_PE_RESULTS, res);

    SmlAlertPtr_t alert = smlAllocAlert();
    alert->cmdID = str("3");
    alert->data = str("200");
    alert->correlator = str("c-17");
    SmlItemPtr_t ai = smlAllocItem();
    ai->target = target("./Email", "Mail");
    ai->target->filter = smlAllocFilter();
    ai->target->filter->meta = metaType("syncml:filtertype-cgi");
    // The Field item, whose data is XML-like text, is added only when peerComparable is false.
    if (!peerComparable) {
        ai->target->filter->field = smlAllocField();
        ai->target->filter->field->item = smlAllocItem();
        ai->target->filter->field->item->meta = metaType("application/vnd.syncml-devinf+xml");
        ai->target->filter->field->item->data =
            str("<Property><PropName>emailitem</PropName><MaxSize>1000</MaxSize><NoTruncate/>"
                "</Property>");
    }
    ai->target->filter->record = smlAllocRecord();
    ai->target->filter->record->item = smlAllocItem();
    ai->target->filter->record->item->meta = metaType("syncml:filtertype-cgi");
    ai->target->filter->record->item->data = str("Subject&iCON;report&AND;Size&LT;1000");
    ai->target->filter->filterType = str("INCLUSIVE");
    ai->source = source("Email");
    alert->itemList = itemList(ai);
    m.add(SML_PE_ALERT, alert);

    SmlSyncPtr_t sync = smlAllocSync();
    sync->cmdID = str("4");
    sync->flags = SmlNoResp_f;
    sync->cred = basicCred();
    sync->target = target("Email");
    sync->source = source("./Email");
    sync->meta = metaType("application/vnd.omads-email+xml");
    // noc "6" matches the six commands added with &group (Replace, Delete, Move, Copy, Atomic and
    // Sequence); the Add and the second Delete are added to those inner groups instead.
    sync->noc = str("6");
    SmlCommand& group = m.add(SML_PE_SYNC_START, sync);

    SmlReplacePtr_t rep = smlAllocReplace();
    rep->cmdID = str("5");
    rep->meta = metaType("application/vnd.omads-email+xml");
    SmlItemPtr_t rpi = smlAllocItem();
    rpi->target = target("4001");
    rpi->source = source("GUID-1");
    rpi->sourceParent = smlAllocSourceParent();
    rpi->sourceParent->locURI = str("GUID-PARENT");
    rpi->targetParent = smlAllocTargetParent();
    rpi->targetParent->locURI = str("4000");
    SmlMetInfMetInfPtr_t rm = smlAllocMetInfMetInf();
    rm->size = str("20000");
    rpi->meta = smlMetInf2Pcdata(rm);
    // When peerComparable is false the data holds "]]>", which cannot stand inside a single CDATA
    // section. The item also has MoreData set and a meta size larger than its data.
    rpi->data = cdata(peerComparable ? "first chunk with\r\nCRLF" : "first chunk with ]]> inside and\r\nCRLF");
    rpi->flags = SmlMoreData_f;
    rep->itemList = itemList(rpi);
    m.add(SML_PE_REPLACE, rep, &group);

    SmlDeletePtr_t del = smlAllocDelete();
    del->cmdID = str("6");
    del->flags = SmlArchive_f | SmlSftDel_f;
    SmlItemPtr_t di = smlAllocItem();
    di->target = target("4002");
    del->itemList = itemList(di);
    // The second item is appended empty and then given its target through the list's second node,
    // so the Delete has two items, 4002 and 4003.
    appendItem(del->itemList, smlAllocItem());
    del->itemList->next->item->target = target("4003");
    m.add(SML_PE_DELETE, del, &group);

    SmlMovePtr_t mv = smlAllocMove();
    mv->cmdID = str("7");
    SmlItemPtr_t mi = smlAllocItem();
    mi->target = target("4004");
    mi->source = source("GUID-4");
    mi->sourceParent = smlAllocSourceParent();
    mi->sourceParent->locURI = str("GUID-NEWPARENT");
    mi->targetParent = smlAllocTargetParent();
    mi->targetParent->locURI = str("4010");
    mv->itemList = itemList(mi);
    m.add(SML_PE_MOVE, mv, &group);

    SmlCopyPtr_t cp = smlAllocCopy();
    cp->cmdID = str("8");
    SmlItemPtr_t ci = smlAllocItem();
    ci->source = source("GUID-5");
    // 11 is the byte length of "opaque text"; the data is marked SML_PCDATA_OPAQUE.
    ci->data = smlBytes2Pcdata(SML_PCDATA_OPAQUE, "opaque text", 11);
    cp->itemList = itemList(ci);
    m.add(SML_PE_COPY, cp, &group);

    SmlAtomicPtr_t atomic = smlAllocAtomic();
    atomic->cmdID = str("9");
    // atomicGroup is the Atomic that was added with &group, so the Add below is passed the Atomic,
    // not the Sync, as its group.
    SmlCommand& atomicGroup = m.add(SML_PE_ATOMIC_START, atomic, &group);
    SmlAddPtr_t add = smlAllocAdd();
    add->cmdID = str("10");
    add->flags = SmlNoResp_f;
    SmlItemPtr_t addi = smlAllocItem();
    addi->source = source("GUID-6");
    addi->data = str("plain <text> & more");
    add->itemList = itemList(addi);
    m.add(SML_PE_ADD, add, &atomicGroup);

    SmlSequencePtr_t seq = smlAllocSequence();
    seq->cmdID = str("11");
    seq->meta = metaType("text/plain");
    // The Sequence is also added with &group, and it holds the second Delete.
    SmlCommand& seqGroup = m.add(SML_PE_SEQUENCE_START, seq, &group);
    SmlDeletePtr_t del2 = smlAllocDelete();
    del2->cmdID = str("12");
    SmlItemPtr_t d2i = smlAllocItem();
    d2i->target = target("4005");
    del2->itemList = itemList(d2i);
    m.add(SML_PE_DELETE, del2, &seqGroup);

    SmlExecPtr_t ex = smlAllocExec();
    ex->cmdID = str("13");
    ex->correlator = str("c-18");
    ex->item = smlAllocItem();
    ex->item->target = target("./bin/run");
    // Exec, Search and Get are added without a group, after the Sync.
    m.add(SML_PE_EXEC, ex);

    SmlSearchPtr_t se = smlAllocSearch();
    se->cmdID = str("14");
    se->flags = SmlNoResults_f;
    se->target = target("./results");
    se->sourceList = smlAllocSourceList();
    se->sourceList->source = source("./Email");
    se->sourceList->next = smlAllocSourceList();
    se->sourceList->next->source = source("./Folders");
    se->lang = str("en");
    se->meta = metaType("syncml:filtertype-cgi");
    se->data = str("Subject&CON;x");
    m.add(SML_PE_SEARCH, se);

    SmlGetPtr_t get = smlAllocGet();
    get->cmdID = str("15");
    get->lang = str("en");
    SmlItemPtr_t gi = smlAllocItem();
    gi->target = target("./devinf12");
    get->itemList = itemList(gi);
    m.add(SML_PE_GET, get);
    m.final = false;
    return m;
}

// Each name belongs to one builder call. sync_adds carries three Adds with e-mails of about 1500
// bytes, and map has five items covering ids 1000 to 1004. Arguments that are left out take the
// defaults declared with the builders.
std::vector<NamedMessage> allSamples() {
    std::vector<NamedMessage> samples;
    samples.push_back({"server_alert", serverAlert()});
    samples.push_back({"client_init", clientInit()});
    samples.push_back({"client_init_11", clientInit(true)});
    samples.push_back({"sync_adds", syncWithAdds(3, 1500)});
    samples.push_back({"map", mapMessage(5)});
    samples.push_back({"kitchen_sink", kitchenSink()});
    return samples;
}

}  // namespace smllib::testing
