// The element vocabularies of SyncML messages: tag tokens of the WBXML code pages, element
// names of the XML form, namespaces and WBXML public identifiers.
#pragma once

#include <cstdint>
#include <string_view>

namespace smllib {

// Our code pages. In WBXML, SyncML messages use page 0 (SyncML) and page 1 (MetInf); a DevInf
// document is a document of its own whose page 0 is DevInf.
enum class CodePage : uint8_t { kSyncML = 0, kMetInf = 1, kDevInf = 2 };

// A tag: its code page and its WBXML token (0x05..0x3F).
struct Tag {
    CodePage page = CodePage::kSyncML;
    uint8_t token = 0;
    friend bool operator==(Tag, Tag) = default;
};

namespace tag {
// SyncML page.
constexpr uint8_t kAdd = 0x05, kAlert = 0x06, kArchive = 0x07, kAtomic = 0x08, kChal = 0x09, kCmd = 0x0A, kCmdID = 0x0B,
                  kCmdRef = 0x0C, kCopy = 0x0D, kCred = 0x0E, kData = 0x0F, kDelete = 0x10, kExec = 0x11, kFinal = 0x12,
                  kGet = 0x13, kItem = 0x14, kLang = 0x15, kLocName = 0x16, kLocURI = 0x17, kMap = 0x18,
                  kMapItem = 0x19, kMeta = 0x1A, kMsgID = 0x1B, kMsgRef = 0x1C, kNoResp = 0x1D, kNoResults = 0x1E,
                  kPut = 0x1F, kReplace = 0x20, kRespURI = 0x21, kResults = 0x22, kSearch = 0x23, kSequence = 0x24,
                  kSessionID = 0x25, kSftDel = 0x26, kSource = 0x27, kSourceRef = 0x28, kStatus = 0x29, kSync = 0x2A,
                  kSyncBody = 0x2B, kSyncHdr = 0x2C, kSyncML = 0x2D, kTarget = 0x2E, kTargetRef = 0x2F, kVerDTD = 0x31,
                  kVerProto = 0x32, kNumberOfChanges = 0x33, kMoreData = 0x34, kField = 0x35, kFilter = 0x36,
                  kRecord = 0x37, kFilterType = 0x38, kSourceParent = 0x39, kTargetParent = 0x3A, kMove = 0x3B,
                  kCorrelator = 0x3C;
// MetInf page.
constexpr uint8_t kMiAnchor = 0x05, kMiEMI = 0x06, kMiFormat = 0x07, kMiFreeID = 0x08, kMiFreeMem = 0x09,
                  kMiLast = 0x0A, kMiMark = 0x0B, kMiMaxMsgSize = 0x0C, kMiMem = 0x0D, kMiMetInf = 0x0E, kMiNext = 0x0F,
                  kMiNextNonce = 0x10, kMiSharedMem = 0x11, kMiSize = 0x12, kMiType = 0x13, kMiVersion = 0x14,
                  kMiMaxObjSize = 0x15, kMiFieldLevel = 0x16;
// DevInf page.
constexpr uint8_t kDiCTCap = 0x05, kDiCTType = 0x06, kDiDataStore = 0x07, kDiDataType = 0x08, kDiDevID = 0x09,
                  kDiDevInf = 0x0A, kDiDevTyp = 0x0B, kDiDisplayName = 0x0C, kDiDSMem = 0x0D, kDiExt = 0x0E,
                  kDiFwV = 0x0F, kDiHwV = 0x10, kDiMan = 0x11, kDiMaxGUIDSize = 0x12, kDiMaxID = 0x13, kDiMaxMem = 0x14,
                  kDiMod = 0x15, kDiOEM = 0x16, kDiParamName = 0x17, kDiPropName = 0x18, kDiRx = 0x19, kDiRxPref = 0x1A,
                  kDiSharedMem = 0x1B, kDiMaxSize = 0x1C, kDiSourceRef = 0x1D, kDiSwV = 0x1E, kDiSyncCap = 0x1F,
                  kDiSyncType = 0x20, kDiTx = 0x21, kDiTxPref = 0x22, kDiValEnum = 0x23, kDiVerCT = 0x24,
                  kDiVerDTD = 0x25, kDiXNam = 0x26, kDiXVal = 0x27, kDiUTC = 0x28, kDiSupportNumberOfChanges = 0x29,
                  kDiSupportLargeObjs = 0x2A, kDiProperty = 0x2B, kDiPropParam = 0x2C, kDiMaxOccur = 0x2D,
                  kDiNoTruncate = 0x2E, kDiFilterRx = 0x30, kDiFilterCap = 0x31, kDiFilterKeyword = 0x32,
                  kDiFieldLevel = 0x33, kDiSupportHierarchicalSync = 0x34;
}  // namespace tag

// The element name of a tag; empty for an unknown token. DevInf 1.1 spells MaxSize "Size":
// pass devInf11 to get that spelling.
std::string_view tagName(Tag tag, bool devInf11 = false);
// Whether the page has an element of this token (tagName would give a name): one bit test, for a
// decoder that checks every tag it reads.
bool isKnownTag(Tag tag);
// The token of an element name within a page; 0 when the page has no such element. "Size" is
// accepted for MaxSize on the DevInf page.
uint8_t tagToken(CodePage page, std::string_view name);

// XML namespaces.
constexpr std::string_view kNsSyncML11 = "SYNCML:SYNCML1.1";
constexpr std::string_view kNsSyncML12 = "SYNCML:SYNCML1.2";
constexpr std::string_view kNsMetInf = "syncml:metinf";
constexpr std::string_view kNsDevInf = "syncml:devinf";

// WBXML public identifiers.
constexpr uint32_t kPublicIdUnknown = 0x01;
constexpr uint32_t kPublicIdSyncML10 = 0x0FD1;
constexpr uint32_t kPublicIdDevInf10 = 0x0FD2;
constexpr uint32_t kPublicIdSyncML11 = 0x0FD3;
constexpr uint32_t kPublicIdDevInf11 = 0x0FD4;
constexpr uint32_t kPublicIdSyncML12 = 0x1201;
constexpr uint32_t kPublicIdMetInf12 = 0x1202;
constexpr uint32_t kPublicIdDevInf12 = 0x1203;
constexpr std::string_view kFpiSyncML11 = "-//SYNCML//DTD SyncML 1.1//EN";
constexpr std::string_view kFpiSyncML12 = "-//SYNCML//DTD SyncML 1.2//EN";
constexpr std::string_view kFpiDevInf11 = "-//SYNCML//DTD DevInf 1.1//EN";
constexpr std::string_view kFpiDevInf12 = "-//SYNCML//DTD DevInf 1.2//EN";
constexpr uint8_t kCharsetUtf8 = 0x6A;  // IANA MIBenum 106

}  // namespace smllib
