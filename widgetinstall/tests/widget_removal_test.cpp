// Removing a widget's folder: read-only files and folders go too, links are removed as links
// (what they point to stays), and a name that is not a widget folder's name removes nothing.
#include "widgetinstall/widget_removal.h"

#include <gtest/gtest.h>

#include "platform/win/testing/fault_file_system.h"
#include "platform/win/testing/scoped_root.h"
#include "widgetinstall/testing/zip_fixtures.h"

namespace widgetinstall {
namespace {

namespace fs = std::filesystem;
using testing::Tree;
using testing::WriteBytes;

// Clock holds a read-only file and a folder with only read and search rights, so its entries
// cannot be deleted until it is made writable. It also holds a folder link and a file link
// pointing outside. The outside tree and the sibling Weather folder must match snapshots taken
// before the removal.
TEST(WidgetRemoval, TheFolderGoesWithReadOnlyFilesAndFoldersButNothingALinkPointsTo) {
    platform::testing::ScopedZelRoot root;
    const fs::path widgets = root.path() / "Widgets";
    WriteBytes(widgets / "Clock/clock.html", "c");
    WriteBytes(widgets / "Clock/locked.dat", "r");
    WriteBytes(widgets / "Clock/img/a/face.png", "p");
    WriteBytes(widgets / "Weather/weather.html", "w");
    WriteBytes(root.path() / "outside/precious.txt", "keep");
    fs::permissions(widgets / "Clock/locked.dat", fs::perms::owner_read);
    fs::permissions(widgets / "Clock/img/a", fs::perms::owner_read | fs::perms::owner_exec);
    fs::create_directory_symlink(root.path() / "outside", widgets / "Clock/img/out");
    fs::create_symlink(root.path() / "outside/precious.txt", widgets / "Clock/precious.txt");
    const auto outside = Tree(root.path() / "outside");
    const auto weather = Tree(widgets / "Weather");

    // The widgets folder is given with a trailing "/" here and without one in the second call;
    // both forms are accepted.
    ASSERT_TRUE(RemoveWidgetFolder(platform::DefaultFileSystem(), widgets.string() + "/", "Clock").ok());
    // symlink_status is used so that a link left behind would still count as existing, even if its
    // target is gone.
    EXPECT_FALSE(fs::exists(fs::symlink_status(widgets / "Clock")));
    EXPECT_EQ(Tree(root.path() / "outside"), outside);
    EXPECT_EQ(Tree(widgets / "Weather"), weather);
    EXPECT_TRUE(RemoveWidgetFolder(platform::DefaultFileSystem(), widgets.string(), "Clock").ok())
        << "a folder that is not there is removed already";
}

// The widget folder itself is a link to a home folder. Only the link is deleted, and the letter it
// led to is unchanged.
TEST(WidgetRemoval, AWidgetFolderThatIsALinkIsRemovedAsALink) {
    platform::testing::ScopedZelRoot root;
    const fs::path widgets = root.path() / "Widgets";
    WriteBytes(root.path() / "home/documents/letter.txt", "dear");
    fs::create_directories(widgets);
    fs::create_directory_symlink(root.path() / "home", widgets / "Clock");
    ASSERT_TRUE(RemoveWidgetFolder(platform::DefaultFileSystem(), widgets.string(), "Clock").ok());
    EXPECT_FALSE(fs::exists(fs::symlink_status(widgets / "Clock")));
    EXPECT_EQ(testing::ReadBytes(root.path() / "home/documents/letter.txt"), "dear");
}

TEST(WidgetRemoval, ANameThatIsNotAWidgetFoldersRemovesNothing) {
    platform::testing::ScopedZelRoot root;
    const fs::path widgets = root.path() / "data/Widgets";
    WriteBytes(widgets / "ZEL_Installed_App.xml", "<Groups/>");
    WriteBytes(widgets / "Clock/clock.html", "c");
    const auto before = Tree(root.path());
    // Every name is empty, a dot name, contains a separator, or contains a line break. Each one
    // fails with the same reason, and the whole tree, list file included, is unchanged afterwards.
    for (const std::string name : {"", ".", "..", "../Widgets", "Clock/..", "/", "a\nb"}) {
        const platform::Status s = RemoveWidgetFolder(platform::DefaultFileSystem(), widgets.string(), name);
        EXPECT_FALSE(s.ok()) << name;
        EXPECT_NE(s.reason().find("not the name of a widget's folder"), std::string::npos) << name;
    }
    EXPECT_EQ(Tree(root.path()), before);
}

TEST(WidgetRemoval, TheWalkStopsAtTheFirstFileThatCannotGo) {
    platform::testing::ScopedZelRoot root;
    const fs::path widgets = root.path() / "Widgets";
    WriteBytes(widgets / "Clock/a.html", "a");
    WriteBytes(widgets / "Clock/sub/b.html", "b");
    platform::testing::FaultFileSystem faults;
    faults.addFault(platform::testing::FaultRule::Fail(platform::testing::FsCall::kRemove, EBUSY, "a.html"));
    const platform::Status s = RemoveWidgetFolder(faults, widgets.string(), "Clock");
    EXPECT_EQ(s.sysError(), EBUSY);
    EXPECT_TRUE(fs::exists(widgets / "Clock/a.html"));
    EXPECT_TRUE(fs::exists(widgets / "Clock/sub/b.html")) << "nothing after the failure was removed";
}

}  // namespace
}  // namespace widgetinstall
