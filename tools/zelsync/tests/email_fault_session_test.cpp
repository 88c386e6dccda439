// The fault-injecting file system driven through a whole e-mail session: every call the PC
// makes to its files (the Maildir, the state and change-log files) fails in turn, or the PC
// stops there as if killed, or loses there what no flush covered as in a power cut. Each time
// the session fails or goes on; the messages both sides held are still there; and after the
// next sessions each side holds every message exactly once: the session's own additions, and
// at most a deletion undone by the slow sync a failure falls back to.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "mailstore/mail/testing/gmime_reader.h"
#include "mailstore/mail/testing/mail_fixture.h"
#include "platform/win/testing/fault_file_system.h"
#include "platform/win/testing/scoped_root.h"
#include "tools/phonesim/phone_store.h"
#include "tools/zelsync/email_session.h"

namespace {

namespace fs = std::filesystem;
using phonesim::ItemKind;
using phonesim::PhoneStore;
using phonesim::StoreItem;
using platform::testing::FaultFileSystem;
using platform::testing::FaultRule;
using platform::testing::FsCall;
using platform::testing::FsCallRecord;

// "folder|subject" for every message of one side.
using Snapshot = std::multiset<std::string>;

enum class Fault { kFail, kStop, kPowerCut };

const char* nameOf(Fault fault) {
    return fault == Fault::kFail ? "fails" : fault == Fault::kStop ? "stops" : "loses power";
}

void PrintTo(Fault fault, std::ostream* out) {
    *out << nameOf(fault);
}

class FaultSession : public ::testing::TestWithParam<Fault> {
protected:
    void SetUp() override {
        m_live = m_root.path() / "live";
        m_saved = m_root.path() / "saved";
        fs::create_directories(m_live);
        ::setenv("ZEL_ROOT", m_live.c_str(), 1);  // the state files live with the rest
        for (const char* dir : {"", ".Work"}) {
            for (const char* sub : {"cur", "new", "tmp"})
                fs::create_directories(folder(dir) / sub);
        }
        drop("", "1700000001.M1P1.pc", "kept on both");
        drop("", "1700000002.M2P1.pc", "deleted on the PC");
        drop(".Work", "1700000003.M3P1.pc", "at work");
        drop("", "1700000004.M4P1.pc", "deleted on the phone");
        std::unique_ptr<PhoneStore> store;
        ASSERT_TRUE(PhoneStore::Open(m_live / "phone", &store).ok());
        ASSERT_TRUE(store->EnsureFolderPath("Inbox", nullptr).ok());
        store.reset();
        ASSERT_EQ(run(nullptr).syncResult, 1);

        // The changes the session under test carries: one each way, one deletion each way, a
        // flag changed on the PC.
        drop("", "1700000005.M5P1.pc", "new on the PC");
        fs::remove(folder("") / "cur" / "1700000002.M2P1.pc:2,S");
        fs::rename(folder(".Work") / "cur" / "1700000003.M3P1.pc:2,S", folder(".Work") / "cur" / "1700000003.M3P1.pc:2,FS");
        ASSERT_TRUE(PhoneStore::Open(m_live / "phone", &store).ok());
        // A message the phone received: the received time is what the duplicate check of a
        // slow sync matches it by (with subject and sender).
        phonesim::MessageFlags received;
        received.received = "20261214T090000Z";
        ASSERT_TRUE(
            store->AddMessage(store->FindFolder("Inbox")->luid, mailtest::PlainMessage("new on the phone"), received,
                              nullptr)
                .ok());
        for (const StoreItem& item : store->Items()) {
            std::string mime;
            if (item.kind == ItemKind::kMessage && store->ReadMessage(item.luid, &mime).ok() &&
                mailtest::ReadWithGMime(mime).subject == "deleted on the phone") {
                ASSERT_TRUE(store->Delete(item.luid).ok());
            }
        }
        store.reset();
        copyTree(m_live, m_saved);
    }

    void TearDown() override { ::setenv("ZEL_ROOT", m_root.path().c_str(), 1); }

    fs::path folder(const std::string& dir) const {
        return dir.empty() ? m_live / "Maildir" : m_live / "Maildir" / dir;
    }

    void drop(const std::string& dir, const std::string& unique, const std::string& subject) {
        std::ofstream(folder(dir) / "cur" / (unique + ":2,S"), std::ios::binary) << mailtest::PlainMessage(subject);
    }

    // Copies keeping modification times (a message's change key is made of it).
    static void copyTree(const fs::path& from, const fs::path& to) {
        fs::remove_all(to);
        fs::create_directories(to);
        const std::string command = "cp -a '" + from.string() + "/.' '" + to.string() + "/'";
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
    }

    void restore() { copyTree(m_saved, m_live); }

    zelsync::EmailSessionReport run(platform::FileSystem* files) const {
        zelsync::EmailSessionOptions options;
        options.phoneDir = m_live / "phone";
        options.maildir = m_live / "Maildir";
        options.pairings = {{"Inbox", "Inbox"}};
        options.fileSystem = files;
        return zelsync::RunEmailSession(options);
    }

    Snapshot phone() const {
        Snapshot out;
        std::unique_ptr<PhoneStore> store;
        EXPECT_TRUE(PhoneStore::Open(m_live / "phone", &store).ok());
        for (const StoreItem& item : store->Items()) {
            std::string mime;
            if (item.kind == ItemKind::kMessage && store->ReadMessage(item.luid, &mime).ok())
                out.insert(item.path.substr(0, item.path.rfind('/')) + "|" + mailtest::ReadWithGMime(mime).subject);
        }
        return out;
    }

    Snapshot pc() const {
        Snapshot out;
        const fs::path maildir = m_live / "Maildir";
        for (const auto& dir : fs::directory_iterator(maildir)) {
            const std::string name = dir.path().filename().string();
            const bool inbox = name == "cur";
            if (!inbox && !(name.size() > 1 && name[0] == '.' && fs::is_directory(dir.path() / "cur")))
                continue;
            const fs::path base = inbox ? maildir : dir.path();
            for (const char* sub : {"cur", "new"}) {
                for (const auto& file : fs::directory_iterator(base / sub)) {
                    std::ifstream in(file.path(), std::ios::binary);
                    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
                    out.insert((inbox ? std::string("Inbox") : "Inbox/" + name.substr(1)) + "|" +
                               mailtest::ReadWithGMime(text).subject);
                }
            }
        }
        return out;
    }

    // Runs clean sessions until one completes and leaves nothing to send (at most three).
    void settle() {
        for (int i = 0; i < 3; ++i) {
            const zelsync::EmailSessionReport report = run(nullptr);
            ASSERT_EQ(report.syncResult, 1) << report.phone.error;
            if (report.pairings[0].alert == 200 &&
                report.pairings[0].toPhone.done.total() + report.pairings[0].toPc.done.total() == 0)
                return;
        }
        ADD_FAILURE() << "the sessions after the fault do not settle";
    }

    platform::testing::ScopedZelRoot m_root{platform::testing::RootPlace::kMemory};
    fs::path m_live;
    fs::path m_saved;
};

TEST_P(FaultSession, AtEveryCallLosesAndDoublesNothing) {
    const Fault fault = GetParam();
    // The session without faults: what it does to the files, and where both sides end. (From
    // a restored copy, as every run below: copies have other inodes, which the metadata cache
    // notices.)
    restore();
    FaultFileSystem counting;
    ASSERT_EQ(run(&counting).syncResult, 1);
    const std::vector<FsCallRecord> calls = counting.calls();
    settle();
    const Snapshot expected = phone();
    ASSERT_EQ(pc(), expected);
    // Both deletions may come back through the slow sync a failure falls back to; nothing else
    // may be missing or added.
    const std::set<std::string> undoable{"Inbox|deleted on the PC", "Inbox|deleted on the phone"};
    const Snapshot heldByBoth{"Inbox|kept on both", "Inbox/Work|at work"};
    ASSERT_GT(calls.size(), 20u);
    std::printf("a session makes %zu calls to the PC's files\n", calls.size());

    for (size_t call = 1; call <= calls.size(); ++call) {
        {
            SCOPED_TRACE("the PC " + std::string(nameOf(fault)) + " at call " + std::to_string(call) + " of " +
                         std::to_string(calls.size()) + ": " + platform::testing::FsCallName(calls[call - 1].call) +
                         " " + calls[call - 1].path.string());
            restore();
            FaultFileSystem files;
            if (fault == Fault::kFail) {
                files.addFault(FaultRule::Fail(FsCall::kAny, EIO, {}, static_cast<int>(call)));
            } else {
                files.stopAtCall(call);
            }
            (void)run(&files);  // fails or completes: both are fine
            if (fault == Fault::kPowerCut) {
                files.loseUnsynced();
            }
            const Snapshot phoneNow = phone();
            const Snapshot pcNow = pc();
            for (const std::string& message : heldByBoth) {
                EXPECT_EQ(phoneNow.count(message), 1u) << message << " on the phone";
                EXPECT_EQ(pcNow.count(message), 1u) << message << " on the PC";
            }
            settle();
            const Snapshot onPhone = phone();
            EXPECT_EQ(pc(), onPhone);
            Snapshot withoutUndone;
            for (const std::string& message : onPhone) {
                EXPECT_EQ(onPhone.count(message), 1u) << message << " doubled";
                if (!undoable.count(message))
                    withoutUndone.insert(message);
            }
            EXPECT_EQ(withoutUndone, expected);
            if (::testing::Test::HasFailure())
                return;  // the first failing point says enough
        }
    }
}

INSTANTIATE_TEST_SUITE_P(TheFileSystem, FaultSession, ::testing::Values(Fault::kFail, Fault::kStop, Fault::kPowerCut),
                         [](const ::testing::TestParamInfo<Fault>& info) {
                             return info.param == Fault::kFail   ? std::string("Fails")
                                    : info.param == Fault::kStop ? std::string("Stops")
                                                                 : std::string("LosesPower");
                         });

}  // namespace
