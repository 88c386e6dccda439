/*
 * Maps WBXML tag tokens to element names and back for the SyncML, MetInf and DevInf code pages.
 * Each page has one name table indexed by token minus the first token; static_asserts tie its
 * length to the page's last tag constant, so a new tag fails to compile until its name is added.
 * Three structures are derived from each table at compile time: the table itself for
 * token-to-name, a bitmask for the quick known-token test, and an open-addressed hash index for
 * name-to-token. DevInf's two spellings of MaxSize are handled only in tagName and tagToken,
 * outside the tables.
 */
#include "platform/smllib/sml_tags.h"

#include <array>

namespace smllib {
namespace {

// Tokens 0x00 to 0x04 are WBXML global tokens, so element tokens start here and each table's index
// 0 holds the name of token 0x05.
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
// The table must end exactly at the page's last token; a missing or extra name shifts every later
// name onto the wrong token, which this check rejects.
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
    // Tokens below the first one or past the table give an empty name; on the SyncML page token
    // 0x3D gives index 0x38, equal to N, so it is rejected.
    if (token < kFirstToken || token - kFirstToken >= static_cast<int>(N))
        return {};
    // Unassigned tokens hold an empty string in the table, so they give the same empty result as
    // out-of-range tokens.
    return names[token - kFirstToken];
}

// Name → token of one page: an open-addressed table built at compile time (a parser looks up
// every element name it meets).
template <size_t N>
class NameIndex {
public:
    // The loop runs during constant evaluation, so a hash collision too heavy to place all names
    // would fail the compile, not appear at run time.
    constexpr explicit NameIndex(const std::array<std::string_view, N>& names) : m_names(names), m_slots() {
        // At most half full keeps an empty slot in the table, which is what ends the probe loop in
        // find for a name that is absent.
        static_assert(N < kSlots / 2, "keep the table at most half full");
        for (size_t i = 0; i < N; ++i) {
            // Unassigned tokens are left out, so an empty name never matches and find("") returns
            // 0.
            if (names[i].empty())
                continue;
            // Linear probing: on a collision the name takes the next free slot, wrapping from 127
            // back to 0 through the mask.
            size_t slot = hash(names[i]) & kMask;
            while (m_slots[slot] != 0)
                slot = (slot + 1) & kMask;
            // Slots store index plus one so that zero can mean empty; index 0, the page's first
            // name, is stored as 1.
            m_slots[slot] = static_cast<uint8_t>(i + 1);
        }
    }
    uint8_t find(std::string_view name) const {
        // Probing walks the same chain the constructor used and stops at the first empty slot, so
        // names placed after a collision are still found.
        for (size_t slot = hash(name) & kMask; m_slots[slot] != 0; slot = (slot + 1) & kMask) {
            const size_t index = m_slots[slot] - 1u;
            if (m_names[index] == name)
                return static_cast<uint8_t>(index + kFirstToken);
        }
        // Zero is never a valid element token, so it marks a name this page does not have.
        return 0;
    }

private:
    // A power of two, so masking with kMask equals taking the hash modulo the table size.
    static constexpr size_t kSlots = 128;
    static constexpr size_t kMask = kSlots - 1;
    // Length and three letters tell the names of one page well apart (1.2 probes on average).
    static constexpr uint32_t hash(std::string_view name) {
        if (name.empty())
            return 0;
        const auto at = [&name](size_t i) { return static_cast<uint32_t>(static_cast<uint8_t>(name[i])); };
        // Example: "Add" gives 3*29 + 'A'(65)*5 + 'd'(100)*3 + 'd'(100) = 812, and 812 & 127 = 44,
        // its first slot.
        return static_cast<uint32_t>(name.size()) * 29 + at(0) * 5 + at(name.size() - 1) * 3 + at(name.size() / 2);
    }

    // A reference, not a copy; the tables it binds to are namespace-scope constants that outlive
    // every index.
    const std::array<std::string_view, N>& m_names;
    std::array<uint8_t, kSlots> m_slots;  // index + 1 into m_names; 0: empty
};

// Bit t set when token t of the page names an element.
template <size_t N>
constexpr uint64_t knownTokens(const std::array<std::string_view, N>& names) {
    // A token is at most kFirstToken + N - 1, and it must fit below bit 64 of the mask.
    static_assert(N + kFirstToken <= 64);
    uint64_t bits = 0;
    for (size_t i = 0; i < N; ++i) {
        if (!names[i].empty())
            bits |= uint64_t{1} << (i + kFirstToken);
    }
    return bits;
}
// By CodePage value.
constexpr uint64_t kKnownTokens[] = {knownTokens(kSyncMLNames), knownTokens(kMetInfNames), knownTokens(kDevInfNames)};

// Built at compile time from the tables above, so lookups cost no start-up work.
constexpr NameIndex kSyncMLIndex(kSyncMLNames);
constexpr NameIndex kMetInfIndex(kMetInfNames);
constexpr NameIndex kDevInfIndex(kDevInfNames);

}  // namespace

// Each page has its own table, so the page picks the table before the token is looked up.
std::string_view tagName(Tag tag, bool devInf11) {
    switch (tag.page) {
        case CodePage::kSyncML:
            return lookup(kSyncMLNames, tag.token);
        case CodePage::kMetInf:
            return lookup(kMetInfNames, tag.token);
        case CodePage::kDevInf:
            // Only the name changes with devInf11; the token stays kDiMaxSize either way.
            if (devInf11 && tag.token == tag::kDiMaxSize)
                return "Size";
            return lookup(kDevInfNames, tag.token);
    }
    // Reached only for a page value outside the enum, which yields an empty name like an unknown
    // token.
    return {};
}

bool isKnownTag(Tag tag) {
    // The page value indexes kKnownTokens, so the order of that array must stay the same as
    // CodePage.
    const auto page = static_cast<size_t>(tag.page);
    // The bounds on page and token come first: a shift of 64 bits or more on uint64_t is
    // undefined. Token 0x30 on the SyncML page is the unassigned empty entry, so its bit is clear
    // and the result is false.
    return page < std::size(kKnownTokens) && tag.token < 64 && ((kKnownTokens[page] >> tag.token) & 1) != 0;
}

// The reverse of tagName: each page has its own hash index, built from the same table.
uint8_t tagToken(CodePage page, std::string_view name) {
    switch (page) {
        case CodePage::kSyncML:
            return kSyncMLIndex.find(name);
        case CodePage::kMetInf:
            return kMetInfIndex.find(name);
        case CodePage::kDevInf:
            // "Size" is not in the DevInf table, so without this check the 1.1 spelling would give
            // 0; "MaxSize" is still found through the index.
            if (name == "Size")
                return tag::kDiMaxSize;
            return kDevInfIndex.find(name);
    }
    // An out-of-range page value gets the same 0 as an unknown name.
    return 0;
}

}  // namespace smllib
