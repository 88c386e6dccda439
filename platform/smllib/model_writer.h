// ModelWriter: writes the element model through a DocWriter in the element order of the
// SyncML 1.2 / DevInf 1.2 DTDs, walking the element descriptors (element_descriptors.h). The
// toolkit uses it piece by piece (header, one command at a time, group starts and ends) to
// build an outgoing message; the plain codec uses it for whole messages.
//
// A missing required element or text the encoding cannot carry makes the call return
// SML_ERR_ENCODE; the writer's output is then incomplete (roll it back to a mark).
#pragma once

#include "platform/smllib/doc_writer.h"
#include "platform/smllib/sml_elements.h"
#include "platform/smllib/sml_error.h"
#include "platform/smllib/sml_types.h"

namespace smllib {

namespace desc {
struct ElementDesc;
struct FieldDesc;
}  // namespace desc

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
    // Writes the children of a structure as its description gives them, in element order.
    void element(const desc::ElementDesc& element, const void* structure);
    // The same for a structure whose description is leaf-only (text and flags).
    void leaves(const desc::ElementDesc& element, const void* structure);
    // A structure within the element `tag`.
    void child(Tag tag, const desc::ElementDesc& element, const void* structure);
    // A flag member (an empty element when set) and a text member.
    void flag(const desc::FieldDesc& field, const void* structure);
    void text(Tag tag, const SmlPcdata_t* p);
    void list(const desc::FieldDesc& field, const void* head);
    void meta(const SmlPcdata_t* m);
    void data(const SmlPcdata_t* d, bool xmlFragment);
    void pcdata(Tag tag, const SmlPcdata_t* p);
    void optional(Tag tag, const SmlPcdata_t* p);
    void required(Tag tag, const SmlPcdata_t* p);

    void devInfBody(const SmlDevInfDevInf_t& d);
    void property(const SmlDevInfCTDataProp_t& prop);
    void flatCTCap(const SmlDevInfCTCap_t& cap);

    Ret_t result() const;

    DocWriter& m_w;
    SmlEncoding_t m_encoding;
    bool m_failed = false;
    int m_groups = 0;
};

}  // namespace smllib
