// ModelWriter: writes the element model through a DocWriter in the element order of the
// SyncML 1.2 / DevInf 1.2 DTDs. The toolkit uses it piece by piece (header, one command at a
// time, group starts and ends) to build an outgoing message; the plain codec uses it for whole
// messages.
//
// A missing required element or text the encoding cannot carry makes the call return
// SML_ERR_ENCODE; the writer's output is then incomplete (roll it back to a mark).
#pragma once

#include "platform/smllib/doc_writer.h"
#include "platform/smllib/sml_elements.h"
#include "platform/smllib/sml_error.h"
#include "platform/smllib/sml_types.h"

namespace smllib {

class ModelWriter {
public:
    // writer must outlive this object. encoding selects how embedded DevInf is carried.
    ModelWriter(DocWriter& writer, SmlEncoding_t encoding) : m_w(writer), m_encoding(encoding) {}

    // Writes the document start, <SyncML>, the SyncHdr and opens <SyncBody>.
    [[nodiscard]] Ret_t beginMessage(const SmlSyncHdr_t& header, bool version11);
    // Writes one command that holds no other commands (not Sync, Atomic, Sequence).
    [[nodiscard]] Ret_t command(SmlProtoElement_t type, const void* element);
    // Opens a Sync, Atomic or Sequence and writes its own elements; its commands follow.
    [[nodiscard]] Ret_t beginGroup(SmlProtoElement_t type, const void* element);
    // Closes the innermost open group.
    [[nodiscard]] Ret_t endGroup();
    // Writes Final when asked, closes SyncBody and SyncML.
    [[nodiscard]] Ret_t endMessage(bool final);

    // Writes a whole DevInf document (prologue included).
    [[nodiscard]] Ret_t devInfDocument(const SmlDevInfDevInf_t& devinf);

    // The output went back to a mark taken before the failed call (DocWriter::rollback): the
    // failure is forgotten and the next command may be written.
    void forgetFailure() { m_failed = false; }

private:
    void syncHdr(const SmlSyncHdr_t& h);
    void sourceOrTarget(uint8_t token, const SmlSource_t* s);
    void parent(uint8_t token, const SmlSourceParent_t* p);
    void filter(const SmlFilter_t* f);
    void cred(const SmlCred_t* c);
    void meta(const SmlPcdata_t* m);
    void metInf(const SmlMetInfMetInf_t& m);
    void item(const SmlItem_t* it, bool filterField);
    void items(const SmlItemList_t* list);
    void data(const SmlPcdata_t* d, bool filterField);
    void pcdata(Tag tag, const SmlPcdata_t* p);
    void optional(Tag tag, const SmlPcdata_t* p);
    void required(Tag tag, const SmlPcdata_t* p);
    void flag(Tag tag, Flag_t flags, Flag_t bit);

    void devInfBody(const SmlDevInfDevInf_t& d);
    void datastore(const SmlDevInfDatastore_t& ds);
    void xmit(uint8_t token, const SmlDevInfXmit_t* x);
    void ctcap(const SmlDevInfCTCap_t& cap, bool version11);
    void ctdata(const SmlDevInfCTData_t& d, bool param, bool version11);

    Ret_t result() const;

    DocWriter& m_w;
    SmlEncoding_t m_encoding;
    bool m_failed = false;
    int m_groups = 0;
};

}  // namespace smllib
