// Element descriptors: each element structure of the toolkit (SyncML commands and their parts,
// MetInf, DevInf) described once - its child elements (tag and code page), what each child
// becomes in the structure (a PCDATA member, a flag bit, a nested structure, a list), which
// children are required. The model reader walks these descriptions to turn a decoded document
// into structures, the model writer walks them to write structures out, and freeElement walks
// them to release a structure with all it owns.
//
// Fields are listed in the element order of the SyncML 1.2 / DevInf 1.2 DTDs, the order the
// writer writes them in.
//
// The descriptors are constant data with static storage; pointers to them live forever.
// Threads: read-only, shared freely.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/smllib/sml_tags.h"
#include "platform/smllib/sml_types.h"

namespace smllib::desc {

// What a child element becomes in the structure, and how a repeat of it is read.
enum class FieldKind : uint8_t {
    kText,       // SmlPcdataPtr_t of the element's text; a repeat replaces the earlier value
    kFlag,       // an empty element: `bit` set in the structure's Flag_t
    kTextList,   // SmlPcdataList_t (or a reference list of the same shape); each one appends
    kMeta,       // SmlPcdataPtr_t: MetInf extension, or plain text; a repeat replaces
    kData,       // SmlPcdataPtr_t: text, MetInf, or DevInf (kMayHoldDevInf); a repeat replaces
    kChild,      // pointer to a structure of `element`; a repeat replaces
    kChildOnce,  // as kChild, but a repeat is an error
    kChildList,  // list of pointers to `element` structures; each one appends
    kSkip,       // a child read by its parent's reader elsewhere; no member here
};

// Child elements whose reading is not a plain walk of a description.
enum class Hook : uint8_t {
    kNone,
    kProperty,   // a DevInf 1.2 Property: CTData, then its PropParams into the param list
    kFlatCTCap,  // a DevInf 1.1 CTCap: PropName/ParamName start entries of a flat list
};

// FieldDesc::flags.
constexpr uint8_t kRequired = 0x01;        // the element is out of shape without this child
constexpr uint8_t kMayHoldDevInf = 0x02;   // kData: may carry device information (Results, Put)
constexpr uint8_t kNotRead = 0x04;         // a member the reader refuses here (written if set)
constexpr uint8_t kNotWritten = 0x08;      // accepted when read, left out when written
constexpr uint8_t kWriteRequired = 0x10;   // required when written (a reader lets it pass)
constexpr uint8_t kXmlFragment = 0x20;     // kData: a filter's field part, XML when well formed
constexpr uint8_t kOmitIncomplete = 0x40;  // kChildList: an entry without its required children
                                           // is left out when written rather than refused

// The most fields one element has (a reader keeps per-field state in arrays of this size).
constexpr size_t kMaxFields = 16;

struct ElementDesc;

struct FieldDesc {
    Tag tag;  // token 0: a member only its parent's hook reads and writes (freed with it)
    FieldKind kind = FieldKind::kText;
    uint8_t flags = 0;
    Hook hook = Hook::kNone;
    uint16_t offset = 0;                   // of the member in the structure
    Flag_t bit = 0;                        // kFlag
    const ElementDesc* element = nullptr;  // kChild, kChildOnce, kChildList
};

struct ElementDesc {
    const char* name;  // the structure's element, for diagnostics
    uint16_t size;     // sizeof the structure
    // Written into the structure's first member when set (the commands and the header).
    SmlProtoElement_t elementType;
    // DevInf structures match children by token whatever their page, as a DevInf document's
    // page is its own page 0.
    bool anyPage;
    std::span<const FieldDesc> fields;
    // Index + 1 into `fields` by child token (0: not a child). Tokens are below 0x40.
    std::array<uint8_t, 0x40> byToken;
    // Indexes into `fields` of the kRequired children, so a reader checks only those.
    std::array<uint8_t, kMaxFields> required;
    uint8_t requiredCount;
    // Indexes into `fields` of the lists a reader appends to (it keeps an open end only for those).
    std::array<uint8_t, kMaxFields> lists;
    uint8_t listCount;
    // Indexes into `fields` of the members that own memory, in field order (what a release visits),
    // and their offsets, so that the members left unset (most of them) cost one load each.
    std::array<uint8_t, kMaxFields> owned;
    std::array<uint16_t, kMaxFields> ownedOffsets;
    uint8_t ownedCount;
    // Indexes into `fields` of what a writer writes, in element order (kNotWritten and kSkip left out).
    std::array<uint8_t, kMaxFields> written;
    uint8_t writtenCount;
    // Every child a reader accepts is text or a flag (Source, LocURI-only parents, Anchor, Xmit...):
    // read by a plain walk of the children, with no list ends to keep.
    bool leafOnly;

    // The field a child with this tag fills, or null when the tag is no child of this element.
    const FieldDesc* find(Tag tag) const {
        if (tag.token >= byToken.size())
            return nullptr;
        const uint8_t index = byToken[tag.token];
        if (index == 0)
            return nullptr;
        const FieldDesc* field = &fields[index - 1];
        return anyPage || field->tag.page == tag.page ? field : nullptr;
    }
};

// List nodes all have the shape { T* payload; next }: one generic list code serves them all.
constexpr size_t kListNodeSize = 2 * sizeof(void*);
constexpr size_t kListNextOffset = sizeof(void*);

// SyncML parts.
extern const ElementDesc kSyncHdr;
extern const ElementDesc kCred;
extern const ElementDesc kChal;
extern const ElementDesc kSource;          // Source, or a Target that may not hold a Filter
extern const ElementDesc kFilteredTarget;  // the Target of an Item or a Sync
extern const ElementDesc kParent;          // SourceParent, TargetParent
extern const ElementDesc kFilter;
extern const ElementDesc kField;   // of a Filter: its Item's Data is written as XML
extern const ElementDesc kRecord;  // of a Filter
extern const ElementDesc kItem;
extern const ElementDesc kFieldItem;
extern const ElementDesc kDevInfItem;  // the Item of a Results or Put
extern const ElementDesc kMapItem;
// Commands.
extern const ElementDesc kGenericCmd;  // Add, Copy, Replace, Move
extern const ElementDesc kDelete;
extern const ElementDesc kAlert;
extern const ElementDesc kStatus;
extern const ElementDesc kResults;
extern const ElementDesc kGet;
extern const ElementDesc kPut;
extern const ElementDesc kMap;
extern const ElementDesc kExec;
extern const ElementDesc kSearch;
extern const ElementDesc kSync;    // its own children; its commands are read as commands
extern const ElementDesc kAtomic;  // Atomic, Sequence: likewise
// MetInf.
extern const ElementDesc kMetInf;
extern const ElementDesc kAnchor;
extern const ElementDesc kMem;
// DevInf.
extern const ElementDesc kDevInf;
extern const ElementDesc kDataStore;
extern const ElementDesc kXmit;
extern const ElementDesc kCTCap;
extern const ElementDesc kCTDataProp;  // a Property with its PropParams (no element of its own)
extern const ElementDesc kProperty;
extern const ElementDesc kPropParam;
extern const ElementDesc kDSMem;
extern const ElementDesc kSyncCap;
extern const ElementDesc kFilterCap;
extern const ElementDesc kExt;

// A command of a SyncBody: its element kind, tag token and description.
struct CommandDesc {
    SmlProtoElement_t type = SML_PE_UNDEF;
    uint8_t token = 0;
    const ElementDesc* element = nullptr;
};
// The command a SyncML-page token opens; element null when the token is no command. Sync
// gives SML_PE_SYNC_START, Atomic and Sequence their START kinds.
CommandDesc commandOf(uint8_t token);
// The command of an element kind; element null for kinds that are no command (the header,
// end markers).
CommandDesc commandOf(SmlProtoElement_t type);

// Releases a structure described by `element` and everything it owns; null is accepted.
void freeElement(const ElementDesc& element, void* structure);
// Releases a list of structures described by `element` (nodes of the shape above).
void freeElementList(const ElementDesc& element, void* list);
// Releases a list of PCDATA values (SmlPcdataList_t or a reference list of that shape).
void freeTextList(void* list);

}  // namespace smllib::desc
