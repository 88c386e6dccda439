#include "platform/smllib/model_reader.h"

#include <array>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "platform/smllib/element_descriptors.h"
#include "platform/smllib/sml_codec.h"

namespace smllib {
namespace {

using desc::ElementDesc;
using desc::FieldDesc;
using desc::FieldKind;

constexpr Tag sml(uint8_t token) {
    return Tag{CodePage::kSyncML, token};
}

// The open end of a list being built (in the hooks, whose lists are typed): each append links
// one node in O(1). Lists are plain C nodes with a `next` field, released with std::free.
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

// Members are reached by their offset in the structure; memcpy keeps that free of aliasing
// assumptions (the compiler turns it into a plain load or store).
void* pointerAt(const void* structure, size_t offset) {
    void* value = nullptr;
    std::memcpy(&value, static_cast<const char*>(structure) + offset, sizeof value);
    return value;
}
void setPointer(void* structure, size_t offset, const void* value) {
    std::memcpy(static_cast<char*>(structure) + offset, &value, sizeof value);
}

// The reader fills structures as it goes and attaches each one to its parent at once, so a
// failure anywhere leaves everything reachable from the message for one release.
class ModelReader {
public:
    explicit ModelReader(const DocTree& tree) : m_tree(tree) {}

    Ret_t result() const { return m_result; }

    void message(int32_t root, SmlMessage& out) {
        for (int32_t c = first(root); c != DocTree::kNone && ok(); c = next(c)) {
            const Tag t = tagOf(c);
            if (t == sml(tag::kSyncHdr) && out.header == nullptr) {
                out.header = static_cast<SmlSyncHdrPtr_t>(allocate(desc::kSyncHdr, SML_PE_HEADER));
                if (out.header != nullptr)
                    fill(desc::kSyncHdr, out.header, c);
            } else if (t == sml(tag::kSyncBody)) {
                body(c, out);
            } else {
                fail();
            }
        }
        if (out.header == nullptr)
            fail();
    }

    // New DevInf read from node; null (and nothing owned) on failure.
    SmlDevInfDevInfPtr_t devInf(int32_t node) {
        void* d = allocate(desc::kDevInf, SML_PE_UNDEF);
        if (d == nullptr)
            return nullptr;
        fill(desc::kDevInf, d, node);
        if (!ok()) {
            desc::freeElement(desc::kDevInf, d);
            return nullptr;
        }
        return static_cast<SmlDevInfDevInfPtr_t>(d);
    }

private:
    // One structure being filled: its description and the open end of each of its lists, so
    // reading a list of n elements costs O(n) however long it grows (a hostile message may
    // hold tens of thousands of Items).
    struct Filling {
        Filling(const ElementDesc& d, void* s) : element(d), structure(s) {
            // Only the list fields' entries are ever read: the rest stay unset.
            for (uint8_t k = 0; k < d.listCount; ++k)
                tails[d.lists[k]] = nullptr;
        }
        const ElementDesc& element;
        void* structure;
        std::array<char*, desc::kMaxFields> tails;  // by list field index: the null link to fill next
    };

    // --- tree access ---
    int32_t first(int32_t node) const { return m_tree.node(node).firstChild; }
    int32_t next(int32_t node) const { return m_tree.node(node).nextSibling; }
    Tag tagOf(int32_t node) const { return m_tree.node(node).tag; }
    bool hasChildren(int32_t node) const { return first(node) != DocTree::kNone; }

    bool ok() const { return m_result == SML_ERR_OK; }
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

    // A zeroed structure of `element` (its elementType set when given); null when memory runs out.
    void* allocate(const ElementDesc& element, SmlProtoElement_t type) {
        void* structure = check(std::calloc(1, element.size));
        if (structure != nullptr && type != SML_PE_UNDEF)
            std::memcpy(structure, &type, sizeof type);
        return structure;
    }

    // Links a new zeroed node at the end of the list of field `index`; null when memory runs out.
    void* appendNode(Filling& f, size_t index) {
        char*& tail = f.tails[index];
        if (tail == nullptr)
            tail = static_cast<char*>(f.structure) + f.element.fields[index].offset;
        void* node = check(std::calloc(1, desc::kListNodeSize));
        if (node == nullptr)
            return nullptr;
        std::memcpy(tail, &node, sizeof node);
        tail = static_cast<char*>(node) + desc::kListNextOffset;
        return node;
    }

    // --- leaves ---
    SmlPcdataPtr_t text(int32_t node) {
        const DocNode& n = m_tree.node(node);
        if (n.firstChild != DocTree::kNone) {
            fail();
            return nullptr;
        }
        const std::string_view bytes = m_tree.text(n);
        SmlPcdataType_t type = SML_PCDATA_STRING;
        switch (n.kind) {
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
    void setFlag(void* structure, size_t offset, Flag_t bit, int32_t node) {
        if (hasChildren(node) || m_tree.node(node).textLength != 0)
            fail();
        Flag_t flags = 0;
        std::memcpy(&flags, static_cast<char*>(structure) + offset, sizeof flags);
        flags |= bit;
        std::memcpy(static_cast<char*>(structure) + offset, &flags, sizeof flags);
    }
    // Replaces the PCDATA member at offset (a repeated element: the last one counts).
    void replacePcdata(void* structure, size_t offset, SmlPcdataPtr_t value) {
        if (void* earlier = pointerAt(structure, offset))
            smlFreePcdata(static_cast<SmlPcdataPtr_t>(earlier));
        setPointer(structure, offset, value);
    }

    SmlPcdataPtr_t meta(int32_t node);
    SmlPcdataPtr_t data(int32_t node, bool mayHoldDevInf);

    // --- structures ---
    void fill(const ElementDesc& element, void* structure, int32_t node) {
        if (element.leafOnly) {
            fillLeaves(element, structure, node);
            return;
        }
        Filling f(element, structure);
        for (int32_t c = first(node); c != DocTree::kNone && ok(); c = next(c))
            fillChild(f, c);
        checkRequired(element, structure);
    }
    // fill for a structure whose children are all text or flags.
    void fillLeaves(const ElementDesc& element, void* structure, int32_t node) {
        for (int32_t c = first(node); c != DocTree::kNone && ok(); c = next(c)) {
            const FieldDesc* field = element.find(tagOf(c));
            if (field == nullptr) {
                fail();
                return;
            }
            if (field->kind == FieldKind::kText) {
                replacePcdata(structure, field->offset, text(c));
            } else if (field->kind == FieldKind::kFlag) {
                setFlag(structure, field->offset, field->bit, c);
            }  // kSkip: read by the parent's hook
        }
        checkRequired(element, structure);
    }
    // Inlined into fill (and its other two callers): one call less per structure read.
    [[gnu::always_inline]] void fillChild(Filling& f, int32_t node);
    void checkRequired(const ElementDesc& element, const void* structure) {
        for (uint8_t i = 0; i < element.requiredCount; ++i) {
            if (pointerAt(structure, element.fields[element.required[i]].offset) == nullptr)
                fail();
        }
    }
    // A new structure of `element` read from node into the member at offset (replacing what
    // was there).
    void child(Filling& f, const FieldDesc& field, int32_t node) {
        if (void* earlier = pointerAt(f.structure, field.offset))
            desc::freeElement(*field.element, earlier);
        void* structure = allocate(*field.element, SML_PE_UNDEF);
        setPointer(f.structure, field.offset, structure);
        if (structure != nullptr)
            fill(*field.element, structure, node);
    }
    void property(Filling& cap, size_t index, int32_t node);
    void flatCTCap(Filling& devinf, size_t index, int32_t node);

    void body(int32_t node, SmlMessage& out);
    void command(int32_t node, SmlMessage& out, SmlCommand* into, bool inSync);

    const DocTree& m_tree;
    Ret_t m_result = SML_ERR_OK;
};

inline void ModelReader::fillChild(Filling& f, int32_t node) {
    const FieldDesc* field = f.element.find(tagOf(node));
    if (field == nullptr) {
        fail();
        return;
    }
    const size_t index = static_cast<size_t>(field - f.element.fields.data());
    switch (field->kind) {
        case FieldKind::kText:
            replacePcdata(f.structure, field->offset, text(node));
            return;
        case FieldKind::kFlag:
            setFlag(f.structure, field->offset, field->bit, node);
            return;
        case FieldKind::kTextList:
            if (void* added = appendNode(f, index))
                setPointer(added, 0, text(node));
            return;
        case FieldKind::kMeta:
            replacePcdata(f.structure, field->offset, meta(node));
            return;
        case FieldKind::kData:
            replacePcdata(f.structure, field->offset, data(node, (field->flags & desc::kMayHoldDevInf) != 0));
            return;
        case FieldKind::kChildOnce:
            if (pointerAt(f.structure, field->offset) != nullptr) {
                fail();
                return;
            }
            child(f, *field, node);
            return;
        case FieldKind::kChild:
            child(f, *field, node);
            return;
        case FieldKind::kChildList:
            switch (field->hook) {
                case desc::Hook::kProperty:
                    property(f, index, node);
                    return;
                case desc::Hook::kFlatCTCap:
                    flatCTCap(f, index, node);
                    return;
                case desc::Hook::kNone:
                    break;
            }
            if (void* added = appendNode(f, index)) {
                void* structure = allocate(*field->element, SML_PE_UNDEF);
                setPointer(added, 0, structure);
                if (structure != nullptr)
                    fill(*field->element, structure, node);
            }
            return;
        case FieldKind::kSkip:
            return;
    }
}

// ---------------------------------------------------------------- MetInf and Data

SmlPcdataPtr_t ModelReader::meta(int32_t node) {
    if (!hasChildren(node))
        return text(node);  // a Meta given as plain text is kept as such
    void* metinf = allocate(desc::kMetInf, SML_PE_UNDEF);
    if (metinf == nullptr)
        return nullptr;
    SmlPcdataPtr_t pcdata = check(smlMetInf2Pcdata(static_cast<SmlMetInfMetInfPtr_t>(metinf)));
    if (pcdata == nullptr)
        return nullptr;
    Filling f(desc::kMetInf, metinf);
    for (int32_t c = first(node); c != DocTree::kNone && ok(); c = next(c)) {
        if (tagOf(c) == Tag{CodePage::kMetInf, tag::kMiMetInf}) {
            // Some clients wrap the meta information in a MetInf element.
            for (int32_t g = first(c); g != DocTree::kNone && ok(); g = next(g))
                fillChild(f, g);
        } else {
            fillChild(f, c);
        }
    }
    checkRequired(f.element, f.structure);
    return pcdata;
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

// ---------------------------------------------------------------- DevInf hooks

// A DevInf 1.2 Property: its own elements, then each PropParam into its parameter list.
void ModelReader::property(Filling& cap, size_t index, int32_t node) {
    void* added = appendNode(cap, index);
    if (added == nullptr)
        return;
    auto* prop = static_cast<SmlDevInfCTDataPropPtr_t>(allocate(desc::kCTDataProp, SML_PE_UNDEF));
    setPointer(added, 0, prop);
    if (prop == nullptr)
        return;
    prop->prop = static_cast<SmlDevInfCTDataPtr_t>(allocate(desc::kProperty, SML_PE_UNDEF));
    if (prop->prop == nullptr)
        return;
    fill(desc::kProperty, prop->prop, node);
    Tail<SmlDevInfCTDataList_t> params(prop->param);
    for (int32_t g = first(node); g != DocTree::kNone && ok(); g = next(g)) {
        if (tagOf(g).token != tag::kDiPropParam)
            continue;  // the Property's own elements, read above
        SmlDevInfCTDataListPtr_t link = check(params.append());
        if (link == nullptr)
            return;
        link->data = static_cast<SmlDevInfCTDataPtr_t>(allocate(desc::kPropParam, SML_PE_UNDEF));
        if (link->data != nullptr)
            fill(desc::kPropParam, link->data, g);
    }
}

// DevInf 1.1 lists a content type's properties flat: PropName starts a property, ParamName a
// parameter of the latest property; ValEnum, DataType, Size and DisplayName belong to
// whichever was started last.
void ModelReader::flatCTCap(Filling& devinf, size_t index, int32_t node) {
    void* added = appendNode(devinf, index);
    if (added == nullptr)
        return;
    auto* cap = static_cast<SmlDevInfCTCapPtr_t>(allocate(desc::kCTCap, SML_PE_UNDEF));
    setPointer(added, 0, cap);
    if (cap == nullptr)
        return;
    SmlDevInfCTDataPropPtr_t prop = nullptr;
    SmlDevInfCTDataPtr_t current = nullptr;
    Tail<SmlDevInfCTDataPropList_t> props(cap->prop);
    SmlDevInfCTDataListPtr_t noParams = nullptr;
    SmlPcdataListPtr_t noValues = nullptr;
    Tail<SmlDevInfCTDataList_t> params(noParams);  // of `prop`
    Tail<SmlPcdataList_t> values(noValues);        // of `current`
    for (int32_t c = first(node); c != DocTree::kNone && ok(); c = next(c)) {
        const uint8_t token = tagOf(c).token;
        if (token == tag::kDiCTType) {
            replacePcdata(cap, offsetof(SmlDevInfCTCap_t, cttype), text(c));
        } else if (token == tag::kDiPropName) {
            SmlDevInfCTDataPropListPtr_t link = check(props.append());
            prop = link != nullptr ? static_cast<SmlDevInfCTDataPropPtr_t>(allocate(desc::kCTDataProp, SML_PE_UNDEF))
                                   : nullptr;
            if (prop == nullptr)
                return;
            link->data = prop;
            current = prop->prop = static_cast<SmlDevInfCTDataPtr_t>(allocate(desc::kProperty, SML_PE_UNDEF));
            if (current == nullptr)
                return;
            params = Tail<SmlDevInfCTDataList_t>(prop->param);
            values = Tail<SmlPcdataList_t>(current->valenum);
            replacePcdata(current, offsetof(SmlDevInfCTData_t, name), text(c));
        } else if (token == tag::kDiParamName && prop != nullptr) {
            SmlDevInfCTDataListPtr_t link = check(params.append());
            current =
                link != nullptr ? static_cast<SmlDevInfCTDataPtr_t>(allocate(desc::kPropParam, SML_PE_UNDEF)) : nullptr;
            if (current == nullptr)
                return;
            link->data = current;
            values = Tail<SmlPcdataList_t>(current->valenum);
            replacePcdata(current, offsetof(SmlDevInfCTData_t, name), text(c));
        } else if (current != nullptr && token == tag::kDiValEnum) {
            if (SmlPcdataListPtr_t link = check(values.append()))
                link->data = text(c);
        } else if (current != nullptr && token == tag::kDiDataType) {
            replacePcdata(current, offsetof(SmlDevInfCTData_t, datatype), text(c));
        } else if (current != nullptr && token == tag::kDiMaxSize) {
            replacePcdata(current, offsetof(SmlDevInfCTData_t, maxsize), text(c));
        } else if (current != nullptr && token == tag::kDiDisplayName) {
            replacePcdata(current, offsetof(SmlDevInfCTData_t, dname), text(c));
        } else {
            fail();
        }
    }
    if (cap->cttype == nullptr)
        fail();
}

// ---------------------------------------------------------------- commands

void ModelReader::body(int32_t node, SmlMessage& out) {
    for (int32_t c = first(node); c != DocTree::kNone && ok(); c = next(c)) {
        if (tagOf(c) == sml(tag::kFinal)) {
            Flag_t finalFlag = 0;
            setFlag(&finalFlag, 0, 1, c);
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
    const desc::CommandDesc cd = desc::commandOf(t.token);
    if (cd.element == nullptr) {
        fail();
        return;
    }
    void* element = allocate(*cd.element, cd.type);
    if (element == nullptr)
        return;
    SmlCommand& added = out.add(cd.type, element, into);
    const bool group =
        cd.type == SML_PE_SYNC_START || cd.type == SML_PE_ATOMIC_START || cd.type == SML_PE_SEQUENCE_START;
    if (!group) {
        fill(*cd.element, element, node);
        return;
    }
    // A group's own elements come first; everything else in it is one of its commands.
    Filling f(*cd.element, element);
    const bool commandsInSync = inSync || cd.type == SML_PE_SYNC_START;
    for (int32_t c = first(node); c != DocTree::kNone && ok(); c = next(c)) {
        if (cd.element->find(tagOf(c)) != nullptr) {
            fillChild(f, c);
        } else {
            command(c, out, &added, commandsInSync);
        }
    }
    checkRequired(f.element, f.structure);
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
