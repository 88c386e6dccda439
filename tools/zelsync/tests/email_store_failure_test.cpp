// Whole e-mail sessions in which the PC's Maildir cannot be listed: the session fails with the
// reason in words, the phone loses nothing, and once the store is readable again the next
// session leaves both sides exactly as they were.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>

#include "mailstore/mail/testing/gmime_reader.h"
#include "mailstore/mail/testing/mail_fixture.h"
#include "platform/win/atomic_file.h"
#include "platform/win/testing/fault_file_system.h"
#include "platform/win/testing/scoped_root.h"
#include "tools/phonesim/phone_store.h"
#include "tools/zelsync/email_session.h"

namespace {

namespace fs = std::filesystem;
using phonesim::ItemKind;
using phonesim::PhoneStore;
using phonesim::StoreItem;

// "folder|subject" for every message of one side.
using Snapshot = std::multiset<std::string>;

// A Maildir with messages in the Inbox, in Work and in Work/Deep, and a phone paired with it
// (phone Inbox = PC Inbox).
class Sides {
public:
    Sides() : m_maildir(m_root.path() / "Maildir"), m_phoneDir(m_root.path() / "phone") {
        for (const char* dir : {"", ".Work", ".Work.Deep"}) {
            for (const char* sub : {"cur", "new", "tmp"})
                fs::create_directories(folder(dir) / sub);
        }
        int n = 0;
        for (const auto& [dir, count] : {std::pair<std::string, int>{"", 2}, {".Work", 3}, {".Work.Deep", 2}}) {
            for (int i = 0; i < count; ++i, ++n) {
                std::ofstream(folder(dir) / "cur" / ("17000000" + std::to_string(10 + n) + ".M1P1.pc:2,S"),
                              std::ios::binary)
                    << mailtest::PlainMessage("message " + std::to_string(n));
            }
        }
        std::unique_ptr<PhoneStore> store;
        EXPECT_TRUE(PhoneStore::Open(m_phoneDir, &store).ok());
        EXPECT_TRUE(store->EnsureFolderPath("Inbox", nullptr).ok());
    }

    fs::path folder(const std::string& dir) const { return dir.empty() ? m_maildir : m_maildir / dir; }

    zelsync::EmailSessionReport run(platform::FileSystem* files = nullptr) const {
        zelsync::EmailSessionOptions options;
        options.phoneDir = m_phoneDir;
        options.maildir = m_maildir;
        options.pairings = {{"Inbox", "Inbox"}};
        options.fileSystem = files;
        return zelsync::RunEmailSession(options);
    }

    const fs::path& maildir() const { return m_maildir; }

    // The change-log and state files of the pairing (found in the data directory).
    fs::path sessionFile(const std::string& extension) const {
        for (const auto& entry : fs::recursive_directory_iterator(m_root.path())) {
            const std::string name = entry.path().filename().string();
            if (name.find("_ds12chlog_") != std::string::npos && entry.path().extension() == extension)
                return entry.path();
        }
        return {};
    }

    void addOnBothSides(const std::string& tag) {
        std::ofstream(m_maildir / "cur" / ("1800000000." + tag + ".pc:2,S"), std::ios::binary)
            << mailtest::PlainMessage("new on the PC " + tag);
        std::unique_ptr<PhoneStore> store;
        ASSERT_TRUE(PhoneStore::Open(m_phoneDir, &store).ok());
        ASSERT_TRUE(
            store->AddMessage(store->FindFolder("Inbox")->luid, mailtest::PlainMessage("new on the phone " + tag), {},
                              nullptr)
                .ok());
    }

    Snapshot phone() const {
        Snapshot out;
        std::unique_ptr<PhoneStore> store;
        EXPECT_TRUE(PhoneStore::Open(m_phoneDir, &store).ok());
        for (const StoreItem& item : store->Items()) {
            if (item.kind != ItemKind::kMessage)
                continue;
            std::string mime;
            EXPECT_TRUE(store->ReadMessage(item.luid, &mime).ok());
            out.insert(item.path.substr(0, item.path.rfind('/')) + "|" + mailtest::ReadWithGMime(mime).subject);
        }
        return out;
    }

    Snapshot pc() const {
        Snapshot out;
        for (const auto& dir : fs::directory_iterator(m_maildir)) {
            const std::string name = dir.path().filename().string();
            if (name != "cur" && !(name.size() > 1 && name[0] == '.' && fs::is_directory(dir.path() / "cur")))
                continue;
            const fs::path base = name == "cur" ? m_maildir : dir.path();
            for (const char* sub : {"cur", "new"}) {
                for (const auto& file : fs::directory_iterator(base / sub)) {
                    std::ifstream in(file.path(), std::ios::binary);
                    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
                    out.insert((name == "cur" ? std::string() : name) + "|" + mailtest::ReadWithGMime(text).subject);
                }
            }
        }
        return out;
    }

private:
    platform::testing::ScopedZelRoot m_root;
    fs::path m_maildir;
    fs::path m_phoneDir;
};

// cur/ of a folder replaced by a file, as a broken disk or another program can leave it.
TEST(EmailStoreFailure, AFolderThatCannotBeListedFailsTheSessionAndDeletesNothing) {
    struct Case {
        const char* name;
        const char* dir;  // whose cur/ breaks
    };
    for (const Case c : {Case{"a folder", ".Work"}, Case{"a subfolder", ".Work.Deep"}, Case{"the paired folder", ""}}) {
        SCOPED_TRACE(c.name);
        Sides sides;
        const zelsync::EmailSessionReport first = sides.run();
        ASSERT_EQ(first.syncResult, 1) << first.phone.error;
        const Snapshot phoneBefore = sides.phone();
        const Snapshot pcBefore = sides.pc();
        ASSERT_EQ(phoneBefore.size(), 7u);

        const fs::path cur = sides.folder(c.dir) / "cur";
        fs::rename(cur, sides.folder(c.dir) / "cur.kept");
        std::ofstream(cur) << "not a folder";
        const zelsync::EmailSessionReport broken = sides.run();
        EXPECT_EQ(broken.syncResult, 0);
        // Refused before the session starts, or ended by the PC's store: either way with the
        // reason, and nothing reached the phone.
        const std::string why = !broken.error.empty()      ? broken.error
                                : broken.pairings.empty() ? std::string()
                                                          : broken.pairings[0].storeError;
        EXPECT_NE(why.find(sides.folder(c.dir).string()), std::string::npos) << why;
        EXPECT_NE(why.find("cur"), std::string::npos) << why;
        for (const phonesim::DatastoreResult& ds : broken.phone.datastores)
            EXPECT_EQ(ds.fromPc.total(), 0);
        EXPECT_EQ(sides.phone(), phoneBefore);

        fs::remove(cur);
        fs::rename(sides.folder(c.dir) / "cur.kept", cur);
        const zelsync::EmailSessionReport mended = sides.run();
        ASSERT_EQ(mended.syncResult, 1) << mended.phone.error;
        EXPECT_TRUE(mended.pairings[0].storeError.empty()) << mended.pairings[0].storeError;
        EXPECT_EQ(sides.phone(), phoneBefore);
        EXPECT_EQ(sides.pc(), pcBefore);
    }
}

// The whole store unreadable during the session (its folder list fails: a disk going bad).
TEST(EmailStoreFailure, AStoreThatCannotBeListedFailsTheSessionAndDeletesNothing) {
    Sides sides;
    ASSERT_EQ(sides.run().syncResult, 1);
    const Snapshot phoneBefore = sides.phone();
    const Snapshot pcBefore = sides.pc();

    platform::testing::FaultFileSystem files;
    files.addFault(platform::testing::FaultRule::Fail(platform::testing::FsCall::kListFolder, EIO,
                                                      sides.maildir().string(), 0));
    const zelsync::EmailSessionReport broken = sides.run(&files);
    EXPECT_EQ(broken.syncResult, 0);
    ASSERT_EQ(broken.pairings.size(), 1u);
    EXPECT_NE(broken.pairings[0].storeError.find(sides.maildir().string()), std::string::npos)
        << broken.pairings[0].storeError;
    EXPECT_EQ(sides.phone(), phoneBefore);

    const zelsync::EmailSessionReport mended = sides.run();
    ASSERT_EQ(mended.syncResult, 1) << mended.phone.error;
    EXPECT_EQ(sides.phone(), phoneBefore);
    EXPECT_EQ(sides.pc(), pcBefore);
}

// A state or change-log file damaged between sessions: the next session goes slow, keeps the
// damaged file aside, and each side ends with every message exactly once.
TEST(EmailStoreFailure, ADamagedStateOrChangeLogMakesTheNextSessionSlowAndLosesNothing) {
    struct Case {
        const char* name;
        const char* file;  // ".clg" or ".state"
        bool remove;       // removed instead of cut short
    };
    for (const Case c : {Case{"a change log cut short", ".clg", false}, Case{"a state file cut short", ".state", false},
                         Case{"a change log without its state file", ".state", true}}) {
        SCOPED_TRACE(c.name);
        Sides sides;
        ASSERT_EQ(sides.run().syncResult, 1);
        Snapshot phoneExpected = sides.phone();
        Snapshot pcExpected = sides.pc();

        const fs::path file = sides.sessionFile(c.file);
        ASSERT_FALSE(file.empty());
        std::string bytes;
        ASSERT_TRUE(platform::ReadWholeFile(file, bytes).ok());
        if (c.remove) {
            fs::remove(file);
        } else {
            ASSERT_TRUE(platform::WriteFileAtomically(file, bytes.substr(0, bytes.size() - 7)).ok());
        }
        sides.addOnBothSides("d");
        for (const char* subject : {"new on the PC d", "new on the phone d"}) {
            phoneExpected.insert(std::string("Inbox|") + subject);
            pcExpected.insert(std::string("|") + subject);
        }

        const zelsync::EmailSessionReport slow = sides.run();
        ASSERT_EQ(slow.syncResult, 1) << slow.phone.error;
        EXPECT_EQ(slow.pairings[0].alert, 201);
        EXPECT_EQ(sides.phone(), phoneExpected);
        EXPECT_EQ(sides.pc(), pcExpected);
        if (!c.remove) {
            std::string kept;
            ASSERT_TRUE(platform::ReadWholeFile(file.string() + ".damaged", kept).ok());
            EXPECT_EQ(kept, bytes.substr(0, bytes.size() - 7));
        }

        const zelsync::EmailSessionReport quiet = sides.run();
        ASSERT_EQ(quiet.syncResult, 1) << quiet.phone.error;
        EXPECT_EQ(quiet.pairings[0].alert, 200);
        EXPECT_EQ(quiet.pairings[0].toPhone.done.total() + quiet.pairings[0].toPc.done.total(), 0);
    }
}

// An empty Maildir where the real one was (a disk not mounted, a store moved away): the
// session is not a comparison with the old state, so the phone loses nothing; with the real
// store back, each side again holds every message once.
TEST(EmailStoreFailure, AnEmptyStoreInPlaceOfTheMaildirDeletesNothingOnThePhone) {
    Sides sides;
    ASSERT_EQ(sides.run().syncResult, 1);
    const Snapshot phoneBefore = sides.phone();
    const Snapshot pcBefore = sides.pc();

    const fs::path away = sides.maildir().string() + ".away";
    fs::rename(sides.maildir(), away);
    for (const char* sub : {"cur", "new", "tmp"})
        fs::create_directories(sides.maildir() / sub);
    const zelsync::EmailSessionReport empty = sides.run();
    ASSERT_EQ(empty.syncResult, 1) << empty.phone.error;
    EXPECT_EQ(empty.pairings[0].alert, 201);
    for (const phonesim::DatastoreResult& ds : empty.phone.datastores)
        EXPECT_EQ(ds.fromPc.deleted, 0);
    EXPECT_EQ(sides.phone(), phoneBefore);

    fs::remove_all(sides.maildir());
    fs::rename(away, sides.maildir());
    const zelsync::EmailSessionReport back = sides.run();
    ASSERT_EQ(back.syncResult, 1) << back.phone.error;
    EXPECT_EQ(sides.phone(), phoneBefore);
    EXPECT_EQ(sides.pc(), pcBefore);
}

}  // namespace
