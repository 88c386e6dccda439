// The PC's folder tree as the folder-selection dialog offers it, read from a real Maildir.
#include "mailsync/session/pc_folder_tree.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/win/testing/scoped_root.h"

namespace saltmarsh {
namespace {

namespace fs = std::filesystem;

std::string render(const std::vector<FolderNode>& nodes) {
    std::string out;
    for (const FolderNode& node : nodes) {
        out += node.name;
        if (!node.children.empty()) {
            out += "(" + render(node.children) + ")";
        }
        out += " ";
    }
    return out;
}

TEST(PcFolderTree, StoreNameFirstThenTheMaildirFolders) {
    platform::testing::ScopedZelRoot root;
    const fs::path maildir = root.path() / "Maildir";
    for (const char* dir : {"", ".Personal", ".Work", ".Work.Projects"}) {
        for (const char* sub : {"cur", "new", "tmp"}) {
            fs::create_directories(maildir / dir / sub);
        }
    }
    ::setenv("ZEL_MAILDIR", maildir.c_str(), 1);
    std::vector<FolderNode> tree;
    ASSERT_TRUE(ReadPcFolderTree(&tree).ok());
    EXPECT_EQ(render(tree), "Mailbox(Inbox(Personal Work(Projects ) ) ) ");
    EXPECT_TRUE(PcFolderTreeHas(tree, "Mailbox/Inbox/Work/Projects"));
    EXPECT_TRUE(PcFolderTreeHas(tree, "Mailbox"));
    EXPECT_FALSE(PcFolderTreeHas(tree, "Mailbox/Inbox/Gone"));
    EXPECT_FALSE(PcFolderTreeHas(tree, "Inbox"));

    // A folder that cannot be listed fails the read: an incomplete tree is never offered.
    fs::remove_all(maildir / ".Work" / "cur");
    std::ofstream(maildir / ".Work" / "cur") << "not a folder";
    EXPECT_FALSE(ReadPcFolderTree(&tree).ok());
    EXPECT_TRUE(tree.empty());
    ::unsetenv("ZEL_MAILDIR");
}

}  // namespace
}  // namespace saltmarsh
