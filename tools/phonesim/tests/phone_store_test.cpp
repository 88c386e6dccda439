// The phone's store on disk: listing a fixture with nested folders and non-ASCII texts, the
// folder description, LUIDs across reopening, change detection (also of hand edits), names
// from outside, and writes and folder operations that fail half-way.
#include "tools/phonesim/phone_store.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "mailstore/folders/email_folder_parse.h"
#include "platform/win/atomic_file.h"
#include "platform/win/testing/fault_file_system.h"
#include "platform/win/testing/scoped_root.h"
#include "tools/phonesim/message_subject.h"

namespace {

namespace fs = std::filesystem;
using phonesim::ChangeType;
using phonesim::ItemKind;
using phonesim::PhoneStore;
using phonesim::StoreChange;

// Each test gets a directory with a random name below root. SetUp does not create it, so tests
// that call open() first rely on Open accepting a directory that does not exist yet.
class PhoneStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::random_device rd;
        dir = root.path() / ("store-" + std::to_string(rd()));
    }

    // Uses EXPECT rather than ASSERT because gtest's ASSERT macros only work in functions
    // returning void. After a failed Open, the caller gets whatever pointer Open left behind.
    std::unique_ptr<PhoneStore> open() {
        std::unique_ptr<PhoneStore> store;
        platform::Status s = PhoneStore::Open(dir, &store);
        EXPECT_TRUE(s.ok()) << s.reason();
        return store;
    }

    // PHONESIM_TEST_DATA must expand to a string literal so it joins with "/nested_store". The
    // recursive copy creates dir itself, which works because SetUp left dir absent.
    void copyFixture() { fs::copy(PHONESIM_TEST_DATA "/nested_store", dir, fs::copy_options::recursive); }

    // Renders each change as "type:name" followed by a space, so every expected string ends in a
    // space. The name is the item's current path if the store still finds the LUID, else the
    // caller's entry in names, else the bare LUID. For example, a deleted folder with LUID work
    // and names {work, "Inbox/Work"} gives "delete:Inbox/Work ".
    static std::string changeList(const std::vector<StoreChange>& changes, const PhoneStore& store,
                                  const std::map<std::string, std::string>& names = {}) {
        std::string out;
        for (const StoreChange& c : changes) {
            // Any type that is not add, replace or delete prints as "move".
            const char* type = c.type == ChangeType::kAdd       ? "add"
                               : c.type == ChangeType::kReplace ? "replace"
                               : c.type == ChangeType::kDelete  ? "delete"
                                                                : "move";
            // Deleted items are no longer found, which is why a fallback to names or the LUID is
            // needed.
            const phonesim::StoreItem* item = store.Find(c.luid);
            auto named = names.find(c.luid);
            out += std::string(type) + ":" +
                   (item != nullptr        ? item->path
                    : named != names.end() ? named->second
                                           : c.luid) +
                   " ";
        }
        return out;
    }

    platform::testing::ScopedZelRoot root;
    fs::path dir;
};

TEST_F(PhoneStoreTest, ListsANestedFixtureWithNonAsciiSubjects) {
    copyFixture();
    auto store = open();
    std::vector<std::string> listed;
    std::map<std::string, std::string> subjects;
    // Items() is compared in the order it yields them. A trailing "/" marks folders so a folder
    // and a message with the same path would still differ.
    for (const phonesim::StoreItem& item : store->Items()) {
        listed.push_back(item.path + (item.kind == ItemKind::kFolder ? "/" : ""));
        if (item.kind == ItemKind::kMessage) {
            std::string mime;
            ASSERT_TRUE(store->ReadMessage(item.luid, &mime).ok());
            // Only messages enter subjects, so its five entries must match the five .eml items in
            // the listing.
            subjects[item.path] = phonesim::MessageSubject(mime);
        }
    }
    // Parents before children, siblings by name; a file that is no message is not listed.
    EXPECT_EQ(listed,
              (std::vector<std::string>{"Inbox/", "Inbox/Work/", "Inbox/Work/Deeper/", "Inbox/Work/Deeper/folded.eml",
                                        "Inbox/Work/report.eml", "Inbox/hello.eml", "Inbox/Über/", "Inbox/Über/raw.eml",
                                        "Sent/", "Sent/plain.eml"}));
    const std::map<std::string, std::string> expected = {
        {"Inbox/hello.eml", "Café au lait"},
        {"Inbox/Work/report.eml", "Grüße aus Köln"},
        {"Inbox/Work/Deeper/folded.eml", "Quarterly résumé and more"},
        {"Inbox/Über/raw.eml", "Привет, мир"},
        {"Sent/plain.eml", "Plain ASCII subject"},
    };
    // The 7 are Inbox/Work, Inbox/Work/Deeper, folded.eml, report.eml, hello.eml, Inbox/Über and
    // raw.eml. That is the ten listed items minus Inbox, Sent and Sent/plain.eml.
    EXPECT_EQ(subjects, expected);
    // The datastore "Inbox" holds everything below it, not Inbox itself.
    EXPECT_EQ(store->DatastoreItems("Inbox").size(), 7u);
}

TEST_F(PhoneStoreTest, FolderDescriptionParsesIntoTheSameTree) {
    copyFixture();
    auto store = open();
    const std::string xml = store->FolderDescription();
    EMailFolderTree* tree = nullptr;
    // EMailFolderParse returns 0 on success and hands the tree to the caller; the XML is printed
    // if parsing fails.
    ASSERT_EQ(EMailFolderParse(xml.data(), xml.size(), &tree), 0) << xml;
    // Takes ownership of the parsed tree so it is freed when the test ends.
    std::unique_ptr<EMailFolderTree> owned(tree);
    EXPECT_TRUE(tree->FindPath("/Inbox", 0x01));
    EXPECT_TRUE(tree->FindPath("/Inbox/Work", 0));
    EXPECT_TRUE(tree->FindPath("/Inbox/Work/Deeper", 0));
    EXPECT_TRUE(tree->FindPath("/Inbox/Über", 0));
    EXPECT_TRUE(tree->FindPath("/Sent", 0x02));
    // Only Inbox and Sent sit at the top, so the root has exactly these two children.
    EXPECT_EQ(tree->m_children.size(), 2u);
}

TEST_F(PhoneStoreTest, LuidsSurviveReopeningAndAreNeverReused) {
    std::string inbox, first, second;
    {
        auto store = open();
        ASSERT_TRUE(store->EnsureFolderPath("Inbox", &inbox).ok());
        ASSERT_TRUE(store->AddMessage(inbox, "Subject: one\r\n\r\n1", {}, &first).ok());
        phonesim::MessageFlags flags;
        flags.read = true;
        flags.received = "20240101T000000Z";
        // These flags mark the message read and carry a received stamp; they are reused for the
        // replace below.
        ASSERT_TRUE(store->AddMessage(inbox, "Subject: two\r\n\r\n2", flags, &second).ok());
        // second is deleted before the store closes, so its LUID counts as used but belongs to no
        // item.
        ASSERT_TRUE(store->Delete(second).ok());
        // A replace takes new flags too, so first ends with read set and the received stamp, as
        // checked after reopening.
        ASSERT_TRUE(store->ReplaceMessage(first, "Subject: one\r\n\r\n1b", flags).ok());
    }
    auto store = open();
    ASSERT_NE(store->Find(first), nullptr);
    // A message's file name comes from its LUID: "Inbox/<luid>.eml".
    EXPECT_EQ(store->Find(first)->path, "Inbox/" + first + ".eml");
    EXPECT_TRUE(store->Find(first)->flags.read);
    EXPECT_EQ(store->Find(first)->flags.received, "20240101T000000Z");
    EXPECT_EQ(store->Find(second), nullptr);
    std::string third;
    ASSERT_TRUE(store->AddMessage(inbox, "Subject: three\r\n\r\n3", {}, &third).ok());
    // LUIDs parse as decimal numbers here. A LUID issued after reopening is larger than the
    // deleted one, so the counter outlived the first store.
    EXPECT_GT(std::stoi(third), std::stoi(second));
}

TEST_F(PhoneStoreTest, ChangesSinceTheLastSessionIncludeHandEdits) {
    auto store = open();
    std::string inbox, work, deep, a, b, c, d;
    // EnsureFolderPath creates missing parents and returns only the deepest LUID; the parents are
    // looked up by path afterwards.
    ASSERT_TRUE(store->EnsureFolderPath("Inbox/Work/Deep", &deep).ok());
    inbox = store->FindFolder("Inbox")->luid;
    work = store->FindFolder("Inbox/Work")->luid;
    ASSERT_TRUE(store->AddMessage(inbox, "Subject: a\r\n\r\na", {}, &a).ok());
    ASSERT_TRUE(store->AddMessage(work, "Subject: b\r\n\r\nb", {}, &b).ok());
    ASSERT_TRUE(store->AddMessage(deep, "Subject: c\r\n\r\nc", {}, &c).ok());
    ASSERT_TRUE(store->AddMessage(inbox, "Subject: d\r\n\r\nd", {}, &d).ok());
    // Before any session everything is new, folders first, parents before children.
    EXPECT_EQ(changeList(store->ChangesSince("Inbox"), *store),
              "add:Inbox/Work add:Inbox/Work/Deep add:Inbox/" + a + ".eml add:Inbox/Work/" + b +
                  ".eml add:Inbox/Work/Deep/" + c + ".eml add:Inbox/" + d + ".eml ");
    // The second argument is an anchor pair whose first element comes back as phoneLast. The empty
    // third list means no change was refused, so every pending change is cleared.
    ASSERT_TRUE(store->CommitSession("Inbox", {"P1", "C1"}, {}).ok());
    EXPECT_EQ(store->ChangesSince("Inbox").size(), 0u);
    EXPECT_EQ(store->Anchors("Inbox").phoneLast, "P1");

    // By hand: one file rewritten, one dropped in, the Work folder deleted with its content.
    std::ofstream(dir / "Inbox" / (a + ".eml")) << "Subject: a\r\n\r\nedited by hand";
    std::ofstream(dir / "Inbox/dropped.eml") << "Subject: dropped\r\n\r\nx";
    // Removing Work also removes Deep, b and c, yet only "delete:Inbox/Work" is expected. Items
    // below a deleted folder are not reported one by one.
    fs::remove_all(dir / "Inbox/Work");
    // A second store on the same directory picks up the hand edits from disk. The names map
    // supplies Work's path because the deleted folder can no longer be found.
    auto reopened = open();
    EXPECT_EQ(changeList(reopened->ChangesSince("Inbox"), *reopened, {{work, "Inbox/Work"}}),
              "add:Inbox/dropped.eml replace:Inbox/" + a + ".eml delete:Inbox/Work ");

    // A change the PC refused stays a change after the commit.
    ASSERT_TRUE(reopened->CommitSession("Inbox", {"P2", "C2"}, {a}).ok());
    // Only a is listed in the refused set, so its replace survives the commit while the add and
    // the delete are cleared.
    EXPECT_EQ(changeList(reopened->ChangesSince("Inbox"), *reopened), "replace:Inbox/" + a + ".eml ");
}

TEST_F(PhoneStoreTest, ARescanTakesKindsFromTheDiskAndSkipsLinks) {
    auto store = open();
    std::string inbox, kept, replaced;
    ASSERT_TRUE(store->EnsureFolderPath("Inbox", &inbox).ok());
    ASSERT_TRUE(store->AddMessage(inbox, "Subject: kept\r\n\r\nk", {}, &kept).ok());
    ASSERT_TRUE(store->AddMessage(inbox, "Subject: replaced\r\n\r\nr", {}, &replaced).ok());
    ASSERT_TRUE(store->CommitSession("Inbox", {"P1", "C1"}, {}).ok());
    // The store is closed before the disk is changed behind its back.
    store.reset();

    // By hand: a message's file becomes a folder of the same name, and links to a message
    // and to a folder appear (never items).
    const std::string name = replaced + ".eml";
    fs::remove(dir / "Inbox" / name);
    // Same name as before, but now a directory instead of a message file.
    fs::create_directory(dir / "Inbox" / name);
    // One link points to a message file, the other to Inbox itself, its own parent. Neither may
    // become an item.
    fs::create_symlink(dir / "Inbox" / (kept + ".eml"), dir / "Inbox" / "link.eml");
    fs::create_directory_symlink(dir / "Inbox", dir / "Inbox" / "Loop");
    auto reopened = open();
    // A kind change is not treated as an edit: the old message LUID is gone and the folder gets a
    // fresh LUID.
    EXPECT_EQ(reopened->Find(replaced), nullptr);
    const phonesim::StoreItem* folder = reopened->FindFolder("Inbox/" + name);
    ASSERT_NE(folder, nullptr);
    EXPECT_NE(folder->luid, replaced);
    EXPECT_EQ(reopened->FindFolder("Inbox/Loop"), nullptr);
    // Both changes carry the same path, so the deleted message is given a distinct name through
    // the names map.
    EXPECT_EQ(changeList(reopened->ChangesSince("Inbox"), *reopened, {{replaced, "Inbox/" + name + " (message)"}}),
              "add:Inbox/" + name + " delete:Inbox/" + name + " (message) ");
    EXPECT_EQ(reopened->DatastoreItems("Inbox").size(), 2u);  // the kept message and the new folder
}

TEST_F(PhoneStoreTest, AHandEditDuringASessionIsOfferedInTheNextOne) {
    auto store = open();
    std::string inbox, a, b;
    ASSERT_TRUE(store->EnsureFolderPath("Inbox", &inbox).ok());
    ASSERT_TRUE(store->AddMessage(inbox, "Subject: a\r\n\r\na", {}, &a).ok());
    ASSERT_TRUE(store->CommitSession("Inbox", {"P1", "C1"}, {}).ok());

    // The session offers nothing; a file is edited by hand before it ends.
    EXPECT_TRUE(store->ChangesSince("Inbox").empty());
    // This edit lands after the session's changes were read but before its commit. The commit must
    // not swallow it, so it is offered next time.
    std::ofstream(dir / "Inbox" / (a + ".eml")) << "Subject: a\r\n\r\nedited while the session ran";
    ASSERT_TRUE(store->CommitSession("Inbox", {"P2", "C2"}, {}).ok());
    EXPECT_EQ(changeList(store->ChangesSince("Inbox"), *store), "replace:Inbox/" + a + ".eml ");

    // A change made through the store during the session is in its snapshot.
    EXPECT_EQ(store->ChangesSince("Inbox").size(), 1u);
    // Unlike the hand edit, b's add counts as seen by the P3 commit, even though ChangesSince was
    // last called before b existed.
    ASSERT_TRUE(store->AddMessage(inbox, "Subject: b\r\n\r\nb", {}, &b).ok());
    ASSERT_TRUE(store->CommitSession("Inbox", {"P3", "C3"}, {}).ok());
    EXPECT_TRUE(store->ChangesSince("Inbox").empty());
}

TEST_F(PhoneStoreTest, NamesFromOutsideStayInsideTheStore) {
    struct Case {
        std::string name;
        bool valid;
    };
    // The length limit sits between 200 and 201 bytes of 'x'. Bytes that cannot form valid UTF-8
    // are refused, while a four-byte character is accepted.
    const std::vector<Case> cases = {
        {"Inbox", true},
        {"Über", true},
        {"a b", true},
        {"", false},
        {".", false},
        {"..", false},
        {"../x", false},
        {"a/b", false},
        {"a\\b", false},
        {".phonesim", false},
        {"tab\tname", false},
        {std::string(200, 'x'), true},
        {std::string(201, 'x'), false},
        {"bad\xff", false},
        {"\xC0\xAE\xC0\xAE", false},  // ".." in overlong form
        {"a\xC0\xAF"
         "b",
         false},                           // "/" in overlong form
        {"\xE0\x80\xAF", false},           // "/" in three bytes
        {"\xED\xA0\x80", false},           // a surrogate
        {"\xF4\x90\x80\x80", false},       // past U+10FFFF
        {"\xF0\x9F\x93\x81 Trips", true},  // a character beyond the BMP is fine
    };
    for (const Case& c : cases) {
        // The name is printed so a failing case can be identified.
        EXPECT_EQ(PhoneStore::IsValidFolderName(c.name), c.valid) << "'" << c.name << "'";
    }
    // A path is made of valid names joined by single slashes. A leading slash, an empty part or a
    // ".." part is refused.
    EXPECT_TRUE(PhoneStore::IsValidFolderPath("Inbox/Work"));
    EXPECT_FALSE(PhoneStore::IsValidFolderPath("Inbox/../.."));
    EXPECT_FALSE(PhoneStore::IsValidFolderPath("/Inbox"));
    EXPECT_FALSE(PhoneStore::IsValidFolderPath("Inbox//Work"));

    auto store = open();
    std::string inbox, work, luid;
    ASSERT_TRUE(store->EnsureFolderPath("Inbox/Work", &work).ok());
    inbox = store->FindFolder("Inbox")->luid;
    EXPECT_FALSE(store->AddFolder(inbox, "..", &luid).ok());
    EXPECT_FALSE(store->RenameFolder(work, "../../escaped").ok());
    EXPECT_FALSE(store->AddFolder(inbox, "Work", &luid).ok()) << "exists already";
    EXPECT_FALSE(store->Move(inbox, work).ok()) << "a folder cannot move below itself";
    EXPECT_FALSE(store->AddMessage("", "x", {}, &luid).ok()) << "messages live in folders";
    // Had the rename gone through, dir/Inbox/../../escaped would resolve to
    // dir.parent_path()/escaped, which is what this checks.
    EXPECT_FALSE(fs::exists(dir.parent_path() / "escaped"));
}

TEST_F(PhoneStoreTest, AFailedWriteLeavesTheStoreAsItWas) {
    auto store = open();
    std::string inbox, luid;
    ASSERT_TRUE(store->EnsureFolderPath("Inbox", &inbox).ok());
    ASSERT_TRUE(store->AddMessage(inbox, "Subject: kept\r\n\r\nold", {}, &luid).ok());
    // Closed so the store can be reopened through the fault file system.
    store.reset();
    platform::testing::FaultFileSystem faults;
    ASSERT_TRUE(PhoneStore::Open(dir, &store, faults).ok());
    // From here every rename fails with ENOSPC. Both writes below fail under this rule alone, so
    // each of them goes through a rename.
    faults.addFault(platform::testing::FaultRule::Fail(platform::testing::FsCall::kRename, ENOSPC, {}, 0));
    std::string other;
    EXPECT_FALSE(store->AddMessage(inbox, "Subject: lost\r\n\r\nnew", {}, &other).ok());
    EXPECT_FALSE(store->ReplaceMessage(luid, "Subject: kept\r\n\r\nnew", {}).ok());
    store.reset();
    // A plain open must find only the one old message with its old text: no new message and no
    // replaced text.
    auto reopened = open();
    ASSERT_EQ(reopened->DatastoreItems("Inbox").size(), 1u);
    std::string text;
    ASSERT_TRUE(reopened->ReadMessage(luid, &text).ok());
    EXPECT_EQ(text, "Subject: kept\r\n\r\nold");
}

// Folder operations reach the disk through the store's file system: one that fails there
// returns the failure and leaves the store as it was, in memory and on disk, messages and all.
TEST_F(PhoneStoreTest, AFolderOperationThatFailsOnDiskLeavesTheStoreAsItWas) {
    using platform::testing::FaultRule;
    using platform::testing::FsCall;
    // LUIDs from the setup, shared by every case's lambda.
    struct Ids {
        std::string inbox, work, sent, atWork, inInbox;
    };
    struct Case {
        const char* name;
        FaultRule fault;
        std::function<platform::Status(PhoneStore&, const Ids&)> run;
    };
    // Each case fails one kind of file-system call on paths matching a fragment ("Inbox/Work",
    // ".eml", ...) with its own errno, which the returned status must carry.
    const std::vector<Case> cases = {
        {"add a folder", FaultRule::Fail(FsCall::kMakeFolder, ENOSPC, "Inbox/New"),
         [](PhoneStore& s, const Ids& ids) {
             std::string luid;
             return s.AddFolder(ids.inbox, "New", &luid);
         }},
        {"rename a folder", FaultRule::Fail(FsCall::kRename, EACCES, "Inbox/Work"),
         [](PhoneStore& s, const Ids& ids) { return s.RenameFolder(ids.work, "Office"); }},
        {"move a folder", FaultRule::Fail(FsCall::kRename, EXDEV, "Inbox/Work"),
         [](PhoneStore& s, const Ids& ids) { return s.Move(ids.work, ids.sent); }},
        {"move a message", FaultRule::Fail(FsCall::kRename, EIO, ".eml"),
         [](PhoneStore& s, const Ids& ids) { return s.Move(ids.atWork, ids.sent); }},
        {"delete a message", FaultRule::Fail(FsCall::kRemove, EACCES, ".eml"),
         [](PhoneStore& s, const Ids& ids) { return s.Delete(ids.inInbox); }},
        {"delete an empty folder", FaultRule::Fail(FsCall::kRemoveFolder, EBUSY, "Sent"),
         [](PhoneStore& s, const Ids& ids) { return s.Delete(ids.sent); }},
    };
    // Every item with its path, and every message with its text.
    auto listing = [](const PhoneStore& s) {
        // Lists every item with its LUID and path, adding the text of each message with non-empty
        // text in brackets.
        std::string out;
        for (const phonesim::StoreItem& item : s.Items()) {
            std::string text;
            if (item.kind == ItemKind::kMessage) {
                EXPECT_TRUE(s.ReadMessage(item.luid, &text).ok()) << item.path;
            }
            out += item.luid + "=" + item.path + (text.empty() ? "" : "[" + text + "]") + " ";
        }
        return out;
    };
    // dir is reassigned for each case, so each case gets a fresh subdirectory of the original and
    // leftovers never reach the next case.
    const fs::path base = dir;
    for (size_t n = 0; n < cases.size(); ++n) {
        const Case& c = cases[n];
        SCOPED_TRACE(c.name);
        dir = base / std::to_string(n);
        Ids ids;
        {
            // Setup runs through the default file system and this store closes at the block's end,
            // before the faulty one opens.
            auto store = open();
            ASSERT_TRUE(store->EnsureFolderPath("Inbox/Work", &ids.work).ok());
            ASSERT_TRUE(store->EnsureFolderPath("Sent", &ids.sent).ok());
            ids.inbox = store->FindFolder("Inbox")->luid;
            ASSERT_TRUE(store->AddMessage(ids.work, "Subject: w\r\n\r\nat work", {}, &ids.atWork).ok());
            ASSERT_TRUE(store->AddMessage(ids.inbox, "Subject: i\r\n\r\nin the inbox", {}, &ids.inInbox).ok());
        }
        platform::testing::FaultFileSystem faults;
        std::unique_ptr<PhoneStore> store;
        ASSERT_TRUE(PhoneStore::Open(dir, &store, faults).ok());
        // Taken before the fault is armed, as the reference for memory, disk and a reopened store.
        const std::string before = listing(*store);
        faults.addFault(c.fault);
        const platform::Status failed = c.run(*store, ids);
        EXPECT_FALSE(failed.ok());
        EXPECT_EQ(failed.sysError(), c.fault.sysError) << failed.reason();
        EXPECT_EQ(listing(*store), before) << "in memory";
        // Faults are cleared first so the rescan reads the real disk state.
        faults.clearFaults();
        ASSERT_TRUE(store->Rescan().ok());
        EXPECT_EQ(listing(*store), before) << "on disk";
        store.reset();

        auto reopened = open();
        EXPECT_EQ(listing(*reopened), before);
        // Once the disk allows it, the same operation with the same LUIDs succeeds, so the earlier
        // failure came only from the fault.
        EXPECT_TRUE(c.run(*reopened, ids).ok()) << "done once the disk lets it";
    }
}

// A batch's messages wait, readable through the store, until EndBatch puts them in place all
// at once; a store let go inside a batch stored none of them.
TEST_F(PhoneStoreTest, ABatchStoresItsMessagesAtItsEndOrNotAtAll) {
    auto store = open();
    std::string inbox, kept, dropped;
    ASSERT_TRUE(store->EnsureFolderPath("Inbox", &inbox).ok());
    store->BeginBatch();
    ASSERT_TRUE(store->AddMessage(inbox, "Subject: one\r\n\r\nfirst", {}, &kept).ok());
    ASSERT_TRUE(store->ReplaceMessage(kept, "Subject: one\r\n\r\nsecond", {}).ok());
    // During a batch the message file is not yet at its place in Inbox, yet the store already
    // reads back the latest replaced text.
    EXPECT_FALSE(fs::exists(dir / "Inbox" / (kept + ".eml"))) << "not in place before the batch ends";
    std::string text;
    ASSERT_TRUE(store->ReadMessage(kept, &text).ok());
    EXPECT_EQ(text, "Subject: one\r\n\r\nsecond");
    ASSERT_TRUE(store->EndBatch().ok());
    EXPECT_TRUE(fs::exists(dir / "Inbox" / (kept + ".eml")));

    store->BeginBatch();
    ASSERT_TRUE(store->AddMessage(inbox, "Subject: two\r\n\r\nnever told", {}, &dropped).ok());
    store.reset();  // as a crash before the batch's end
    auto reopened = open();
    // The discarded batch's LUID is unknown after reopening and only the first batch's message
    // remains.
    EXPECT_EQ(reopened->Find(dropped), nullptr);
    EXPECT_EQ(reopened->DatastoreItems("Inbox").size(), 1u);
    ASSERT_TRUE(reopened->ReadMessage(kept, &text).ok());
    EXPECT_EQ(text, "Subject: one\r\n\r\nsecond");
    // No leftover files are found in .phonesim/tmp after the reopen.
    EXPECT_TRUE(fs::is_empty(dir / ".phonesim" / "tmp"));
}

// The batch's end flushes before it renames: after a power loss right after EndBatch every
// message is whole; a flush that fails leaves none of the batch's new messages.
TEST_F(PhoneStoreTest, ABatchIsFlushedBeforeItCountsAsStored) {
    {
        auto store = open();
        // The LUID out-pointer may be null when the caller does not need it.
        ASSERT_TRUE(store->EnsureFolderPath("Inbox", nullptr).ok());
    }
    platform::testing::FaultFileSystem faults;
    std::unique_ptr<PhoneStore> store;
    ASSERT_TRUE(PhoneStore::Open(dir, &store, faults).ok());
    const std::string inbox = store->FindFolder("Inbox")->luid;
    std::string a, b;
    store->BeginBatch();
    ASSERT_TRUE(store->AddMessage(inbox, "Subject: a\r\n\r\nA", {}, &a).ok());
    ASSERT_TRUE(store->AddMessage(inbox, "Subject: b\r\n\r\nB", {}, &b).ok());
    ASSERT_TRUE(store->EndBatch().ok());
    // Drops every write not yet synced, like a power loss. Both messages still read back whole
    // afterwards, so EndBatch synced them.
    faults.loseUnsynced();
    store.reset();
    std::unique_ptr<PhoneStore> again;
    // Reopened through the same faults, so the store sees the state left after the loss.
    ASSERT_TRUE(PhoneStore::Open(dir, &again, faults).ok());
    std::string text;
    ASSERT_TRUE(again->ReadMessage(a, &text).ok());
    EXPECT_EQ(text, "Subject: a\r\n\r\nA");
    ASSERT_TRUE(again->ReadMessage(b, &text).ok());
    EXPECT_EQ(text, "Subject: b\r\n\r\nB");

    // Syncs of paths under .phonesim/tmp now fail with EIO, so the next EndBatch cannot flush.
    faults.addFault(platform::testing::FaultRule::Fail(platform::testing::FsCall::kSync, EIO, ".phonesim/tmp"));
    std::string c;
    again->BeginBatch();
    ASSERT_TRUE(again->AddMessage(inbox, "Subject: c\r\n\r\nC", {}, &c).ok());
    EXPECT_FALSE(again->EndBatch().ok());
    // The failed EndBatch leaves c unknown, keeps the two earlier messages and leaves no staged
    // file behind.
    EXPECT_EQ(again->Find(c), nullptr);
    EXPECT_EQ(again->DatastoreItems("Inbox").size(), 2u);
    EXPECT_TRUE(fs::is_empty(dir / ".phonesim" / "tmp"));
}

// Changes go to small journal records over the index; reopening replays them in order, and
// once they outweigh the index it is written whole and the records go.
TEST_F(PhoneStoreTest, JournalRecordsReplayToTheSameStoreAndFoldIntoTheIndex) {
    auto store = open();
    std::string inbox, work, first;
    ASSERT_TRUE(store->EnsureFolderPath("Inbox/Work", &work).ok());
    inbox = store->FindFolder("Inbox")->luid;
    phonesim::MessageFlags flags;
    flags.read = true;
    flags.received = "20261214T090000Z";
    ASSERT_TRUE(store->AddMessage(inbox, "Subject: 1\r\n\r\nx", flags, &first).ok());
    // Sets the anchors to p1 so the changes below are the pending ones.
    ASSERT_TRUE(store->CommitSession("Inbox", {"p1", "c1"}, {}).ok());
    std::vector<std::string> luids;
    for (int n = 0; n < 6; ++n) {
        std::string luid;
        // Even n go to Inbox (luids 0, 2, 4) and odd n to Work (1, 3, 5). luids[0] is then
        // deleted, luids[2] moved from Inbox to Work, and Work renamed to Done.
        ASSERT_TRUE(store->AddMessage(n % 2 ? work : inbox, "Subject: m\r\n\r\n" + std::to_string(n), {}, &luid).ok());
        luids.push_back(luid);
    }
    ASSERT_TRUE(store->Delete(luids[0]).ok());
    ASSERT_TRUE(store->Move(luids[2], work).ok());
    ASSERT_TRUE(store->RenameFolder(work, "Done").ok());
    ASSERT_TRUE(store->ReplaceMessage(first, "Subject: 1\r\n\r\ny", {}).ok());
    auto listing = [](const PhoneStore& s) {
        std::string out;
        for (const phonesim::StoreItem& item : s.Items())
            out += item.luid + "=" + item.path + (item.flags.read ? "+r" : "") + item.flags.received + " ";
        return out;
    };
    // Reference listing including flags, so replay must also restore read and received.
    const std::string before = listing(*store);
    const auto changes = changeList(store->ChangesSince("Inbox"), *store);
    bool journaled = false;
    for (const auto& entry : fs::directory_iterator(dir / ".phonesim"))
        journaled = journaled || entry.path().filename().string().rfind("journal-", 0) == 0;
    EXPECT_TRUE(journaled) << "single changes go to journal records";
    store.reset();

    auto reopened = open();
    // Replaying the records must give the same items, the same pending changes and the same
    // anchors.
    EXPECT_EQ(listing(*reopened), before);
    EXPECT_EQ(changeList(reopened->ChangesSince("Inbox"), *reopened), changes);
    EXPECT_EQ(reopened->Anchors("Inbox").phoneLast, "p1");
    std::string luid;
    ASSERT_TRUE(reopened->AddMessage(inbox, "Subject: new\r\n\r\n", {}, &luid).ok());
    EXPECT_EQ(std::count(luids.begin(), luids.end(), luid), 0) << "LUIDs are never reused";

    // Enough small changes outweigh the index: it is rewritten and the records removed.
    for (int n = 0; n < 40; ++n)
        ASSERT_TRUE(reopened->ReplaceMessage(luid, "Subject: new\r\n\r\n" + std::to_string(n), {}).ok());
    size_t records = 0;
    for (const auto& entry : fs::directory_iterator(dir / ".phonesim"))
        records += entry.path().filename().string().rfind("journal-", 0) == 0 ? 1 : 0;
    // Forty replaces with fewer than forty records left means the records were folded into the
    // index at least once.
    EXPECT_LT(records, 40u);
    const std::string last = listing(*reopened);
    reopened.reset();
    // After the fold, a fresh open still yields the same listing.
    EXPECT_EQ(listing(*open()), last);
}

TEST_F(PhoneStoreTest, ADamagedIndexIsAnErrorNotAnEmptyStore) {
    fs::create_directories(dir / ".phonesim");
    // An index file with foreign content must make Open fail and leave the out-pointer null, not
    // yield an empty store.
    std::ofstream(dir / ".phonesim/index") << "something else\n";
    std::unique_ptr<PhoneStore> store;
    EXPECT_FALSE(PhoneStore::Open(dir, &store).ok());
    EXPECT_EQ(store, nullptr);
}

}  // namespace
