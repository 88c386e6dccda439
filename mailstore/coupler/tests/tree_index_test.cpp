/*
 * Tests TreeIndex against a plain search of a CDbTreeItem tree. The caller reports each change to
 * the index. added is called after a child is appended, and removing before a node is erased from
 * its parent. renamed is called after a node is taken out, given a new id and appended elsewhere.
 * find(root, id) returns a Hit with the node and its parent, which is checked after every step
 * against root.FindById and against the parent's children. The test runs once with unique ids and
 * once with ids drawn from 40 names, so several nodes can hold the same id.
 */
#include "mailstore/coupler/tree_index.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

// The index must answer exactly as a depth-first search, through any mix of reported changes,
// ids held twice included.
class TreeIndexRandom : public ::testing::TestWithParam<bool> {};

TEST_P(TreeIndexRandom, AnswersAsTheSearchThroughRandomChanges) {
    const bool uniqueIds = GetParam();
    std::mt19937 rng(5);
    CDbTreeItem root("R", "", 1);
    TreeIndex index;
    std::vector<std::string> issued;
    // Records every id handed out; in the held-twice run the same string can be issued many times.
    auto idOf = [&] {
        issued.push_back(uniqueIds ? "u" + std::to_string(issued.size()) : "n" + std::to_string(rng() % 40));
        return issued.back();
    };
    // Chooses among the root and all its descendants, so the root itself can be picked.
    auto randomNode = [&] {
        std::vector<CDbTreeItem*> all{&root};
        root.ForEachDescendant([&](CDbTreeItem& n) { all.push_back(&n); });
        return all[rng() % all.size()];
    };
    for (int step = 0; step < 3000; ++step) {
        CDbTreeItem* node = randomNode();
        switch (rng() % 3) {
            case 0: {
                // The new child goes under the node the index finds for the chosen id, which in
                // the held-twice run may be another node with that id.
                CDbTreeItem* parent = index.find(root, node->id).node;
                ASSERT_NE(parent, nullptr);
                CDbTreeItem* child = parent->AppendChild(std::make_unique<CDbTreeItem>(idOf(), "", 1));
                index.added(parent, child);
                break;
            }
            case 1: {
                TreeIndex::Hit hit = index.find(root, node->id);
                // The root has no parent and is never removed.
                if (hit.parent == nullptr) {
                    break;
                }
                auto& siblings = hit.parent->children;
                for (auto it = siblings.begin(); it != siblings.end(); ++it) {
                    if (it->get() == hit.node) {
                        // removing is called while the node is still in the tree, before erase
                        // destroys it together with its subtree.
                        index.removing(hit.node);
                        siblings.erase(it);
                        break;
                    }
                }
                break;
            }
            default: {
                TreeIndex::Hit hit = index.find(root, node->id);
                CDbTreeItem* target = randomNode();
                // Moves of the root, and moves into the node itself or anywhere in its subtree,
                // are skipped.
                bool inside = target == hit.node;
                if (hit.node != nullptr) {
                    hit.node->ForEachDescendant([&](CDbTreeItem& n) { inside = inside || &n == target; });
                }
                if (hit.parent == nullptr || inside) {
                    break;
                }
                auto& siblings = hit.parent->children;
                for (auto it = siblings.begin(); it != siblings.end(); ++it) {
                    if (it->get() == hit.node) {
                        std::unique_ptr<CDbTreeItem> taken = std::move(*it);
                        siblings.erase(it);
                        const std::string oldId = taken->id;
                        taken->id = idOf();
                        CDbTreeItem* moved = target->AppendChild(std::move(taken));
                        // The node gets a fresh id before renamed is told the old id, the new
                        // parent and the moved node.
                        index.renamed(oldId, target, moved);
                        break;
                    }
                }
                break;
            }
        }
        // Checks the 60 most recently issued ids each step; find must agree exactly with FindById,
        // nullptr included.
        for (size_t i = issued.size() > 60 ? issued.size() - 60 : 0; i < issued.size(); ++i) {
            const std::string& id = issued[i];
            TreeIndex::Hit hit = index.find(root, id);
            ASSERT_EQ(hit.node, root.FindById(id)) << "step " << step << " id " << id;
            if (hit.node != nullptr && hit.node != &root) {
                bool found = false;
                for (const auto& child : hit.parent->children) {
                    found = found || child.get() == hit.node;
                }
                ASSERT_TRUE(found) << "the parent holds the node: step " << step << " id " << id;
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Ids, TreeIndexRandom, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "Unique" : "HeldTwice"; });

}  // namespace
