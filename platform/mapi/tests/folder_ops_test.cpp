/*
 * Drives folder creation, renaming, moving and deletion through the store, then checks the Maildir
 * directories that are left and that entry ids survive each change. The tests use StoreFixture's
 * helpers: openPath, findPath (empty when the path is absent), prop, drop, contents and filesIn.
 */
#include <gtest/gtest.h>

#include "platform/mapi/tests/store_fixture.h"

namespace mapi {
namespace {

using MapiFolders = testing::StoreFixture;

// Each name, including path-like and dot-leading ones, must come back unchanged as the display
// name and be found again under Inbox.
TEST_F(MapiFolders, NamesFromThePhoneStayOneFolderInsideTheMaildir) {
    auto inbox = openPath("Inbox");
    const char* names[] = {"../../escape", "a.b", "x/y", "Entw\xC3\xBCrfe", "R&D", ".hidden"};
    for (const char* name : names) {
        std::unique_ptr<Folder> f;
        ASSERT_EQ(inbox->CreateFolder(FOLDER_GENERIC, name, "", MAPI_UNICODE, f), S_OK) << name;
        EXPECT_EQ(prop(*f, PR_DISPLAY_NAME), name);
        EXPECT_FALSE(findPath(std::string("Inbox\\") + name).empty()) << name;
    }
    // Every folder is one directory ".<name>" directly in the Maildir, each a Maildir++ folder.
    size_t folders = 0;
    // Only dot-leading entries are folders. A second dot would read as a nested folder, as
    // ".Work.Sub" does in the tests below.
    for (const auto& e : std::filesystem::directory_iterator(m_maildir)) {
        const std::string n = e.path().filename().string();
        if (n[0] != '.')
            continue;
        ++folders;
        EXPECT_EQ(n.find('.', 1), std::string::npos) << n;
        EXPECT_EQ(n.find('/'), std::string::npos) << n;
        EXPECT_TRUE(std::filesystem::is_directory(e.path() / "cur")) << n;
        EXPECT_TRUE(std::filesystem::exists(e.path() / "maildirfolder")) << n;
    }
    // Exactly one directory per name: none was split into levels or created twice.
    EXPECT_EQ(folders, std::size(names));
    // "../../escape" must have created nothing beside the Maildir.
    EXPECT_FALSE(std::filesystem::exists(m_root.path() / "escape"));
    // Creating folders leaves no temporary file behind.
    EXPECT_TRUE(filesIn(m_maildir / "tmp").empty());

    std::unique_ptr<Folder> f;
    // A duplicate name collides unless OPEN_IF_EXISTS asks for the existing folder. Empty names
    // and 300-character names are refused, and the store root accepts no new folder.
    EXPECT_EQ(inbox->CreateFolder(FOLDER_GENERIC, "a.b", "", 0, f), MAPI_E_COLLISION);
    EXPECT_EQ(inbox->CreateFolder(FOLDER_GENERIC, "a.b", "", OPEN_IF_EXISTS, f), S_OK);
    EXPECT_EQ(inbox->CreateFolder(FOLDER_GENERIC, "", "", 0, f), MAPI_E_INVALID_PARAMETER);
    EXPECT_EQ(inbox->CreateFolder(FOLDER_GENERIC, std::string(300, 'n'), "", 0, f), MAPI_E_STRING_TOO_LONG);
    std::unique_ptr<Folder> root;
    ASSERT_EQ(m_store->OpenFolder("", 0, root), S_OK);
    EXPECT_EQ(root->CreateFolder(FOLDER_GENERIC, "Top", "", 0, f), MAPI_E_NO_SUPPORT);
}

TEST_F(MapiFolders, RenameAndMoveKeepIdentifiersOfFoldersAndMessages) {
    auto inbox = openPath("Inbox");
    std::unique_ptr<Folder> work, sub, other;
    ASSERT_EQ(inbox->CreateFolder(FOLDER_GENERIC, "Work", "", 0, work), S_OK);
    ASSERT_EQ(work->CreateFolder(FOLDER_GENERIC, "Sub", "", 0, sub), S_OK);
    ASSERT_EQ(inbox->CreateFolder(FOLDER_GENERIC, "Other", "", 0, other), S_OK);
    const std::string workId = prop(*work, PR_ENTRYID);
    const std::string subId = prop(*sub, PR_ENTRYID);
    // The message goes straight into the nested folder's directory, whose name puts a dot between
    // the levels.
    drop(".Work.Sub", "5000.M1P1.host:2,S", "Subject: kept\n\nbody\n");
    const std::string messageId = contents(*sub).at(0);

    // Setting PR_DISPLAY_NAME renames at once. The folder, its subfolder and the message inside
    // keep their entry ids under the new path.
    ASSERT_EQ(work->SetProps({PropValue::String(PR_DISPLAY_NAME, "Job")}), S_OK);  // rename at once
    EXPECT_EQ(findPath("Inbox\\Job"), workId);
    EXPECT_EQ(findPath("Inbox\\Job\\Sub"), subId);
    EXPECT_TRUE(findPath("Inbox\\Work").empty());
    std::unique_ptr<Message> m;
    ASSERT_EQ(m_store->OpenMessage(messageId, 0, m), S_OK);
    EXPECT_EQ(prop(*m, PR_SUBJECT), "kept");

    // Renaming onto a sibling's name collides, and the Inbox itself cannot be renamed.
    EXPECT_EQ(other->SetProps({PropValue::String(PR_DISPLAY_NAME, "Job")}), MAPI_E_COLLISION);
    EXPECT_EQ(inbox->SetProps({PropValue::String(PR_DISPLAY_NAME, "Renamed")}), MAPI_E_NO_ACCESS);

    // The manager moves a folder with FOLDER_MOVE on its parent.
    ASSERT_EQ(inbox->CopyFolder(workId, *other, "", FOLDER_MOVE), S_OK);
    // After the move, the subfolder's id resolves at the new path, the message names it as parent,
    // and it still lists its one message.
    EXPECT_EQ(findPath("Inbox\\Other\\Job\\Sub"), subId);
    ASSERT_EQ(m_store->OpenMessage(messageId, 0, m), S_OK);
    EXPECT_EQ(prop(*m, PR_PARENT_ENTRYID), subId);
    std::unique_ptr<Folder> subAgain;
    ASSERT_EQ(m_store->OpenFolder(subId, 0, subAgain), S_OK);
    EXPECT_EQ(contents(*subAgain).size(), 1u);

    // Into itself: refused, nothing moves.
    std::unique_ptr<Folder> job;
    ASSERT_EQ(m_store->OpenFolder(workId, 0, job), S_OK);
    // Moving Job into its own descendant Sub is refused, a copy without FOLDER_MOVE is not
    // supported, and Inbox no longer holds Job after the earlier move.
    EXPECT_EQ(other->CopyFolder(workId, *subAgain, "", FOLDER_MOVE), MAPI_E_FOLDER_CYCLE);
    EXPECT_EQ(other->CopyFolder(workId, *inbox, "", 0), MAPI_E_NO_SUPPORT);
    EXPECT_EQ(inbox->CopyFolder(workId, *other, "", FOLDER_MOVE), MAPI_E_NOT_FOUND);  // not a child
    // None of the refused calls moved anything.
    EXPECT_EQ(findPath("Inbox\\Other\\Job\\Sub"), subId);
}

TEST_F(MapiFolders, DeleteHonoursItsFlags) {
    auto inbox = openPath("Inbox");
    std::unique_ptr<Folder> work, sub;
    ASSERT_EQ(inbox->CreateFolder(FOLDER_GENERIC, "Work", "", 0, work), S_OK);
    ASSERT_EQ(work->CreateFolder(FOLDER_GENERIC, "Sub", "", 0, sub), S_OK);
    drop(".Work.Sub", "6000.M1P1.host:2,", "Subject: x\n\nbody\n");
    const std::string workId = prop(*work, PR_ENTRYID);

    // DEL_MESSAGES alone fails on the subfolder. DEL_FOLDERS alone fails because of the message in
    // Sub, so the message check reaches into subfolders. Only both flags together remove the tree.
    EXPECT_EQ(inbox->DeleteFolder(workId, DEL_MESSAGES), MAPI_E_HAS_FOLDERS);
    EXPECT_EQ(inbox->DeleteFolder(workId, DEL_FOLDERS), MAPI_E_HAS_MESSAGES);
    EXPECT_EQ(findPath("Inbox\\Work\\Sub").empty(), false);
    ASSERT_EQ(inbox->DeleteFolder(workId, DEL_MESSAGES | DEL_FOLDERS), S_OK);
    EXPECT_TRUE(findPath("Inbox\\Work").empty());
    // Both directories are gone from the disk, no temporary file is left, and the old id no longer
    // opens.
    EXPECT_FALSE(std::filesystem::exists(m_maildir / ".Work"));
    EXPECT_FALSE(std::filesystem::exists(m_maildir / ".Work.Sub"));
    EXPECT_TRUE(filesIn(m_maildir / "tmp").empty());
    std::unique_ptr<Folder> gone;
    EXPECT_EQ(m_store->OpenFolder(workId, 0, gone), MAPI_E_NOT_FOUND);
}

}  // namespace
}  // namespace mapi
