/*
 * Describes each toolkit element structure as a table of fields, and releases structures by
 * walking those tables. Each field builder fixes a child's tag, kind and member offset. describe()
 * then turns a field table, at compile time, into the lookup arrays that readers and writers
 * consult: a token index, the required and list fields, the members that own memory and the
 * members that are written. The command table maps SyncBody command tokens and element kinds to
 * their descriptions. freeElement and the list helpers use the same tables to release a structure
 * and everything hanging from it.
 */
#include "platform/smllib/element_descriptors.h"

#include <cstdlib>
#include <cstring>

#include "platform/smllib/sml_elements.h"

namespace smllib::desc {
namespace {

// Tag builders for the three code pages. The SyncML, MetInf and DevInf tables differ only in the
// page their child tags carry.
constexpr Tag sml(uint8_t token) {
    return Tag{CodePage::kSyncML, token};
}
constexpr Tag mi(uint8_t token) {
    return Tag{CodePage::kMetInf, token};
}
constexpr Tag di(uint8_t token) {
    return Tag{CodePage::kDevInf, token};
}

// Offsets are stored in the 16-bit FieldDesc::offset. The macro is undefined after the last table
// so it does not leak past them.
#define ZEL_AT(S, member) static_cast<uint16_t>(offsetof(S, member))

// Field builders: the tag, then the member (by offset) it fills.
constexpr FieldDesc text(Tag tag, uint16_t offset, uint8_t flags = 0) {
    // bit and element keep their defaults. The kind alone tells readers and freeElement that the
    // member is a single PCDATA pointer.
    return FieldDesc{tag, FieldKind::kText, flags, Hook::kNone, offset};
}
// Flags are always 0 here, so a flag field can never be kRequired or kNotWritten. describe() never
// counts it among the owned members, because the Flag_t member holds bits, not a pointer.
constexpr FieldDesc flag(Tag tag, uint16_t offset, Flag_t bit) {
    return FieldDesc{tag, FieldKind::kFlag, 0, Hook::kNone, offset, bit};
}
constexpr FieldDesc textList(Tag tag, uint16_t offset, uint8_t flags = 0) {
    return FieldDesc{tag, FieldKind::kTextList, flags, Hook::kNone, offset};
}
// The tag is fixed to SyncML Meta whatever the element's own page, so a MetInf or DevInf table
// using meta() would still match only the SyncML token under find() unless anyPage is set.
constexpr FieldDesc meta(uint16_t offset, uint8_t flags = 0) {
    return FieldDesc{sml(tag::kMeta), FieldKind::kMeta, flags, Hook::kNone, offset};
}
// Like meta(), the tag is fixed to SyncML Data. An element whose Data is plain text, such as
// Alert, uses text() instead.
constexpr FieldDesc data(uint16_t offset, uint8_t flags = 0) {
    return FieldDesc{sml(tag::kData), FieldKind::kData, flags, Hook::kNone, offset};
}
constexpr FieldDesc child(Tag tag, uint16_t offset, const ElementDesc& element, uint8_t flags = 0) {
    return FieldDesc{tag, FieldKind::kChild, flags, Hook::kNone, offset, 0, &element};
}
// Same layout as child(); only the kind differs, so a reader can refuse a second occurrence
// instead of replacing the first.
constexpr FieldDesc childOnce(Tag tag, uint16_t offset, const ElementDesc& element, uint8_t flags = 0) {
    return FieldDesc{tag, FieldKind::kChildOnce, flags, Hook::kNone, offset, 0, &element};
}
// The only builder that takes a hook; the DevInf CTCap and Property lists use it.
constexpr FieldDesc childList(Tag tag, uint16_t offset, const ElementDesc& element, uint8_t flags = 0,
                              Hook hook = Hook::kNone) {
    return FieldDesc{tag, FieldKind::kChildList, flags, hook, offset, 0, &element};
}
// A member only its parent's hook reads and writes; freed with the structure.
constexpr FieldDesc unread(FieldKind kind, uint16_t offset, const ElementDesc* element = nullptr) {
    // With token 0, describe() never puts the field in byToken, so find() never returns it and it
    // never clears leafOnly. It still lands in the owned and written arrays, so freeElement
    // releases whatever the hook stored there.
    return FieldDesc{Tag{CodePage::kSyncML, 0}, kind, 0, Hook::kNone, offset, 0, element};
}

// Fills the lookup arrays in one pass over the fields. For kSourceFields (LocURI required,
// LocName, Filter kNotRead), byToken maps LocURI to 1 and LocName to 2, and Filter gets no entry.
// required is {0} and owned is {0,1,2}. written is {0,1,2}, and leafOnly stays true because the
// unread Filter is not counted.
template <typename S, size_t N>
constexpr ElementDesc describe(const char* name, const FieldDesc (&fields)[N], SmlProtoElement_t type = SML_PE_UNDEF,
                               bool anyPage = false) {
    // Each index array holds kMaxFields entries and each count is at most N, so this check keeps
    // every append in bounds.
    static_assert(N <= kMaxFields, "raise kMaxFields");
    // Aggregate order follows ElementDesc. All arrays and counts start at zero, and leafOnly
    // starts true until a non-leaf read field clears it.
    ElementDesc d{name, static_cast<uint16_t>(sizeof(S)), type, anyPage, std::span<const FieldDesc>(fields, N), {}, {},
                  0, {}, 0, {}, {}, 0, {}, 0, true};
    for (size_t i = 0; i < N; ++i) {
        const FieldDesc& field = fields[i];
        const auto index = static_cast<uint8_t>(i);
        // A field is reachable by token only if it has a real token and is not kNotRead. kNotRead
        // fields are still owned and written below.
        const bool read = field.tag.token != 0 && (field.flags & kNotRead) == 0;
        const bool list = field.kind == FieldKind::kTextList || field.kind == FieldKind::kChildList;
        if ((field.flags & kRequired) != 0)
            d.required[d.requiredCount++] = index;
        if (read) {
            // Stored as index + 1, so the zero-initialised entries mean "no child". If two fields
            // shared a token, the later field would take the slot.
            d.byToken[field.tag.token] = static_cast<uint8_t>(i + 1);
            if (list)
                d.lists[d.listCount++] = index;
            // Meta, Data, text lists and any nested child force the full reader path. kSkip does
            // not, as its parent's reader handles it elsewhere.
            if (field.kind != FieldKind::kText && field.kind != FieldKind::kFlag && field.kind != FieldKind::kSkip)
                d.leafOnly = false;
        }
        // Every pointer-holding member is owned, including kNotRead and token-0 ones, so a release
        // reaches members set by callers or hooks. kSkip has no member at all.
        if (field.kind != FieldKind::kFlag && field.kind != FieldKind::kSkip) {
            d.ownedOffsets[d.ownedCount] = field.offset;
            d.owned[d.ownedCount++] = index;
            if ((field.flags & kNotWritten) == 0)
                d.written[d.writtenCount++] = index;
        } else if (field.kind == FieldKind::kFlag && (field.flags & kNotWritten) == 0) {
            d.written[d.writtenCount++] = index;
        }
    }
    return d;
}

// The generic list code reads the payload at offset 0 and next at kListNextOffset. It is correct
// only for types of exactly two pointer-sized slots with next second.
template <typename List>
constexpr bool isListNode() {
    return sizeof(List) == kListNodeSize && offsetof(List, next) == kListNextOffset;
}
// Any list type whose layout drifts from { payload; next } stops the build here, before freeNodes
// could walk it with the wrong offsets.
static_assert(isListNode<SmlItemList_t>() && isListNode<SmlSourceList_t>() && isListNode<SmlMapItemList_t>() &&
              isListNode<SmlTargetRefList_t>() && isListNode<SmlSourceRefList_t>() && isListNode<SmlPcdataList_t>() &&
              isListNode<SmlDevInfXmitList_t>() && isListNode<SmlDevInfCTCapList_t>() &&
              isListNode<SmlDevInfCTDataList_t>() && isListNode<SmlDevInfCTDataPropList_t>() &&
              isListNode<SmlDevInfFilterCapList_t>() && isListNode<SmlDevInfDatastoreList_t>() &&
              isListNode<SmlDevInfExtList_t>());

// ---------------------------------------------------------------- SyncML parts

constexpr FieldDesc kSyncHdrFields[] = {
    text(sml(tag::kVerDTD), ZEL_AT(SmlSyncHdr_t, version), kRequired),
    text(sml(tag::kVerProto), ZEL_AT(SmlSyncHdr_t, proto), kRequired),
    text(sml(tag::kSessionID), ZEL_AT(SmlSyncHdr_t, sessionID), kRequired),
    text(sml(tag::kMsgID), ZEL_AT(SmlSyncHdr_t, msgID), kRequired),
    child(sml(tag::kTarget), ZEL_AT(SmlSyncHdr_t, target), kSource, kRequired),
    child(sml(tag::kSource), ZEL_AT(SmlSyncHdr_t, source), kSource, kRequired),
    text(sml(tag::kRespURI), ZEL_AT(SmlSyncHdr_t, respURI)),
    flag(sml(tag::kNoResp), ZEL_AT(SmlSyncHdr_t, flags), SmlNoResp_f),
    child(sml(tag::kCred), ZEL_AT(SmlSyncHdr_t, cred), kCred),
    meta(ZEL_AT(SmlSyncHdr_t, meta)),
};

// Data is required and Meta is optional, so a Cred with only Meta is refused by a reader.
constexpr FieldDesc kCredFields[] = {
    meta(ZEL_AT(SmlCred_t, meta)),
    data(ZEL_AT(SmlCred_t, data), kRequired),
};

// A Chal is nothing but its Meta, which is required.
constexpr FieldDesc kChalFields[] = {
    meta(ZEL_AT(SmlChal_t, meta), kRequired),
};

// Also describes Targets that may not carry a Filter. Since Filter is kNotRead, find() returns
// null for it and a reader refuses it. A Filter set by the caller is still written and freed.
constexpr FieldDesc kSourceFields[] = {
    text(sml(tag::kLocURI), ZEL_AT(SmlSource_t, locURI), kRequired),
    text(sml(tag::kLocName), ZEL_AT(SmlSource_t, locName)),
    // Only the Target of an Item or a Sync may hold a Filter; one set is written anywhere.
    childOnce(sml(tag::kFilter), ZEL_AT(SmlSource_t, filter), kFilter, kNotRead),
};

// Same members as kSource but with Filter read. Being childOnce, a second Filter in one Target is
// an error rather than a replacement.
constexpr FieldDesc kFilteredTargetFields[] = {
    text(sml(tag::kLocURI), ZEL_AT(SmlTarget_t, locURI), kRequired),
    text(sml(tag::kLocName), ZEL_AT(SmlTarget_t, locName)),
    childOnce(sml(tag::kFilter), ZEL_AT(SmlTarget_t, filter), kFilter),
};

// Serves both SourceParent and TargetParent; its single required LocURI keeps it leafOnly.
constexpr FieldDesc kParentFields[] = {
    text(sml(tag::kLocURI), ZEL_AT(SmlSourceParent_t, locURI), kRequired),
};

// kWriteRequired means a Filter read without Meta is accepted, but one written without Meta is
// not.
constexpr FieldDesc kFilterFields[] = {
    meta(ZEL_AT(SmlFilter_t, meta), kWriteRequired),
    childOnce(sml(tag::kField), ZEL_AT(SmlFilter_t, field), kField),
    childOnce(sml(tag::kRecord), ZEL_AT(SmlFilter_t, record), kRecord),
    text(sml(tag::kFilterType), ZEL_AT(SmlFilter_t, filterType)),
};

// Points at kFieldItem, so only a Filter's Field Item marks its Data as kXmlFragment.
constexpr FieldDesc kFieldFields[] = {
    childOnce(sml(tag::kItem), ZEL_AT(SmlField_t, item), kFieldItem, kRequired),
};

// A Record's Item is an ordinary kItem.
constexpr FieldDesc kRecordFields[] = {
    childOnce(sml(tag::kItem), ZEL_AT(SmlRecord_t, item), kItem, kRequired),
};

// kItem, kFieldItem and kDevInfItem share SmlItem_t offsets and tags. They differ only in the
// flags on Data, which steer how Data is read and written.
constexpr FieldDesc kItemFields[] = {
    child(sml(tag::kTarget), ZEL_AT(SmlItem_t, target), kFilteredTarget),
    child(sml(tag::kSource), ZEL_AT(SmlItem_t, source), kSource),
    child(sml(tag::kSourceParent), ZEL_AT(SmlItem_t, sourceParent), kParent),
    child(sml(tag::kTargetParent), ZEL_AT(SmlItem_t, targetParent), kParent),
    meta(ZEL_AT(SmlItem_t, meta)),
    data(ZEL_AT(SmlItem_t, data)),
    flag(sml(tag::kMoreData), ZEL_AT(SmlItem_t, flags), SmlMoreData_f),
};

// The field part of a Filter is XML (Property elements of the DevInf vocabulary).
constexpr FieldDesc kFieldItemFields[] = {
    child(sml(tag::kTarget), ZEL_AT(SmlItem_t, target), kFilteredTarget),
    child(sml(tag::kSource), ZEL_AT(SmlItem_t, source), kSource),
    child(sml(tag::kSourceParent), ZEL_AT(SmlItem_t, sourceParent), kParent),
    child(sml(tag::kTargetParent), ZEL_AT(SmlItem_t, targetParent), kParent),
    meta(ZEL_AT(SmlItem_t, meta)),
    data(ZEL_AT(SmlItem_t, data), kXmlFragment),
    flag(sml(tag::kMoreData), ZEL_AT(SmlItem_t, flags), SmlMoreData_f),
};

// kMayHoldDevInf lets the Data of a Results or Put Item carry device information.
constexpr FieldDesc kDevInfItemFields[] = {
    child(sml(tag::kTarget), ZEL_AT(SmlItem_t, target), kFilteredTarget),
    child(sml(tag::kSource), ZEL_AT(SmlItem_t, source), kSource),
    child(sml(tag::kSourceParent), ZEL_AT(SmlItem_t, sourceParent), kParent),
    child(sml(tag::kTargetParent), ZEL_AT(SmlItem_t, targetParent), kParent),
    meta(ZEL_AT(SmlItem_t, meta)),
    data(ZEL_AT(SmlItem_t, data), kMayHoldDevInf),
    flag(sml(tag::kMoreData), ZEL_AT(SmlItem_t, flags), SmlMoreData_f),
};

// Both ends are required and allowed once. They reuse kSource, so neither may hold a Filter.
constexpr FieldDesc kMapItemFields[] = {
    childOnce(sml(tag::kTarget), ZEL_AT(SmlMapItem_t, target), kSource, kRequired),
    childOnce(sml(tag::kSource), ZEL_AT(SmlMapItem_t, source), kSource, kRequired),
};

// ---------------------------------------------------------------- commands

constexpr FieldDesc kGenericFields[] = {
    text(sml(tag::kCmdID), ZEL_AT(SmlGenericCmd_t, cmdID), kRequired),
    flag(sml(tag::kNoResp), ZEL_AT(SmlGenericCmd_t, flags), SmlNoResp_f),
    child(sml(tag::kCred), ZEL_AT(SmlGenericCmd_t, cred), kCred),
    meta(ZEL_AT(SmlGenericCmd_t, meta)),
    childList(sml(tag::kItem), ZEL_AT(SmlGenericCmd_t, itemList), kItem, kRequired),
};

// The three flag fields share one Flag_t member; each sets its own bit, so a Delete may carry any
// combination.
constexpr FieldDesc kDeleteFields[] = {
    text(sml(tag::kCmdID), ZEL_AT(SmlDelete_t, cmdID), kRequired),
    flag(sml(tag::kNoResp), ZEL_AT(SmlDelete_t, flags), SmlNoResp_f),
    flag(sml(tag::kArchive), ZEL_AT(SmlDelete_t, flags), SmlArchive_f),
    flag(sml(tag::kSftDel), ZEL_AT(SmlDelete_t, flags), SmlSftDel_f),
    child(sml(tag::kCred), ZEL_AT(SmlDelete_t, cred), kCred),
    meta(ZEL_AT(SmlDelete_t, meta)),
    childList(sml(tag::kItem), ZEL_AT(SmlDelete_t, itemList), kItem, kRequired),
};

// Alert's Data is plain text, not a data() field, so it is never read as MetInf or DevInf. Its
// Item list is optional.
constexpr FieldDesc kAlertFields[] = {
    text(sml(tag::kCmdID), ZEL_AT(SmlAlert_t, cmdID), kRequired),
    flag(sml(tag::kNoResp), ZEL_AT(SmlAlert_t, flags), SmlNoResp_f),
    child(sml(tag::kCred), ZEL_AT(SmlAlert_t, cred), kCred),
    text(sml(tag::kData), ZEL_AT(SmlAlert_t, data)),
    text(sml(tag::kCorrelator), ZEL_AT(SmlAlert_t, correlator)),
    childList(sml(tag::kItem), ZEL_AT(SmlAlert_t, itemList), kItem),
};

// TargetRef and SourceRef may repeat and each one appends. Data is required, unlike in Alert.
constexpr FieldDesc kStatusFields[] = {
    text(sml(tag::kCmdID), ZEL_AT(SmlStatus_t, cmdID), kRequired),
    text(sml(tag::kMsgRef), ZEL_AT(SmlStatus_t, msgRef), kRequired),
    text(sml(tag::kCmdRef), ZEL_AT(SmlStatus_t, cmdRef), kRequired),
    text(sml(tag::kCmd), ZEL_AT(SmlStatus_t, cmd), kRequired),
    textList(sml(tag::kTargetRef), ZEL_AT(SmlStatus_t, targetRefList)),
    textList(sml(tag::kSourceRef), ZEL_AT(SmlStatus_t, sourceRefList)),
    child(sml(tag::kCred), ZEL_AT(SmlStatus_t, cred), kCred),
    child(sml(tag::kChal), ZEL_AT(SmlStatus_t, chal), kChal),
    text(sml(tag::kData), ZEL_AT(SmlStatus_t, data), kRequired),
    childList(sml(tag::kItem), ZEL_AT(SmlStatus_t, itemList), kItem),
};

// Unlike Status, the refs are single text values, and the Items use kDevInfItem so device
// information can be returned.
constexpr FieldDesc kResultsFields[] = {
    text(sml(tag::kCmdID), ZEL_AT(SmlResults_t, cmdID), kRequired),
    text(sml(tag::kMsgRef), ZEL_AT(SmlResults_t, msgRef)),
    text(sml(tag::kCmdRef), ZEL_AT(SmlResults_t, cmdRef), kRequired),
    meta(ZEL_AT(SmlResults_t, meta)),
    text(sml(tag::kTargetRef), ZEL_AT(SmlResults_t, targetRef)),
    text(sml(tag::kSourceRef), ZEL_AT(SmlResults_t, sourceRef)),
    childList(sml(tag::kItem), ZEL_AT(SmlResults_t, itemList), kDevInfItem, kRequired),
};

// Get and Put share SmlGetPut_t offsets. Get's Items are plain kItem, while Put's can carry device
// information.
constexpr FieldDesc kGetFields[] = {
    text(sml(tag::kCmdID), ZEL_AT(SmlGetPut_t, cmdID), kRequired),
    flag(sml(tag::kNoResp), ZEL_AT(SmlGetPut_t, flags), SmlNoResp_f),
    text(sml(tag::kLang), ZEL_AT(SmlGetPut_t, lang)),
    child(sml(tag::kCred), ZEL_AT(SmlGetPut_t, cred), kCred),
    meta(ZEL_AT(SmlGetPut_t, meta)),
    childList(sml(tag::kItem), ZEL_AT(SmlGetPut_t, itemList), kItem, kRequired),
};

constexpr FieldDesc kPutFields[] = {
    text(sml(tag::kCmdID), ZEL_AT(SmlGetPut_t, cmdID), kRequired),
    flag(sml(tag::kNoResp), ZEL_AT(SmlGetPut_t, flags), SmlNoResp_f),
    text(sml(tag::kLang), ZEL_AT(SmlGetPut_t, lang)),
    child(sml(tag::kCred), ZEL_AT(SmlGetPut_t, cred), kCred),
    meta(ZEL_AT(SmlGetPut_t, meta)),
    childList(sml(tag::kItem), ZEL_AT(SmlGetPut_t, itemList), kDevInfItem, kRequired),
};

// The MapItem list is required, so a Map with no MapItem is out of shape.
constexpr FieldDesc kMapFields[] = {
    text(sml(tag::kCmdID), ZEL_AT(SmlMap_t, cmdID), kRequired),
    child(sml(tag::kTarget), ZEL_AT(SmlMap_t, target), kSource, kRequired),
    child(sml(tag::kSource), ZEL_AT(SmlMap_t, source), kSource, kRequired),
    child(sml(tag::kCred), ZEL_AT(SmlMap_t, cred), kCred),
    meta(ZEL_AT(SmlMap_t, meta)),
    childList(sml(tag::kMapItem), ZEL_AT(SmlMap_t, mapItemList), kMapItem, kRequired),
};

// Exec takes exactly one Item; a repeat is an error.
constexpr FieldDesc kExecFields[] = {
    text(sml(tag::kCmdID), ZEL_AT(SmlExec_t, cmdID), kRequired),
    flag(sml(tag::kNoResp), ZEL_AT(SmlExec_t, flags), SmlNoResp_f),
    child(sml(tag::kCred), ZEL_AT(SmlExec_t, cred), kCred),
    meta(ZEL_AT(SmlExec_t, meta)),
    text(sml(tag::kCorrelator), ZEL_AT(SmlExec_t, correlator)),
    childOnce(sml(tag::kItem), ZEL_AT(SmlExec_t, item), kItem, kRequired),
};

// Sources form a required list, and Meta and Data are both required here.
constexpr FieldDesc kSearchFields[] = {
    text(sml(tag::kCmdID), ZEL_AT(SmlSearch_t, cmdID), kRequired),
    flag(sml(tag::kNoResp), ZEL_AT(SmlSearch_t, flags), SmlNoResp_f),
    flag(sml(tag::kNoResults), ZEL_AT(SmlSearch_t, flags), SmlNoResults_f),
    child(sml(tag::kCred), ZEL_AT(SmlSearch_t, cred), kCred),
    child(sml(tag::kTarget), ZEL_AT(SmlSearch_t, target), kSource),
    childList(sml(tag::kSource), ZEL_AT(SmlSearch_t, sourceList), kSource, kRequired),
    text(sml(tag::kLang), ZEL_AT(SmlSearch_t, lang)),
    meta(ZEL_AT(SmlSearch_t, meta), kRequired),
    text(sml(tag::kData), ZEL_AT(SmlSearch_t, data), kRequired),
};

// No Item list: the commands nested in a Sync are read as commands, not through this table.
constexpr FieldDesc kSyncFields[] = {
    text(sml(tag::kCmdID), ZEL_AT(SmlSync_t, cmdID), kRequired),
    flag(sml(tag::kNoResp), ZEL_AT(SmlSync_t, flags), SmlNoResp_f),
    child(sml(tag::kCred), ZEL_AT(SmlSync_t, cred), kCred),
    child(sml(tag::kTarget), ZEL_AT(SmlSync_t, target), kFilteredTarget),
    child(sml(tag::kSource), ZEL_AT(SmlSync_t, source), kSource),
    meta(ZEL_AT(SmlSync_t, meta)),
    text(sml(tag::kNumberOfChanges), ZEL_AT(SmlSync_t, noc)),
};

// Shared by Atomic and Sequence through kCommands; their nested commands are read elsewhere.
constexpr FieldDesc kAtomicFields[] = {
    text(sml(tag::kCmdID), ZEL_AT(SmlAtomic_t, cmdID), kRequired),
    flag(sml(tag::kNoResp), ZEL_AT(SmlAtomic_t, flags), SmlNoResp_f),
    meta(ZEL_AT(SmlAtomic_t, meta)),
};

// ---------------------------------------------------------------- MetInf

constexpr FieldDesc kMetInfFields[] = {
    text(mi(tag::kMiFormat), ZEL_AT(SmlMetInfMetInf_t, format)),
    text(mi(tag::kMiType), ZEL_AT(SmlMetInfMetInf_t, type)),
    text(mi(tag::kMiMark), ZEL_AT(SmlMetInfMetInf_t, mark)),
    text(mi(tag::kMiSize), ZEL_AT(SmlMetInfMetInf_t, size)),
    childOnce(mi(tag::kMiAnchor), ZEL_AT(SmlMetInfMetInf_t, anchor), kAnchor),
    text(mi(tag::kMiVersion), ZEL_AT(SmlMetInfMetInf_t, version)),
    text(mi(tag::kMiNextNonce), ZEL_AT(SmlMetInfMetInf_t, nextnonce)),
    text(mi(tag::kMiMaxMsgSize), ZEL_AT(SmlMetInfMetInf_t, maxmsgsize)),
    text(mi(tag::kMiMaxObjSize), ZEL_AT(SmlMetInfMetInf_t, maxobjsize)),
    textList(mi(tag::kMiEMI), ZEL_AT(SmlMetInfMetInf_t, emi)),
    childOnce(mi(tag::kMiMem), ZEL_AT(SmlMetInfMetInf_t, mem), kMem),
    flag(mi(tag::kMiFieldLevel), ZEL_AT(SmlMetInfMetInf_t, flags), SmlFieldLevel_f),
};

// Next is required and Last is optional.
constexpr FieldDesc kAnchorFields[] = {
    text(mi(tag::kMiLast), ZEL_AT(SmlMetInfAnchor_t, last)),
    text(mi(tag::kMiNext), ZEL_AT(SmlMetInfAnchor_t, next), kRequired),
};

// All three children are optional text.
constexpr FieldDesc kMemFields[] = {
    text(mi(tag::kMiSharedMem), ZEL_AT(SmlMetInfMem_t, shared)),
    text(mi(tag::kMiFreeMem), ZEL_AT(SmlMetInfMem_t, free)),
    text(mi(tag::kMiFreeID), ZEL_AT(SmlMetInfMem_t, freeid)),
};

// ---------------------------------------------------------------- DevInf

constexpr FieldDesc kDevInfFields[] = {
    text(di(tag::kDiVerDTD), ZEL_AT(SmlDevInfDevInf_t, verdtd), kRequired),
    text(di(tag::kDiMan), ZEL_AT(SmlDevInfDevInf_t, man)),
    text(di(tag::kDiMod), ZEL_AT(SmlDevInfDevInf_t, mod)),
    text(di(tag::kDiOEM), ZEL_AT(SmlDevInfDevInf_t, oem)),
    text(di(tag::kDiFwV), ZEL_AT(SmlDevInfDevInf_t, fwv)),
    text(di(tag::kDiSwV), ZEL_AT(SmlDevInfDevInf_t, swv)),
    text(di(tag::kDiHwV), ZEL_AT(SmlDevInfDevInf_t, hwv)),
    text(di(tag::kDiDevID), ZEL_AT(SmlDevInfDevInf_t, devid)),
    text(di(tag::kDiDevTyp), ZEL_AT(SmlDevInfDevInf_t, devtyp)),
    flag(di(tag::kDiUTC), ZEL_AT(SmlDevInfDevInf_t, flags), SmlDevInfUTC_f),
    flag(di(tag::kDiSupportLargeObjs), ZEL_AT(SmlDevInfDevInf_t, flags), SmlDevInfLargeObject_f),
    flag(di(tag::kDiSupportNumberOfChanges), ZEL_AT(SmlDevInfDevInf_t, flags), SmlDevInfNOfM_f),
    // A DataStore without a SourceRef describes nothing (the engine may append an empty one):
    // it is left out rather than refusing the whole document.
    childList(di(tag::kDiDataStore), ZEL_AT(SmlDevInfDevInf_t, datastore), kDataStore, kOmitIncomplete),
    // Directly under DevInf a CTCap is the flat list of DevInf 1.1.
    childList(di(tag::kDiCTCap), ZEL_AT(SmlDevInfDevInf_t, ctcap), kCTCap, 0, Hook::kFlatCTCap),
    childList(di(tag::kDiExt), ZEL_AT(SmlDevInfDevInf_t, ext), kExt),
};

// Fourteen fields, close to the kMaxFields limit of 16 that describe() asserts.
constexpr FieldDesc kDataStoreFields[] = {
    text(di(tag::kDiSourceRef), ZEL_AT(SmlDevInfDatastore_t, sourceref), kRequired),
    text(di(tag::kDiDisplayName), ZEL_AT(SmlDevInfDatastore_t, displayname)),
    text(di(tag::kDiMaxGUIDSize), ZEL_AT(SmlDevInfDatastore_t, maxguidsize)),
    child(di(tag::kDiRxPref), ZEL_AT(SmlDevInfDatastore_t, rxpref), kXmit),
    childList(di(tag::kDiRx), ZEL_AT(SmlDevInfDatastore_t, rx), kXmit),
    child(di(tag::kDiTxPref), ZEL_AT(SmlDevInfDatastore_t, txpref), kXmit),
    childList(di(tag::kDiTx), ZEL_AT(SmlDevInfDatastore_t, tx), kXmit),
    // Inside a DataStore a CTCap has Property elements (DevInf 1.2).
    childList(di(tag::kDiCTCap), ZEL_AT(SmlDevInfDatastore_t, ctcap), kCTCap),
    child(di(tag::kDiDSMem), ZEL_AT(SmlDevInfDatastore_t, dsmem), kDSMem),
    flag(di(tag::kDiSupportHierarchicalSync), ZEL_AT(SmlDevInfDatastore_t, flags), SmlDevInfHierarchicalSync_f),
    child(di(tag::kDiSyncCap), ZEL_AT(SmlDevInfDatastore_t, synccap), kSyncCap),
    childList(di(tag::kDiFilterRx), ZEL_AT(SmlDevInfDatastore_t, filterrx), kXmit),
    childList(di(tag::kDiFilterCap), ZEL_AT(SmlDevInfDatastore_t, filtercap), kFilterCap),
};

// One description for RxPref, Rx, TxPref, Tx and FilterRx: a required CTType with an optional
// VerCT.
constexpr FieldDesc kXmitFields[] = {
    text(di(tag::kDiCTType), ZEL_AT(SmlDevInfXmit_t, cttype), kRequired),
    text(di(tag::kDiVerCT), ZEL_AT(SmlDevInfXmit_t, verct)),
};

constexpr FieldDesc kCTCapFields[] = {
    text(di(tag::kDiCTType), ZEL_AT(SmlDevInfCTCap_t, cttype), kRequired),
    text(di(tag::kDiVerCT), ZEL_AT(SmlDevInfCTCap_t, verct)),
    flag(di(tag::kDiFieldLevel), ZEL_AT(SmlDevInfCTCap_t, flags), SmlDevInfFieldLevel_f),
    childList(di(tag::kDiProperty), ZEL_AT(SmlDevInfCTCap_t, prop), kCTDataProp, 0, Hook::kProperty),
};

// Both fields have token 0, so a reader finds no child here and only the Property hook fills them.
// freeElement still releases prop through kProperty and each param entry through kProperty.
constexpr FieldDesc kCTDataPropFields[] = {
    unread(FieldKind::kChild, ZEL_AT(SmlDevInfCTDataProp_t, prop), &kProperty),
    unread(FieldKind::kChildList, ZEL_AT(SmlDevInfCTDataProp_t, param), &kProperty),
};

// A Property's own elements; its PropParams are read into the param list by the Property hook.
constexpr FieldDesc kPropertyFields[] = {
    text(di(tag::kDiPropName), ZEL_AT(SmlDevInfCTData_t, name), kRequired),
    text(di(tag::kDiDataType), ZEL_AT(SmlDevInfCTData_t, datatype)),
    text(di(tag::kDiMaxOccur), ZEL_AT(SmlDevInfCTData_t, maxoccur)),
    text(di(tag::kDiMaxSize), ZEL_AT(SmlDevInfCTData_t, maxsize)),
    flag(di(tag::kDiNoTruncate), ZEL_AT(SmlDevInfCTData_t, flags), SmlDevInfNoTruncate_f),
    textList(di(tag::kDiValEnum), ZEL_AT(SmlDevInfCTData_t, valenum)),
    text(di(tag::kDiDisplayName), ZEL_AT(SmlDevInfCTData_t, dname)),
    FieldDesc{di(tag::kDiPropParam), FieldKind::kSkip},
};

// A PropParam has no MaxSize in DevInf 1.2; one that comes is kept but not written.
constexpr FieldDesc kPropParamFields[] = {
    text(di(tag::kDiParamName), ZEL_AT(SmlDevInfCTData_t, name), kRequired),
    text(di(tag::kDiDataType), ZEL_AT(SmlDevInfCTData_t, datatype)),
    text(di(tag::kDiMaxSize), ZEL_AT(SmlDevInfCTData_t, maxsize), kNotWritten),
    textList(di(tag::kDiValEnum), ZEL_AT(SmlDevInfCTData_t, valenum)),
    text(di(tag::kDiDisplayName), ZEL_AT(SmlDevInfCTData_t, dname)),
    text(di(tag::kDiMaxOccur), ZEL_AT(SmlDevInfCTData_t, maxoccur), kNotRead | kNotWritten),
};

// SharedMem is a flag bit; MaxMem and MaxID are text.
constexpr FieldDesc kDSMemFields[] = {
    flag(di(tag::kDiSharedMem), ZEL_AT(SmlDevInfDSMem_t, flags), SmlDevInfSharedMem_f),
    text(di(tag::kDiMaxMem), ZEL_AT(SmlDevInfDSMem_t, maxmem)),
    text(di(tag::kDiMaxID), ZEL_AT(SmlDevInfDSMem_t, maxid)),
};

// Each SyncType element appends to one text list.
constexpr FieldDesc kSyncCapFields[] = {
    textList(di(tag::kDiSyncType), ZEL_AT(SmlDevInfSyncCap_t, synctype)),
};

// FilterKeyword and PropName may repeat; CTType is required.
constexpr FieldDesc kFilterCapFields[] = {
    text(di(tag::kDiCTType), ZEL_AT(SmlDevInfFilterCap_t, cttype), kRequired),
    text(di(tag::kDiVerCT), ZEL_AT(SmlDevInfFilterCap_t, verct)),
    textList(di(tag::kDiFilterKeyword), ZEL_AT(SmlDevInfFilterCap_t, filterkeyword)),
    textList(di(tag::kDiPropName), ZEL_AT(SmlDevInfFilterCap_t, propname)),
};

// One XNam and any number of XVal entries.
constexpr FieldDesc kExtFields[] = {
    text(di(tag::kDiXNam), ZEL_AT(SmlDevInfExt_t, xnam), kRequired),
    textList(di(tag::kDiXVal), ZEL_AT(SmlDevInfExt_t, xval)),
};

#undef ZEL_AT

}  // namespace

// The field tables above take these objects' addresses through the header's extern declarations,
// so the tables may precede the definitions.
constexpr ElementDesc kSyncHdr = describe<SmlSyncHdr_t>("SyncHdr", kSyncHdrFields, SML_PE_HEADER);
constexpr ElementDesc kCred = describe<SmlCred_t>("Cred", kCredFields);
constexpr ElementDesc kChal = describe<SmlChal_t>("Chal", kChalFields);
constexpr ElementDesc kSource = describe<SmlSource_t>("Source", kSourceFields);
constexpr ElementDesc kFilteredTarget = describe<SmlTarget_t>("Target", kFilteredTargetFields);
constexpr ElementDesc kParent = describe<SmlSourceParent_t>("SourceParent", kParentFields);
constexpr ElementDesc kFilter = describe<SmlFilter_t>("Filter", kFilterFields);
constexpr ElementDesc kField = describe<SmlField_t>("Field", kFieldFields);
constexpr ElementDesc kRecord = describe<SmlRecord_t>("Record", kRecordFields);
constexpr ElementDesc kItem = describe<SmlItem_t>("Item", kItemFields);
// Same SmlItem_t layout as kItem; only the Data flag differs.
constexpr ElementDesc kFieldItem = describe<SmlItem_t>("Item", kFieldItemFields);
constexpr ElementDesc kDevInfItem = describe<SmlItem_t>("Item", kDevInfItemFields);
constexpr ElementDesc kMapItem = describe<SmlMapItem_t>("MapItem", kMapItemFields);

// One description serves Add, Copy, Replace and Move, so it sets no element kind. The kind comes
// from the CommandDesc chosen by token.
constexpr ElementDesc kGenericCmd = describe<SmlGenericCmd_t>("Add", kGenericFields);
constexpr ElementDesc kDelete = describe<SmlDelete_t>("Delete", kDeleteFields, SML_PE_DELETE);
constexpr ElementDesc kAlert = describe<SmlAlert_t>("Alert", kAlertFields, SML_PE_ALERT);
constexpr ElementDesc kStatus = describe<SmlStatus_t>("Status", kStatusFields, SML_PE_STATUS);
constexpr ElementDesc kResults = describe<SmlResults_t>("Results", kResultsFields, SML_PE_RESULTS);
// Sized as SmlGet_t while its offsets come from SmlGetPut_t.
constexpr ElementDesc kGet = describe<SmlGet_t>("Get", kGetFields, SML_PE_GET);
constexpr ElementDesc kPut = describe<SmlPut_t>("Put", kPutFields, SML_PE_PUT);
constexpr ElementDesc kMap = describe<SmlMap_t>("Map", kMapFields, SML_PE_MAP);
constexpr ElementDesc kExec = describe<SmlExec_t>("Exec", kExecFields, SML_PE_EXEC);
constexpr ElementDesc kSearch = describe<SmlSearch_t>("Search", kSearchFields, SML_PE_SEARCH);
constexpr ElementDesc kSync = describe<SmlSync_t>("Sync", kSyncFields, SML_PE_SYNC_START);
// Left SML_PE_UNDEF because Atomic and Sequence share it; kCommands gives each its START kind.
constexpr ElementDesc kAtomic = describe<SmlAtomic_t>("Atomic", kAtomicFields);

constexpr ElementDesc kMetInf = describe<SmlMetInfMetInf_t>("MetInf", kMetInfFields);
constexpr ElementDesc kAnchor = describe<SmlMetInfAnchor_t>("Anchor", kAnchorFields);
constexpr ElementDesc kMem = describe<SmlMetInfMem_t>("Mem", kMemFields);

// anyPage is set on every DevInf description so its children match by token whatever page they
// arrive on.
constexpr ElementDesc kDevInf = describe<SmlDevInfDevInf_t>("DevInf", kDevInfFields, SML_PE_UNDEF, true);
constexpr ElementDesc kDataStore = describe<SmlDevInfDatastore_t>("DataStore", kDataStoreFields, SML_PE_UNDEF, true);
// The name only feeds diagnostics, so every Xmit use reports as Rx.
constexpr ElementDesc kXmit = describe<SmlDevInfXmit_t>("Rx", kXmitFields, SML_PE_UNDEF, true);
constexpr ElementDesc kCTCap = describe<SmlDevInfCTCap_t>("CTCap", kCTCapFields, SML_PE_UNDEF, true);
// Has no element of its own; it shares the Property name for diagnostics.
constexpr ElementDesc kCTDataProp = describe<SmlDevInfCTDataProp_t>("Property", kCTDataPropFields, SML_PE_UNDEF, true);
constexpr ElementDesc kProperty = describe<SmlDevInfCTData_t>("Property", kPropertyFields, SML_PE_UNDEF, true);
constexpr ElementDesc kPropParam = describe<SmlDevInfCTData_t>("PropParam", kPropParamFields, SML_PE_UNDEF, true);
constexpr ElementDesc kDSMem = describe<SmlDevInfDSMem_t>("DSMem", kDSMemFields, SML_PE_UNDEF, true);
constexpr ElementDesc kSyncCap = describe<SmlDevInfSyncCap_t>("SyncCap", kSyncCapFields, SML_PE_UNDEF, true);
constexpr ElementDesc kFilterCap = describe<SmlDevInfFilterCap_t>("FilterCap", kFilterCapFields, SML_PE_UNDEF, true);
constexpr ElementDesc kExt = describe<SmlDevInfExt_t>("Ext", kExtFields, SML_PE_UNDEF, true);

namespace {

// The order fixes the indexes stored in kCommandByToken. Sequence reuses kAtomic and differs only
// in type and token.
constexpr CommandDesc kCommands[] = {
    {SML_PE_ADD, tag::kAdd, &kGenericCmd},
    {SML_PE_COPY, tag::kCopy, &kGenericCmd},
    {SML_PE_REPLACE, tag::kReplace, &kGenericCmd},
    {SML_PE_MOVE, tag::kMove, &kGenericCmd},
    {SML_PE_DELETE, tag::kDelete, &kDelete},
    {SML_PE_ALERT, tag::kAlert, &kAlert},
    {SML_PE_STATUS, tag::kStatus, &kStatus},
    {SML_PE_RESULTS, tag::kResults, &kResults},
    {SML_PE_GET, tag::kGet, &kGet},
    {SML_PE_PUT, tag::kPut, &kPut},
    {SML_PE_MAP, tag::kMap, &kMap},
    {SML_PE_EXEC, tag::kExec, &kExec},
    {SML_PE_SEARCH, tag::kSearch, &kSearch},
    {SML_PE_SYNC_START, tag::kSync, &kSync},
    {SML_PE_ATOMIC_START, tag::kAtomic, &kAtomic},
    {SML_PE_SEQUENCE_START, tag::kSequence, &kAtomic},
};

// Commands by SyncML token (index into kCommands + 1; 0: no command).
constexpr std::array<uint8_t, 0x40> kCommandByToken = [] {
    // Each slot holds index + 1, so 0 means no command. Tokens must stay below 0x40 for the table
    // to hold them.
    std::array<uint8_t, 0x40> index{};
    for (size_t i = 0; i < std::size(kCommands); ++i)
        index[kCommands[i].token] = static_cast<uint8_t>(i + 1);
    return index;
}();

}  // namespace

// A constant-time lookup. Tokens out of range or naming no command yield a default CommandDesc
// with a null element.
CommandDesc commandOf(uint8_t token) {
    if (token >= kCommandByToken.size() || kCommandByToken[token] == 0)
        return {};
    return kCommands[kCommandByToken[token] - 1];
}

// Linear search over the sixteen commands. SML_PE_UNDEF and kinds absent from the table, such as
// the header, return the default.
CommandDesc commandOf(SmlProtoElement_t type) {
    for (const CommandDesc& command : kCommands) {
        if (command.type == type)
            return command;
    }
    return {};
}

// ---------------------------------------------------------------- release

namespace {

// Reads a pointer-sized value at a byte offset. memcpy avoids relying on the member's declared
// type or alignment, but structure must be non-null.
void* pointerAt(void* structure, uint16_t offset) {
    void* value = nullptr;
    std::memcpy(&value, static_cast<char*>(structure) + offset, sizeof value);
    return value;
}

// Releases a list of nodes whose payload is released by freePayload.
template <typename FreePayload>
void freeNodes(void* node, FreePayload freePayload) {
    // next is read before the node is freed; reading it afterwards would touch released memory.
    // The payload is released before its node.
    while (node != nullptr) {
        void* next = pointerAt(node, kListNextOffset);
        freePayload(pointerAt(node, 0));
        std::free(node);
        node = next;
    }
}

}  // namespace

// Each payload is one PCDATA value; the node shape is the one isListNode checks.
void freeTextList(void* list) {
    freeNodes(list, [](void* payload) { smlFreePcdata(static_cast<SmlPcdataPtr_t>(payload)); });
}

// Each payload is a whole structure released recursively with the same description.
void freeElementList(const ElementDesc& element, void* list) {
    freeNodes(list, [&element](void* payload) { freeElement(element, payload); });
}

// Returns at once on null. Otherwise it frees each owned member, then the structure with
// std::free, so structures must come from the malloc family. For a Source with LocURI and Filter
// set, it frees LocURI, skips the null LocName, recurses into kFilter, and then frees the Source.
void freeElement(const ElementDesc& element, void* structure) {
    if (structure == nullptr)
        return;
    // Only the members that own memory are visited, and most of them are unset.
    for (uint8_t k = 0; k < element.ownedCount; ++k) {
        // Unset members are skipped after a single load; only set ones reach the switch.
        void* member = pointerAt(structure, element.ownedOffsets[k]);
        if (member == nullptr)
            continue;
        const FieldDesc& field = element.fields[element.owned[k]];
        // Flags and skips never enter the owned array. Their cases exist only so the switch covers
        // every kind.
        switch (field.kind) {
            case FieldKind::kText:
            case FieldKind::kMeta:
            case FieldKind::kData:
                smlFreePcdata(static_cast<SmlPcdataPtr_t>(member));
                break;
            case FieldKind::kTextList:
                freeTextList(member);
                break;
            // kChild and kChildOnce differ only in how a repeat is read; both own one nested
            // structure.
            case FieldKind::kChild:
            case FieldKind::kChildOnce:
                freeElement(*field.element, member);
                break;
            case FieldKind::kChildList:
                freeElementList(*field.element, member);
                break;
            case FieldKind::kFlag:
            case FieldKind::kSkip:
                break;
        }
    }
    std::free(structure);
}

}  // namespace smllib::desc
