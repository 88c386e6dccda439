/*
 * Writes the element model (SyncML commands or a DevInf document) through the writer `m_w`, driven
 * by field descriptions. Each structure's written fields are walked in order and emitted as text
 * leaves, empty flag elements, nested structures or lists. A message is written as beginMessage,
 * then any number of command calls with beginGroup/endGroup pairs around each group's contents,
 * then endMessage, which refuses to close while a group is still open. Problems such as missing
 * required members or unsupported text types only set `m_failed`, and result() turns that, or a
 * failing writer, into SML_ERR_ENCODE. Embedded DevInf data is encoded by a nested ModelWriter
 * into a separate writer of the same encoding and inserted as one Data leaf.
 */
#include "platform/smllib/model_writer.h"

#include <cstring>
#include <string_view>

#include "platform/smllib/element_descriptors.h"
#include "platform/smllib/wbxml_writer.h"
#include "platform/smllib/xml_reader.h"
#include "platform/smllib/xml_writer.h"

namespace smllib {
namespace {

using desc::ElementDesc;
using desc::FieldDesc;
using desc::FieldKind;

constexpr Tag sml(uint8_t token) {
    return Tag{CodePage::kSyncML, token};
}
constexpr Tag di(uint8_t token) {
    return Tag{CodePage::kDevInf, token};
}

// Null, no content or a non-positive length all give an empty view, so callers write an empty
// element instead of reading through a bad pointer; the length is cast only once it is known to be
// positive.
std::string_view bytesOf(const SmlPcdata_t* p) {
    if (p == nullptr || p->content == nullptr || p->length <= 0)
        return {};
    return std::string_view(static_cast<const char*>(p->content), static_cast<size_t>(p->length));
}

// Exact byte comparison: "1.1" matches, "1.10" or "1.1 " do not, and a null VerDTD counts as not
// 1.1.
bool isVersion11(const SmlPcdata_t* verdtd) {
    return bytesOf(verdtd) == "1.1";
}

// Members are reached by their offset in the structure (see element_descriptors.h).
const void* pointerAt(const void* structure, size_t offset) {
    // memcpy reads the pointer member at `offset` with no alignment or type assumption; the
    // structure must span at least offset plus the size of a pointer.
    const void* value = nullptr;
    std::memcpy(&value, static_cast<const char*>(structure) + offset, sizeof value);
    return value;
}
Flag_t flagsAt(const void* structure, size_t offset) {
    Flag_t flags = 0;
    std::memcpy(&flags, static_cast<const char*>(structure) + offset, sizeof flags);
    return flags;
}
// List nodes keep their entry at offset 0 and their link at kListNextOffset, which is how
// element() and list() walk them.
const void* nextNode(const void* node) {
    return pointerAt(node, desc::kListNextOffset);
}

// Either flag bit makes a null member a write failure in leaves() and element().
bool isRequired(const FieldDesc& field) {
    return (field.flags & (desc::kRequired | desc::kWriteRequired)) != 0;
}

// Whether a structure has every child its description requires.
bool isComplete(const ElementDesc& element, const void* structure) {
    // Only the fields indexed by `required` (requiredCount of them) are examined; flags and other
    // members are not checked here.
    for (uint8_t i = 0; i < element.requiredCount; ++i) {
        if (pointerAt(structure, element.fields[element.required[i]].offset) == nullptr)
            return false;
    }
    return true;
}

}  // namespace

// Failure is sticky: once `m_failed` is set or the writer reports not ok, every later result() is
// SML_ERR_ENCODE.
Ret_t ModelWriter::result() const {
    return m_failed || !m_w.ok() ? SML_ERR_ENCODE : SML_ERR_OK;
}

// ---------------------------------------------------------------- leaves

void ModelWriter::pcdata(Tag tag, const SmlPcdata_t* p) {
    // Extension and undefined content have no leaf form here; falling out of the switch marks
    // failure and writes nothing, so meta() and data() must deal with extensions before calling
    // this.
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

// A null value where one is required writes nothing and marks failure, e.g. a ValEnum node whose
// data is null.
void ModelWriter::required(Tag tag, const SmlPcdata_t* p) {
    if (p == nullptr) {
        m_failed = true;
        return;
    }
    pcdata(tag, p);
}

// A flag member: an empty element when set.
[[gnu::always_inline]] inline void ModelWriter::flag(const FieldDesc& field, const void* structure) {
    // Several flags may share one Flag_t member; `field.bit` selects this field's bit, so bits 0x1
    // and 0x2 set in one member give two separate empty elements.
    if ((flagsAt(structure, field.offset) & field.bit) != 0)
        m_w.empty(field.tag);
}

// A text member; a plain string, the common case, goes without pcdata()'s type switch.
[[gnu::always_inline]] inline void ModelWriter::text(Tag tag, const SmlPcdata_t* p) {
    if (p->contentType == SML_PCDATA_STRING)
        m_w.leaf(tag, TextKind::kString, bytesOf(p));
    else
        pcdata(tag, p);
}

// A structure of text and flags only (Source, Target, Anchor, ...): element()'s walk without its
// other kinds, inlined where the most common children are written.
[[gnu::always_inline]] inline void ModelWriter::leaves(const ElementDesc& element, const void* structure) {
    // Only the indices in `written` are visited, in that order, which fixes the order of elements
    // in the output.
    for (uint8_t k = 0; k < element.writtenCount; ++k) {
        const FieldDesc& field = element.fields[element.written[k]];
        if (field.kind == FieldKind::kFlag) {
            flag(field, structure);
            continue;
        }
        const auto* value = static_cast<const SmlPcdata_t*>(pointerAt(structure, field.offset));
        if (value != nullptr)
            text(field.tag, value);
        else if (isRequired(field))
            m_failed = true;
    }
}

// A structure within its element's tags.
[[gnu::always_inline]] inline void ModelWriter::child(Tag tag, const ElementDesc& element, const void* structure) {
    // The parameter `element` hides the member function of the same name, hence `this->element`
    // below.
    m_w.start(tag);
    if (element.leafOnly)
        leaves(element, structure);
    else
        this->element(element, structure);
    m_w.end();
}

void ModelWriter::meta(const SmlPcdata_t* m) {
    // A Meta stored as plain text is written as a leaf; only a MetInf extension with content is
    // expanded into child elements.
    if (m->contentType != SML_PCDATA_EXTENSION) {
        pcdata(sml(tag::kMeta), m);
        return;
    }
    if (m->extension != SML_EXT_METINF || m->content == nullptr) {
        m_failed = true;
        return;
    }
    child(sml(tag::kMeta), desc::kMetInf, m->content);
}

void ModelWriter::data(const SmlPcdata_t* d, bool xmlFragment) {
    // MetInf carried as Data, as the reader builds it for anchors in a Status item, is written
    // back as structured elements inside Data.
    if (d->contentType == SML_PCDATA_EXTENSION && d->extension == SML_EXT_METINF && d->content != nullptr) {
        child(sml(tag::kData), desc::kMetInf, d->content);
        return;
    }
    if (d->contentType == SML_PCDATA_EXTENSION) {
        if (d->extension != SML_EXT_DEVINF || d->content == nullptr) {
            m_failed = true;
            return;
        }
        const auto& devinf = *static_cast<const SmlDevInfDevInf_t*>(d->content);
        // The embedded header takes the DevInf's own VerDTD, so a 1.1 DevInf is marked 1.1
        // whatever version the outer message uses.
        const DocHeader header{DocKind::kDevInf, isVersion11(devinf.verdtd)};
        if (m_encoding == SML_XML) {
            XmlWriter inner;
            inner.startEmbedded(header);
            // The nested writer keeps its own failure state; it is folded into this writer's
            // `m_failed` after the body is written.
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
    // A string in a field marked as an XML fragment is written raw only when it parses as a
    // well-formed fragment; otherwise it goes through pcdata() like any other string.
    if (xmlFragment && d->contentType == SML_PCDATA_STRING && isWellFormedXmlFragment(bytesOf(d))) {
        m_w.leafXml(sml(tag::kData), bytesOf(d));
        return;
    }
    pcdata(sml(tag::kData), d);
}

// ---------------------------------------------------------------- structures

void ModelWriter::element(const ElementDesc& element, const void* structure) {
    for (uint8_t k = 0; k < element.writtenCount; ++k) {
        const FieldDesc& field = element.fields[element.written[k]];
        if (field.kind == FieldKind::kFlag) {
            flag(field, structure);
            continue;
        }
        // Flags are handled above because a zero Flag_t member is not a missing child; every other
        // kind is skipped when null unless required.
        const void* value = pointerAt(structure, field.offset);
        if (value == nullptr) {
            if (isRequired(field))
                m_failed = true;
            continue;
        }
        switch (field.kind) {
            case FieldKind::kText:
                text(field.tag, static_cast<const SmlPcdata_t*>(value));
                break;
            case FieldKind::kMeta:
                meta(static_cast<const SmlPcdata_t*>(value));
                break;
            case FieldKind::kData:
                data(static_cast<const SmlPcdata_t*>(value), (field.flags & desc::kXmlFragment) != 0);
                break;
            case FieldKind::kTextList:
                // Each node's text sits at offset 0; a node with null text fails through
                // required() but the walk goes on to the end of the list.
                for (const void* node = value; node != nullptr; node = nextNode(node))
                    required(field.tag, static_cast<const SmlPcdata_t*>(pointerAt(node, 0)));
                break;
            case FieldKind::kChild:
            case FieldKind::kChildOnce:
                child(field.tag, *field.element, value);
                break;
            case FieldKind::kChildList:
                list(field, value);
                break;
            case FieldKind::kFlag:
            case FieldKind::kSkip:  // not among the written fields
                break;
        }
    }
}

void ModelWriter::list(const FieldDesc& field, const void* head) {
    const ElementDesc& entryElement = *field.element;
    // With kOmitIncomplete, an entry lacking a required child is quietly left out instead of being
    // written and failing.
    const bool omitIncomplete = (field.flags & desc::kOmitIncomplete) != 0;
    for (const void* node = head; node != nullptr; node = nextNode(node)) {
        const void* entry = pointerAt(node, 0);
        if (entry == nullptr) {
            // DevInf lists pass over empty entries; a SyncML list (Items, MapItems, Sources)
            // with a hole cannot be written.
            if (!entryElement.anyPage)
                m_failed = true;
            continue;
        }
        // The hooks write their own DevInf tags and ignore `field.tag`.
        if (field.hook == desc::Hook::kProperty) {
            property(*static_cast<const SmlDevInfCTDataProp_t*>(entry));
        } else if (field.hook == desc::Hook::kFlatCTCap) {
            flatCTCap(*static_cast<const SmlDevInfCTCap_t*>(entry));
        } else if (!omitIncomplete || isComplete(entryElement, entry)) {
            child(field.tag, entryElement, entry);
        }
    }
}

// ---------------------------------------------------------------- messages

Ret_t ModelWriter::beginMessage(const SmlSyncHdr_t& header, bool version11) {
    // SyncML and SyncBody stay open after this call; endMessage closes them in reverse order.
    m_w.startDocument(DocHeader{DocKind::kSyncML, version11});
    m_w.start(sml(tag::kSyncML));
    child(sml(tag::kSyncHdr), desc::kSyncHdr, &header);
    m_w.start(sml(tag::kSyncBody));
    return result();
}

Ret_t ModelWriter::endMessage(bool final) {
    // `m_groups` counts group starts not yet ended; ending the message with one still open returns
    // an error and closes nothing.
    if (m_groups != 0)
        return SML_ERR_ENCODE;
    if (final)
        m_w.empty(sml(tag::kFinal));
    m_w.end();  // SyncBody
    m_w.end();  // SyncML
    return result();
}

namespace {

bool isGroup(SmlProtoElement_t type) {
    return type == SML_PE_SYNC_START || type == SML_PE_ATOMIC_START || type == SML_PE_SEQUENCE_START;
}

}  // namespace

Ret_t ModelWriter::command(SmlProtoElement_t type, const void* element) {
    const desc::CommandDesc command = desc::commandOf(type);
    // Group types must go through beginGroup so that `m_groups` tracks them; command() rejects
    // them.
    if (element == nullptr || command.element == nullptr || isGroup(type))
        return SML_ERR_ENCODE;
    m_w.start(sml(command.token));
    this->element(*command.element, element);
    m_w.end();
    return result();
}

Ret_t ModelWriter::beginGroup(SmlProtoElement_t type, const void* element) {
    const desc::CommandDesc command = desc::commandOf(type);
    if (element == nullptr || command.element == nullptr || !isGroup(type))
        return SML_ERR_ENCODE;
    m_w.start(sml(command.token));
    this->element(*command.element, element);
    const Ret_t written = result();
    // Only a group start written without failure is counted, so endGroup closes only counted
    // groups.
    if (written == SML_ERR_OK)
        ++m_groups;
    return written;
}

Ret_t ModelWriter::endGroup() {
    // With no group open, endGroup returns an error and closes no element.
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
    element(desc::kDevInf, &d);
    m_w.end();
}

// A DevInf 1.2 Property: its own elements, then each PropParam.
void ModelWriter::property(const SmlDevInfCTDataProp_t& prop) {
    // A property whose Property structure is null is left out entirely, its parameters included.
    if (prop.prop == nullptr)
        return;
    m_w.start(di(tag::kDiProperty));
    element(desc::kProperty, prop.prop);
    for (const SmlDevInfCTDataList_t* q = prop.param; q != nullptr; q = q->next) {
        if (q->data == nullptr)
            continue;
        m_w.start(di(tag::kDiPropParam));
        element(desc::kPropParam, q->data);
        m_w.end();
    }
    m_w.end();
}

// Directly under DevInf a CTCap is the flat list of DevInf 1.1: each property's elements, then
// its parameters', each in the 1.1 order ValEnum*, DataType?, Size?, DisplayName?.
void ModelWriter::flatCTCap(const SmlDevInfCTCap_t& cap) {
    m_w.start(di(tag::kDiCTCap));
    required(di(tag::kDiCTType), cap.cttype);
    // Writes one property or parameter; `nameToken` picks PropName or ParamName, and the rest
    // follow the 1.1 order given above.
    auto ctdata = [this](const SmlDevInfCTData_t& d, uint8_t nameToken) {
        required(di(nameToken), d.name);
        for (const SmlPcdataList_t* v = d.valenum; v != nullptr; v = v->next)
            required(di(tag::kDiValEnum), v->data);
        optional(di(tag::kDiDataType), d.datatype);
        optional(di(tag::kDiMaxSize), d.maxsize);
        optional(di(tag::kDiDisplayName), d.dname);
    };
    for (const SmlDevInfCTDataPropList_t* p = cap.prop; p != nullptr; p = p->next) {
        if (p->data == nullptr || p->data->prop == nullptr)
            continue;
        ctdata(*p->data->prop, tag::kDiPropName);
        for (const SmlDevInfCTDataList_t* q = p->data->param; q != nullptr; q = q->next) {
            if (q->data != nullptr)
                ctdata(*q->data, tag::kDiParamName);
        }
    }
    m_w.end();
}

}  // namespace smllib
