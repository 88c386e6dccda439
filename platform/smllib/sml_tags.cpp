#include "platform/smllib/sml_tags.h"

#include <array>
#include <unordered_map>

namespace smllib {
namespace {

constexpr uint8_t kFirstToken = 0x05;

// Names indexed by token - kFirstToken; empty entries are unassigned tokens.
constexpr std::array<std::string_view, 0x38> kSyncMLNames = {"Add",
                                                             "Alert",
                                                             "Archive",
                                                             "Atomic",
                                                             "Chal",
                                                             "Cmd",
                                                             "CmdID",
                                                             "CmdRef",
                                                             "Copy",
                                                             "Cred",
                                                             "Data",
                                                             "Delete",
                                                             "Exec",
                                                             "Final",
                                                             "Get",
                                                             "Item",
                                                             "Lang",
                                                             "LocName",
                                                             "LocURI",
                                                             "Map",
                                                             "MapItem",
                                                             "Meta",
                                                             "MsgID",
                                                             "MsgRef",
                                                             "NoResp",
                                                             "NoResults",
                                                             "Put",
                                                             "Replace",
                                                             "RespURI",
                                                             "Results",
                                                             "Search",
                                                             "Sequence",
                                                             "SessionID",
                                                             "SftDel",
                                                             "Source",
                                                             "SourceRef",
                                                             "Status",
                                                             "Sync",
                                                             "SyncBody",
                                                             "SyncHdr",
                                                             "SyncML",
                                                             "Target",
                                                             "TargetRef",
                                                             "",
                                                             "VerDTD",
                                                             "VerProto",
                                                             "NumberOfChanges",
                                                             "MoreData",
                                                             "Field",
                                                             "Filter",
                                                             "Record",
                                                             "FilterType",
                                                             "SourceParent",
                                                             "TargetParent",
                                                             "Move",
                                                             "Correlator"};
static_assert(kSyncMLNames.size() == tag::kCorrelator - kFirstToken + 1);

constexpr std::array<std::string_view, 0x12> kMetInfNames = {
    "Anchor", "EMI",  "Format",    "FreeID",    "FreeMem", "Last", "Mark",    "MaxMsgSize", "Mem",
    "MetInf", "Next", "NextNonce", "SharedMem", "Size",    "Type", "Version", "MaxObjSize", "FieldLevel"};
static_assert(kMetInfNames.size() == tag::kMiFieldLevel - kFirstToken + 1);

constexpr std::array<std::string_view, 0x30> kDevInfNames = {"CTCap",
                                                             "CTType",
                                                             "DataStore",
                                                             "DataType",
                                                             "DevID",
                                                             "DevInf",
                                                             "DevTyp",
                                                             "DisplayName",
                                                             "DSMem",
                                                             "Ext",
                                                             "FwV",
                                                             "HwV",
                                                             "Man",
                                                             "MaxGUIDSize",
                                                             "MaxID",
                                                             "MaxMem",
                                                             "Mod",
                                                             "OEM",
                                                             "ParamName",
                                                             "PropName",
                                                             "Rx",
                                                             "Rx-Pref",
                                                             "SharedMem",
                                                             "MaxSize",
                                                             "SourceRef",
                                                             "SwV",
                                                             "SyncCap",
                                                             "SyncType",
                                                             "Tx",
                                                             "Tx-Pref",
                                                             "ValEnum",
                                                             "VerCT",
                                                             "VerDTD",
                                                             "XNam",
                                                             "XVal",
                                                             "UTC",
                                                             "SupportNumberOfChanges",
                                                             "SupportLargeObjs",
                                                             "Property",
                                                             "PropParam",
                                                             "MaxOccur",
                                                             "NoTruncate",
                                                             "",
                                                             "Filter-Rx",
                                                             "FilterCap",
                                                             "FilterKeyword",
                                                             "FieldLevel",
                                                             "SupportHierarchicalSync"};
static_assert(kDevInfNames.size() == tag::kDiSupportHierarchicalSync - kFirstToken + 1);

template <size_t N>
std::string_view lookup(const std::array<std::string_view, N>& names, uint8_t token) {
    if (token < kFirstToken || token - kFirstToken >= static_cast<int>(N))
        return {};
    return names[token - kFirstToken];
}

// Name → token of one page, built once.
template <size_t N>
class NameIndex {
public:
    explicit NameIndex(const std::array<std::string_view, N>& names) {
        for (size_t i = 0; i < N; ++i) {
            if (!names[i].empty())
                m_tokens.emplace(names[i], static_cast<uint8_t>(i + kFirstToken));
        }
    }
    uint8_t find(std::string_view name) const {
        const auto it = m_tokens.find(name);
        return it == m_tokens.end() ? 0 : it->second;
    }

private:
    std::unordered_map<std::string_view, uint8_t> m_tokens;
};

}  // namespace

std::string_view tagName(Tag tag, bool devInf11) {
    switch (tag.page) {
        case CodePage::kSyncML:
            return lookup(kSyncMLNames, tag.token);
        case CodePage::kMetInf:
            return lookup(kMetInfNames, tag.token);
        case CodePage::kDevInf:
            if (devInf11 && tag.token == tag::kDiMaxSize)
                return "Size";
            return lookup(kDevInfNames, tag.token);
    }
    return {};
}

uint8_t tagToken(CodePage page, std::string_view name) {
    switch (page) {
        case CodePage::kSyncML: {
            static const NameIndex index(kSyncMLNames);
            return index.find(name);
        }
        case CodePage::kMetInf: {
            static const NameIndex index(kMetInfNames);
            return index.find(name);
        }
        case CodePage::kDevInf: {
            if (name == "Size")
                return tag::kDiMaxSize;
            static const NameIndex index(kDevInfNames);
            return index.find(name);
        }
    }
    return 0;
}

}  // namespace smllib
