/*
 * Tests OrderParentsFirst, which reorders a vector of CChangelogItem pointers in place so that a
 * folder comes before any item naming it as parentGuid. Each parameterized case builds items from
 * (guid, parentGuid) pairs and compares the resulting guid order with the wanted one. The items
 * are owned by unique_ptrs while the list holds raw pointers. The cases show that unrelated items
 * and siblings keep their relative order, and that a loop or a self-parent still ends with every
 * item listed once. A separate test times nothing but runs a 20,000-long chain listed deepest
 * first.
 */
#include "mailstore/coupler/parent_first_order.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

// Each case's name also serves as the gtest name, and R is a parent that never appears in the
// list.
struct OrderCase {
    const char* name;
    std::vector<std::pair<std::string, std::string>> folders;  // (guid, parentGuid) in map order
    std::vector<std::string> want;
};

std::ostream& operator<<(std::ostream& os, const OrderCase& c) {
    return os << c.name;
}

class ParentFirstOrder : public ::testing::TestWithParam<OrderCase> {};

TEST_P(ParentFirstOrder, PutsEachFolderBeforeTheFoldersItContains) {
    const OrderCase& c = GetParam();
    // owned keeps the items alive for the whole test, while OrderParentsFirst only moves the raw
    // pointers held in list.
    std::vector<std::unique_ptr<CChangelogItem>> owned;
    std::vector<CChangelogItem*> list;
    for (const auto& [guid, parent] : c.folders) {
        owned.push_back(std::make_unique<CChangelogItem>());
        owned.back()->guid = guid;
        owned.back()->parentGuid = parent;
        list.push_back(owned.back().get());
    }
    OrderParentsFirst(list);
    std::vector<std::string> got;
    for (const CChangelogItem* entry : list) {
        got.push_back(entry->guid);
    }
    EXPECT_EQ(got, c.want);
}

// In the loop case, a and b name each other as parent; the wanted order b, a, c shows the loop is
// cut and each item is still output exactly once.
INSTANTIATE_TEST_SUITE_P(
    Cases, ParentFirstOrder,
    ::testing::Values(
        OrderCase{"AlreadyOrdered", {{"a", "R"}, {"b", "a"}, {"c", "b"}}, {"a", "b", "c"}},
        OrderCase{"ChainListedDeepestFirst", {{"c", "b"}, {"b", "a"}, {"a", "R"}}, {"a", "b", "c"}},
        OrderCase{"UnrelatedFoldersKeepTheirOrder",
                  {{"x", "R"}, {"c", "a"}, {"y", "R"}, {"a", "R"}, {"z", "R"}},
                  {"x", "a", "c", "y", "z"}},
        OrderCase{"SiblingsKeepTheirOrderBehindTheirParent", {{"s2", "p"}, {"s1", "p"}, {"p", "R"}}, {"p", "s2", "s1"}},
        OrderCase{"ALoopIsCutNotFollowedForever", {{"a", "b"}, {"b", "a"}, {"c", "R"}}, {"b", "a", "c"}},
        OrderCase{"AFolderNamingItselfAsParent", {{"a", "a"}, {"b", "a"}}, {"a", "b"}}, OrderCase{"Empty", {}, {}}),
    [](const ::testing::TestParamInfo<OrderCase>& info) { return std::string(info.param.name); });

TEST(ParentFirstOrderScale, ADeepReversedChainStaysFast) {
    // 20,000 folders each inside the next one listed: the swap-and-restart procedure would take
    // hours; this must be instant and right.
    constexpr int kCount = 20000;
    std::vector<std::unique_ptr<CChangelogItem>> owned;
    std::vector<CChangelogItem*> list;
    // Counts down, so f19999 is listed first and f0, whose parent R is not in the list, is listed
    // last: every folder's parent comes after it.
    for (int i = kCount; i-- > 0;) {
        owned.push_back(std::make_unique<CChangelogItem>());
        owned.back()->guid = "f" + std::to_string(i);
        owned.back()->parentGuid = i == 0 ? "R" : "f" + std::to_string(i - 1);
        list.push_back(owned.back().get());
    }
    OrderParentsFirst(list);
    // The only valid result is f0, f1, … in increasing order, because each fi sits inside f(i-1).
    for (int i = 0; i < kCount; ++i) {
        ASSERT_EQ(list[i]->guid, "f" + std::to_string(i));
    }
}

}  // namespace
