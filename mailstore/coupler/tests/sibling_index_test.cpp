/*
 * Tests SiblingIndex, built over a vector of CDbTreeItem children, whose find(id, isFolder)
 * returns a matching child's position or SiblingIndex::kNone. The first test lists repeated ids,
 * and one id with both folder flags, to show that the flag is part of the match and that the
 * earliest matching position wins. The second looks up all 5,000 children of a large folder both
 * ways, each found with its own flag and missed with the other. It also shows that an index over
 * an empty list finds nothing.
 */
#include "mailstore/coupler/sibling_index.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

struct Child {
    const char* id;
    int isFolder;
};

std::vector<std::unique_ptr<CDbTreeItem>> childrenOf(const std::vector<Child>& list) {
    std::vector<std::unique_ptr<CDbTreeItem>> children;
    for (const Child& child : list) {
        children.push_back(std::make_unique<CDbTreeItem>(child.id, "v", child.isFolder));
    }
    return children;
}

TEST(SiblingIndex, FindsTheFirstChildWithTheIdAndTheFolderFlag) {
    // a/0 sits at 0 and 4, and b/1 at 1 and 5; the expected answers are the first position of
    // each.
    const auto children = childrenOf({{"a", 0}, {"b", 1}, {"a", 1}, {"c", 0}, {"a", 0}, {"b", 1}});
    const SiblingIndex index(children);
    struct Case {
        const char* id;
        int isFolder;
        size_t expected;
    };
    for (const Case& c : std::vector<Case>{{"a", 0, 0},
                                           {"a", 1, 2},
                                           {"b", 1, 1},
                                           {"b", 0, SiblingIndex::kNone},
                                           {"c", 0, 3},
                                           {"d", 0, SiblingIndex::kNone},
                                           {"", 0, SiblingIndex::kNone}}) {
        EXPECT_EQ(index.find(c.id, c.isFolder), c.expected) << c.id << "/" << c.isFolder;
    }
}

TEST(SiblingIndex, ABigFolderFindsEveryChild) {
    std::vector<std::unique_ptr<CDbTreeItem>> children;
    for (int i = 0; i < 5000; ++i) {
        children.push_back(std::make_unique<CDbTreeItem>("M" + std::to_string(i), "v", i % 7 == 0 ? 1 : 0));
    }
    const SiblingIndex index(children);
    for (int i = 0; i < 5000; ++i) {
        ASSERT_EQ(index.find("M" + std::to_string(i), i % 7 == 0 ? 1 : 0), static_cast<size_t>(i));
        ASSERT_EQ(index.find("M" + std::to_string(i), i % 7 == 0 ? 0 : 1), SiblingIndex::kNone);
    }
    const std::vector<std::unique_ptr<CDbTreeItem>> none;
    EXPECT_EQ(SiblingIndex(none).find("M1", 0), SiblingIndex::kNone);
}

}  // namespace
