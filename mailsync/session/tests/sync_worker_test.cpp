// Sync runs as the program makes them: the worker runs each planned phone's session through a
// phone port and OBEX to a simulated phone, counts the items in the progress, stops when asked,
// and tells a failed session's unplugged phone.
#include "mailsync/session/sync_worker.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <thread>

#include "mailstore/mail/testing/mail_fixture.h"
#include "mailsync/session/testing/simulated_phone.h"
#include "platform/win/testing/scoped_root.h"
#include "syncml/engine/device_profile.h"
#include "tools/phonesim/phone_store.h"

namespace saltmarsh {
namespace {

namespace fs = std::filesystem;

using testing::SimulatedPhone;

class SyncWorkerTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_maildir = m_root.path() / "Maildir";
        for (const char* dir : {"", ".Personal", ".Work"}) {
            for (const char* sub : {"cur", "new", "tmp"}) {
                fs::create_directories(m_maildir / dir / sub);
            }
        }
        ::setenv("ZEL_MAILDIR", m_maildir.c_str(), 1);
        std::unique_ptr<phonesim::PhoneStore> store;
        ASSERT_TRUE(phonesim::PhoneStore::Open(m_phoneDir, &store).ok());
        for (const char* folder : {"Inbox", "Work"}) {
            ASSERT_TRUE(store->EnsureFolderPath(folder, nullptr).ok());
        }
        for (int i = 0; i < 3; ++i) {
            ASSERT_TRUE(store
                            ->AddMessage(store->FindFolder("Inbox")->luid,
                                         mailtest::PlainMessage("from the phone " + std::to_string(i)),
                                         testing::ReceivedAt(i), nullptr)
                            .ok());
        }
        for (int i = 0; i < 2; ++i) {
            std::ofstream(m_maildir / ".Work" / "cur" / ("170000001" + std::to_string(i) + ".M1P1.pc:2,S"),
                          std::ios::binary)
                << mailtest::PlainMessage("from the PC " + std::to_string(i));
        }
        m_phone = std::make_unique<SimulatedPhone>(m_phoneDir);
    }
    void TearDown() override { ::unsetenv("ZEL_MAILDIR"); }

    SyncPlan plan() const {
        ConnectedPhoneInfo phone;
        phone.modelName = "Sim Phone";
        phone.imei = "350000000000042";
        phone.connectionId = 7;
        SyncPlan plan;
        plan.reportRows = {phone.modelName};
        plan.sessions.push_back({phone, {{"Mailbox/Inbox/Personal", "/Inbox"}, {"Mailbox/Inbox/Work", "/Work"}}});
        plan.limits = LimitsFromFilterValues("500", "3650", "500");
        return plan;
    }

    // Runs the plan on the worker; the ids the connection manager reports afterwards are `ids`.
    void run(SyncProgress& progress, std::vector<int32_t> ids = {7}, std::function<void()> whileRunning = nullptr) {
        CDeviceProfile profile;
        CSyncResult result;
        result.attach(&progress);
        for (const std::string& row : plan().reportRows) {
            progress.addPhone(row);
        }
        SyncWorkerOptions options;
        options.ports = [this] { return m_phone->port(); };
        options.connectedIds = [ids] { return ids; };
        options.unplugCheckDelayMs = 10;
        SyncWorkerEvents events;
        events.phoneUnplugged = [this](const ConnectedPhoneInfo& phone) { m_unplugged.push_back(phone.modelName); };
        std::atomic<bool> done{false};
        events.finished = [&] { done = true; };
        SyncWorker worker(plan(), profile, result, progress, std::move(options), std::move(events));
        worker.start();
        if (whileRunning) {
            whileRunning();
        }
        worker.join();
        EXPECT_TRUE(done);
        result.detach();
    }

    size_t pcMessages(const char* dir) const { return testing::MaildirMessages(m_maildir / dir); }
    size_t phoneMessages() const {
        std::unique_ptr<phonesim::PhoneStore> store;
        EXPECT_TRUE(phonesim::PhoneStore::Open(m_phoneDir, &store).ok());
        size_t n = 0;
        for (const auto& item : store->Items()) {
            n += item.kind == phonesim::ItemKind::kMessage ? 1 : 0;
        }
        return n;
    }

    platform::testing::ScopedZelRoot m_root;
    fs::path m_maildir;
    fs::path m_phoneDir = m_root.path() / "phone";
    std::unique_ptr<SimulatedPhone> m_phone;
    std::vector<std::string> m_unplugged;
};

TEST_F(SyncWorkerTest, OneSessionCarriesBothStoresAndCountsEveryItem) {
    SyncProgress progress;
    run(progress);
    EXPECT_EQ(progress.lastResult(), 1);
    EXPECT_EQ(progress.state(), ProgressState::kFinished);
    EXPECT_EQ(progress.addedOnPc(), 3);
    EXPECT_EQ(progress.reports()[0]->addedOnPhone, 2);
    EXPECT_EQ(pcMessages(".Personal"), 3u);
    EXPECT_EQ(phoneMessages(), 5u);
    EXPECT_TRUE(m_unplugged.empty());

    SyncProgress second;  // nothing changed: nothing travels
    run(second);
    EXPECT_EQ(second.lastResult(), 1);
    EXPECT_EQ(second.processed(), 0);
}

// The cable pulled mid-session: the run ends failed, the phone is reported unplugged, and the
// next session recovers with nothing lost or doubled.
TEST_F(SyncWorkerTest, APhoneUnpluggedMidSessionIsToldAndTheNextSessionRecovers) {
    m_phone->bytesUntilUnplug = 1500;
    SyncProgress progress;
    run(progress, {});
    EXPECT_EQ(progress.lastResult(), 0);
    EXPECT_EQ(progress.state(), ProgressState::kStopped);
    EXPECT_EQ(m_unplugged, std::vector<std::string>{"Sim Phone"});

    m_phone->bytesUntilUnplug = -1;
    SyncProgress again;
    run(again);
    EXPECT_EQ(again.lastResult(), 1);
    EXPECT_EQ(pcMessages(".Personal"), 3u);
    EXPECT_EQ(pcMessages(".Work"), 2u);
    EXPECT_EQ(phoneMessages(), 5u);
}

// Cancel while the session runs: the engine stops, the run ends in state 7, and the next run
// completes with nothing lost or doubled.
TEST_F(SyncWorkerTest, CancelStopsTheRunningSessionAndTheNextRecovers) {
    SyncProgress progress;
    // The session waits after its first stored item until the user has pressed Stop.
    m_phone->holdWrites = [&] { return progress.processed() > 0 && !progress.stopRequested(); };
    run(progress, {7}, [&] {
        while (progress.processed() == 0 && !progress.runEnded()) {
            std::this_thread::yield();
        }
        EXPECT_FALSE(progress.pressButton());
    });
    m_phone->holdWrites = nullptr;
    EXPECT_EQ(progress.state(), ProgressState::kStopped);
    EXPECT_TRUE(m_unplugged.empty());  // the phone is still there

    SyncProgress again;
    run(again);
    EXPECT_EQ(again.lastResult(), 1);
    EXPECT_EQ(pcMessages(".Personal"), 3u);
    EXPECT_EQ(phoneMessages(), 5u);
}

}  // namespace
}  // namespace saltmarsh
