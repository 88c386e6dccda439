// Every row of the change-log merge: an existing entry E meets an incoming change.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "mailstore/coupler/db_coupler.h"
#include "mailstore/coupler/testing/memory_db_action.h"

namespace {

// Short aliases keep each row of the table below on one line.
constexpr SYNC_CHANGELOG_TYPE_ ADD = SYNC_CHANGELOG_ADD;
constexpr SYNC_CHANGELOG_TYPE_ REP = SYNC_CHANGELOG_REPLACE;
constexpr SYNC_CHANGELOG_TYPE_ DEL = SYNC_CHANGELOG_DELETE;
constexpr SYNC_CHANGELOG_TYPE_ MOV = SYNC_CHANGELOG_MOVE;
constexpr SYNC_CHANGELOG_TYPE_ NON = SYNC_CHANGELOG_NONE;

// The replace entry a row expects FindSubReplace to hold for G afterwards. Only the rows where a
// delete and an add of G meet in different parents with different change keys expect one.
struct SubReplace {
    std::string parent;
    std::string value;
};

// One row of the merge table. wantMoved is what the merge must write through its moved
// out-parameter. It is 1 where a delete and an add become a move, and in ReplaceOverMove.
// AddOverMove and DeleteOverMove keep E as a move and expect 0.
struct MergeCase {
    const char* name;
    // E as filed before: parent, type, change key.
    std::string eParent;
    SYNC_CHANGELOG_TYPE_ eType;
    std::string eValue;
    // The incoming change.
    std::string parent;
    SYNC_CHANGELOG_TYPE_ type;
    std::string value;
    // E afterwards.
    std::string wantParent;
    SYNC_CHANGELOG_TYPE_ wantType;
    std::string wantValue;
    std::string wantOldParent;
    int wantMoved;
    std::optional<SubReplace> wantSubReplace;
};

// Prints a row by its name, so gtest reports a failing row readably.
std::ostream& operator<<(std::ostream& os, const MergeCase& c) {
    return os << c.name;
}

class ChangelogMerge : public ::testing::TestWithParam<MergeCase> {};

// E is filed with 0 as the fifth argument and mapped to L7, and then the incoming change comes
// with 1. The sub-replace checks at the end expect isFolder 1, the value the incoming change
// carried.
TEST_P(ChangelogMerge, MergesOneChangeIntoTheEntry) {
    const MergeCase& c = GetParam();
    MemoryDbAction source("ROOT");
    CDbCoupler coupler;
    coupler.SetDbAction(&source);
    // Initialize must report 1 before any change is filed.
    ASSERT_EQ(coupler.Initialize(SYNC_TWO_WAY), 1);

    // Starting from -1 means a merge that never writes moved fails, even in rows that expect 0.
    int moved = -1;
    coupler.AddChangelog(c.eParent, "G", c.eType, c.eValue, 0, &moved);
    // The LUID is set after E exists and before the merge. E and its sub-replace must both still
    // carry L7 afterwards.
    ASSERT_EQ(coupler.SetMap("L7", "G"), 1);
    // An unrelated entry, so a count of 2 shows the merge changed G's entry in place: G plus
    // other, not a third entry.
    coupler.AddChangelog("ROOT", "other", ADD, "x", 0, &moved);

    moved = -1;
    // The return value is the number of entries in the change log, not a success flag.
    const int count = coupler.AddChangelog(c.parent, "G", c.type, c.value, 1, &moved);
    EXPECT_EQ(count, 2) << "the result is the number of entries";
    EXPECT_EQ(moved, c.wantMoved);

    const CChangelogItem* e = coupler.FindChangelog("G");
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->parentGuid, c.wantParent);
    EXPECT_EQ(e->type, c.wantType);
    EXPECT_EQ(e->value, c.wantValue);
    EXPECT_EQ(e->oldParentGuid, c.wantOldParent);
    EXPECT_EQ(e->luid, "L7");

    // A sub-replace found where the row expects none fails here.
    const CChangelogItem* sub = coupler.FindSubReplace("G");
    if (!c.wantSubReplace) {
        EXPECT_EQ(sub, nullptr);
        return;
    }
    ASSERT_NE(sub, nullptr);
    EXPECT_EQ(sub->guid, "G");
    // The sub-replace is a replace carrying the new parent and key, while E itself becomes the
    // move. For example, in AddOverDeleteOtherParentChangedKey it carries B and k2, and E records
    // A as its old parent.
    EXPECT_EQ(sub->type, REP);
    EXPECT_EQ(sub->parentGuid, c.wantSubReplace->parent);
    EXPECT_EQ(sub->value, c.wantSubReplace->value);
    EXPECT_EQ(sub->luid, "L7");
    EXPECT_EQ(sub->isFolder, 1);
    EXPECT_EQ(sub->status, 0);
}

// Folders A and B below the root "ROOT"; "/" stands for the root.
INSTANTIATE_TEST_SUITE_P(
    AllRows, ChangelogMerge,
    ::testing::Values(
        MergeCase{"AddOverDeleteSameParentChangedKey", "A", DEL, "k1", "A", ADD, "k2", "A", REP, "k2", "", 0, {}},
        MergeCase{"AddOverDeleteSameParentSameKey", "A", DEL, "k1", "A", ADD, "k1", "A", NON, "k1", "", 0, {}},
        MergeCase{"AddOverDeleteRootWrittenAsSlash", "ROOT", DEL, "k1", "/", ADD, "k1", "ROOT", NON, "k1", "", 0, {}},
        MergeCase{"AddOverDeleteOtherParentChangedKey", "A", DEL, "k1", "B", ADD, "k2", "B", MOV, "k2", "A", 1,
                  SubReplace{"B", "k2"}},
        MergeCase{"AddOverDeleteOtherParentSameKey", "A", DEL, "k1", "B", ADD, "k1", "B", MOV, "k1", "A", 1, {}},
        MergeCase{"AddOverMove", "A", MOV, "k1", "B", ADD, "k2", "A", MOV, "k1", "", 0, {}},
        MergeCase{"AddOverAdd", "A", ADD, "k1", "B", ADD, "k2", "B", ADD, "k2", "", 0, {}},
        MergeCase{"AddOverReplace", "A", REP, "k1", "B", ADD, "k2", "B", ADD, "k2", "", 0, {}},
        MergeCase{"AddOverNone", "A", NON, "k1", "B", ADD, "k2", "B", ADD, "k2", "", 0, {}},
        MergeCase{"ReplaceOverAdd", "A", ADD, "k1", "B", REP, "k2", "B", ADD, "k2", "", 0, {}},
        MergeCase{"ReplaceOverMove", "A", MOV, "k1", "B", REP, "k2", "A", MOV, "k2", "", 1, {}},
        MergeCase{"ReplaceOverDelete", "A", DEL, "k1", "B", REP, "k2", "B", REP, "k2", "", 0, {}},
        MergeCase{"ReplaceOverReplace", "A", REP, "k1", "B", REP, "k2", "B", REP, "k2", "", 0, {}},
        MergeCase{"ReplaceOverNone", "A", NON, "k1", "A", REP, "k2", "A", REP, "k2", "", 0, {}},
        MergeCase{"DeleteOverAddSameParentChangedKey", "A", ADD, "k1", "A", DEL, "k2", "A", REP, "k2", "", 0, {}},
        MergeCase{"DeleteOverAddSameParentSameKey", "A", ADD, "k1", "A", DEL, "k1", "A", NON, "k1", "", 0, {}},
        MergeCase{"DeleteOverAddOtherParentChangedKey", "B", ADD, "k2", "A", DEL, "k1", "B", MOV, "k1", "A", 1,
                  SubReplace{"B", "k2"}},
        MergeCase{"DeleteOverAddOtherParentSameKey", "B", ADD, "k1", "A", DEL, "k1", "B", MOV, "k1", "A", 1, {}},
        MergeCase{"DeleteOverMove", "A", MOV, "k1", "B", DEL, "k2", "A", MOV, "k1", "", 0, {}},
        MergeCase{"DeleteOverDelete", "A", DEL, "k1", "B", DEL, "k2", "B", DEL, "k2", "", 0, {}},
        MergeCase{"DeleteOverReplace", "A", REP, "k1", "B", DEL, "k2", "B", DEL, "k2", "", 0, {}},
        MergeCase{"DeleteOverNone", "A", NON, "k1", "A", DEL, "k1", "A", DEL, "k1", "", 0, {}},
        MergeCase{"MoveOverAdd", "A", ADD, "k1", "B", MOV, "k2", "B", ADD, "k2", "", 0, {}},
        MergeCase{"MoveOverNone", "A", NON, "k1", "B", MOV, "k2", "B", NON, "k2", "", 0, {}},
        MergeCase{"MoveOverDelete", "A", DEL, "k1", "B", MOV, "k2", "B", DEL, "k2", "", 0, {}},
        MergeCase{"NoneOverAdd", "A", ADD, "k1", "B", NON, "k2", "A", ADD, "k1", "", 0, {}},
        MergeCase{"NoneOverDelete", "A", DEL, "k1", "B", NON, "k2", "A", DEL, "k1", "", 0, {}}),
    [](const ::testing::TestParamInfo<MergeCase>& info) { return std::string(info.param.name); });

// A first change for a GUID with no entry yet is stored as given: count 1, moved 0, status 0 and
// no LUID. No data source or Initialize is needed for this.
TEST(ChangelogMergeNew, AFreshEntryTakesTheChangeAsGiven) {
    CDbCoupler coupler;
    int moved = -1;
    EXPECT_EQ(coupler.AddChangelog("P", "G", SYNC_CHANGELOG_DELETE, "k", 1, &moved), 1);
    EXPECT_EQ(moved, 0);
    const CChangelogItem* e = coupler.FindChangelog("G");
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->parentGuid, "P");
    EXPECT_EQ(e->guid, "G");
    EXPECT_EQ(e->type, SYNC_CHANGELOG_DELETE);
    EXPECT_EQ(e->value, "k");
    EXPECT_EQ(e->isFolder, 1);
    EXPECT_EQ(e->status, 0);
    EXPECT_TRUE(e->luid.empty());
}

TEST(ChangelogMergeNew, ASecondSubReplaceForTheSameGuidReplacesTheFirst) {
    CDbCoupler coupler;
    int moved = 0;
    // A delete in A followed by an add in B with another key makes a sub-replace, as in row
    // AddOverDeleteOtherParentChangedKey.
    coupler.AddChangelog("A", "G", SYNC_CHANGELOG_DELETE, "k1", 0, &moved);
    coupler.AddChangelog("B", "G", SYNC_CHANGELOG_ADD, "k2", 0, &moved);
    ASSERT_NE(coupler.FindSubReplace("G"), nullptr);
    // Back to a delete-then-add pair through a fresh delete of the same item.
    coupler.UpdateChangelogStatus("G", SYNC_CHANGELOG_NONE);
    coupler.AddChangelog("B", "G", SYNC_CHANGELOG_DELETE, "k2", 0, &moved);
    coupler.AddChangelog("C", "G", SYNC_CHANGELOG_ADD, "k3", 0, &moved);
    // The second delete-then-add pair leaves a single sub-replace for G. It holds the later parent
    // C and key k3 rather than B and k2.
    EXPECT_EQ(coupler.SubReplaceChangelog().size(), 1u);
    EXPECT_EQ(coupler.FindSubReplace("G")->parentGuid, "C");
    EXPECT_EQ(coupler.FindSubReplace("G")->value, "k3");
}

}  // namespace
