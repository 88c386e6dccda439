/*
 * Tests the MAPI-style session layer over Maildir stores. It covers error names and severities,
 * the rule that logon must follow MAPIInitialize, stores listed with the default first, and folder
 * hierarchies built from Maildir++ directories. It also checks that entry ids stay stable across
 * sessions and outside renames, and that ids which are malformed or belong to another store are
 * refused. The StoreFixture tests open one writable store and find folders through findPath, which
 * walks hierarchy tables from the root.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/mapi/mapi_session.h"
#include "platform/mapi/tests/store_fixture.h"

namespace mapi {
namespace {

using testing::StoreFixture;

// ErrorName gives the constant's name for known codes and an empty string for S_OK or an unknown
// value. FAILED is false for the MAPI_W_ warning codes.
TEST(MapiCodes, NamesForTheDebuggerLine) {
    EXPECT_EQ(ErrorName(MAPI_E_NOT_FOUND), "MAPI_E_NOT_FOUND");
    EXPECT_EQ(ErrorName(MAPI_E_CALL_FAILED), "MAPI_E_CALL_FAILED");
    EXPECT_EQ(ErrorName(MAPI_E_AMBIGUOUS_RECIP), "MAPI_E_AMBIGUOUS_RECIP");
    EXPECT_EQ(ErrorName(MAPI_W_PARTIAL_COMPLETION), "MAPI_W_PARTIAL_COMPLETION");
    EXPECT_EQ(ErrorName(S_OK), "");
    EXPECT_EQ(ErrorName(0x12345), "");
    EXPECT_TRUE(FAILED(MAPI_E_NOT_FOUND));
    EXPECT_FALSE(FAILED(MAPI_W_ERRORS_RETURNED));
}

TEST(MapiSession, LogonNeedsInitialiseAndUsesTheDefaultMaildir) {
    platform::testing::ScopedZelRoot root;
    const auto maildir = root.path() / "mail";
    ::setenv("ZEL_MAILDIR", maildir.c_str(), 1);
    std::shared_ptr<Session> session;
    // Logon before MAPIInitialize is refused, even with the default-profile flags.
    EXPECT_EQ(MAPILogonEx(0, nullptr, nullptr, MAPI_NEW_SESSION | MAPI_EXTENDED | MAPI_USE_DEFAULT, session),
              MAPI_E_NOT_INITIALIZED);
    ASSERT_EQ(MAPIInitialize(nullptr), S_OK);
    ASSERT_EQ(MAPILogonEx(0, nullptr, nullptr, 0x62, session), S_OK);
    std::unique_ptr<Table> table;
    ASSERT_EQ(session->GetMsgStoresTable(0, table), S_OK);
    RowSet rows;
    ASSERT_EQ(HrQueryAllRows(*table, {PR_ENTRYID, PR_DISPLAY_NAME, PR_DEFAULT_STORE}, 0, rows), S_OK);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_TRUE(rows[0][2].asBool());
    std::unique_ptr<MsgStore> store;
    // Opening the store creates cur, new and tmp in the Maildir named by ZEL_MAILDIR.
    ASSERT_EQ(session->OpenMsgStore(0, rows[0][0].asBinary(), 0x94, store), S_OK);
    EXPECT_TRUE(std::filesystem::is_directory(maildir / "cur"));
    EXPECT_TRUE(std::filesystem::is_directory(maildir / "new"));
    EXPECT_TRUE(std::filesystem::is_directory(maildir / "tmp"));
    // An entry id that names no configured store gives MAPI_E_NOT_FOUND.
    EXPECT_EQ(session->OpenMsgStore(0, "ZLS/elsewhere", 0, store), MAPI_E_NOT_FOUND);
    EXPECT_EQ(session->Logoff(0, LOGOFF_ORDERLY, 0), S_OK);
    // After Logoff the session refuses further calls with MAPI_E_END_OF_SESSION.
    EXPECT_EQ(session->GetMsgStoresTable(0, table), MAPI_E_END_OF_SESSION);
    // Uninitialising and unsetting ZEL_MAILDIR keep the process-wide state from carrying into
    // later tests.
    MAPIUninitialize();
    ::unsetenv("ZEL_MAILDIR");
}

TEST(MapiSession, SeveralStoresTheDefaultFirst) {
    platform::testing::ScopedZelRoot root;
    std::shared_ptr<Session> session;
    // The first store in the list becomes the default row, with PR_DEFAULT_STORE true.
    ASSERT_EQ(Session::Create({{"Main", root.path() / "a"}, {"Archive", root.path() / "b"}}, session), S_OK);
    std::unique_ptr<Table> table;
    ASSERT_EQ(session->GetMsgStoresTable(0, table), S_OK);
    RowSet rows;
    ASSERT_EQ(HrQueryAllRows(*table, {PR_DISPLAY_NAME, PR_DEFAULT_STORE, PR_ENTRYID}, 0, rows), S_OK);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0][0].asString(), "Main");
    EXPECT_TRUE(rows[0][1].asBool());
    EXPECT_FALSE(rows[1][1].asBool());
    std::unique_ptr<MsgStore> a, b;
    ASSERT_EQ(session->OpenMsgStore(0, rows[0][2].asBinary(), 0, a), S_OK);
    ASSERT_EQ(session->OpenMsgStore(0, rows[1][2].asBinary(), 0, b), S_OK);
    std::string inboxA, inboxB;
    // Each store has its own receive folder id.
    ASSERT_EQ(a->GetReceiveFolder("IPM.Note", 0, inboxA, nullptr), S_OK);
    ASSERT_EQ(b->GetReceiveFolder("IPM.Note", 0, inboxB, nullptr), S_OK);
    std::unique_ptr<Folder> folder;
    EXPECT_EQ(b->OpenFolder(inboxA, 0, folder), MAPI_E_UNKNOWN_ENTRYID);  // another store's folder
}

using MapiStoreLayout = StoreFixture;

// Maildir++ directories use dots for nesting. A directory counts as a folder only if it has cur. A
// child whose parent directory is missing is still reachable by the full path.
TEST_F(MapiStoreLayout, RootContainerInboxAndMaildirPlusPlusFolders) {
    std::filesystem::create_directories(m_maildir / ".Work" / "cur");
    std::filesystem::create_directories(m_maildir / ".Work.Projects" / "cur");
    std::filesystem::create_directories(m_maildir / ".Entw&APw-rfe" / "cur");
    std::filesystem::create_directories(m_maildir / ".Orphan.Child" / "cur");  // parent missing
    std::filesystem::create_directories(m_maildir / ".NoCur");                 // not a folder

    std::unique_ptr<Folder> root;
    ASSERT_EQ(m_store->OpenFolder("", 0, root), S_OK);
    std::unique_ptr<Table> table;
    ASSERT_EQ(root->GetHierarchyTable(0, table), S_OK);
    RowSet rows;
    ASSERT_EQ(HrQueryAllRows(*table, {PR_DISPLAY_NAME, PR_SUBFOLDERS}, 0, rows), S_OK);
    ASSERT_EQ(rows.size(), 1u);
    // The root's hierarchy has one row, the top of the store, and every other folder lies beneath
    // it.
    EXPECT_EQ(rows[0][0].asString(), "Top of Information Store");
    EXPECT_TRUE(rows[0][1].asBool());

    EXPECT_FALSE(findPath("Inbox").empty());
    EXPECT_FALSE(findPath("Inbox\\Work\\Projects").empty());
    // The directory name in IMAP's modified UTF-7 form is shown decoded to UTF-8.
    EXPECT_FALSE(findPath("Inbox\\Entw\xC3\xBCrfe").empty());
    EXPECT_FALSE(findPath("Inbox\\Orphan\\Child").empty());
    EXPECT_TRUE(findPath("Inbox\\NoCur").empty());
    EXPECT_TRUE(findPath("Inbox\\Nowhere").empty());
    // findPath skips names at depth 1, so a path that names the top folder is never found.
    EXPECT_TRUE(findPath("Top of Information Store\\Inbox").empty());  // depth 1 is not compared

    auto inbox = openPath("Inbox");
    std::string receive;
    ASSERT_EQ(m_store->GetReceiveFolder("IPM.Note", 0, receive, nullptr), S_OK);
    // The Inbox is the receive folder for IPM.Note and is a generic folder.
    EXPECT_EQ(prop(*inbox, PR_ENTRYID), receive);
    PropValue type;
    ASSERT_EQ(HrGetOneProp(*inbox, PR_FOLDER_TYPE, type), S_OK);
    EXPECT_EQ(type.asLong(), static_cast<int32_t>(FOLDER_GENERIC));
}

// The Work id must survive relogOn, which writes caches back and rebuilds indexes.
TEST_F(MapiStoreLayout, FolderIdentifiersSurviveSessionsAndRenamesByOtherPrograms) {
    std::filesystem::create_directories(m_maildir / ".Work" / "cur");
    const std::string work = findPath("Inbox\\Work");
    ASSERT_FALSE(work.empty());
    relogOn();
    EXPECT_EQ(findPath("Inbox\\Work"), work);

    std::filesystem::rename(m_maildir / ".Work", m_maildir / ".Job");  // another mail client
    std::unique_ptr<Folder> folder;
    ASSERT_EQ(m_store->OpenFolder(work, 0, folder), S_OK);
    // The old id still opens the renamed directory, and its display name follows the new directory
    // name.
    EXPECT_EQ(prop(*folder, PR_DISPLAY_NAME), "Job");

    // A copied directory carries the same id file: the copy gets an id of its own.
    std::filesystem::copy(m_maildir / ".Job", m_maildir / ".Job2", std::filesystem::copy_options::recursive);
    const std::string copy = findPath("Inbox\\Job2");
    EXPECT_NE(copy, work);
    EXPECT_EQ(findPath("Inbox\\Job"), work);

    // Deleted and made again by another program while this store is open: a new folder, even
    // where the file system hands out the same inode numbers again.
    std::filesystem::remove_all(m_maildir / ".Job2");
    std::filesystem::create_directories(m_maildir / ".Job2" / "cur");
    const std::string remade = findPath("Inbox\\Job2");
    EXPECT_FALSE(remade.empty());
    EXPECT_NE(remade, copy);
    EXPECT_EQ(findPath("Inbox\\Job2"), remade);  // and stable from then on
}

TEST_F(MapiStoreLayout, MalformedIdentifiersAreRefused) {
    std::unique_ptr<MapiProp> object;
    ObjectType type;
    // A string that is not an entry id at all is reported as invalid.
    EXPECT_EQ(m_store->OpenEntry("junk", 0, type, object), MAPI_E_INVALID_ENTRYID);
    std::string inbox;
    ASSERT_EQ(m_store->GetReceiveFolder("", 0, inbox, nullptr), S_OK);
    std::string truncated = inbox.substr(0, inbox.size() - 1);
    // Dropping one byte makes the id malformed, which gives MAPI_E_INVALID_ENTRYID.
    EXPECT_EQ(m_store->OpenEntry(truncated, 0, type, object), MAPI_E_INVALID_ENTRYID);
    std::string unknown = inbox;
    unknown.back() = static_cast<char>(unknown.back() ^ 1);
    // Flipping the last bit keeps the id well formed but names no folder, so the result is
    // MAPI_E_NOT_FOUND rather than invalid.
    EXPECT_EQ(m_store->OpenEntry(unknown, 0, type, object), MAPI_E_NOT_FOUND);
    ASSERT_EQ(m_store->OpenEntry(inbox, 0, type, object), S_OK);
    EXPECT_EQ(type, MAPI_FOLDER);
}

}  // namespace
}  // namespace mapi
