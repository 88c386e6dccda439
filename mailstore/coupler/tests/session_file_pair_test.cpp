// The two session files as one pair: a save that fails at any call leaves readers the whole old
// pair or the whole new one, and the next save cleans up after it. (Saves killed at every call
// are in save_kill_test.cpp.)
#include "mailstore/coupler/session_file_pair.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "mailstore/coupler/db_coupler.h"
#include "mailstore/coupler/testing/memory_db_action.h"
#include "platform/win/testing/fault_file_system.h"
#include "platform/win/testing/scoped_root.h"

namespace {

using platform::testing::FaultFileSystem;
using platform::testing::FaultRule;
using platform::testing::FsCall;

// Holds the pair as a reader resolves it and is compared as a whole, so old state paired with a
// new changelog counts as a mismatch.
struct Pair {
    std::string state;
    std::string changelog;
    bool operator==(const Pair&) const = default;
};

// A failed read counts as a test failure and leaves that half of the result empty.
Pair read(SessionFilePair& pair) {
    Pair seen;
    EXPECT_TRUE(pair.ReadState(seen.state).ok());
    EXPECT_TRUE(pair.ReadChangelog(seen.changelog).ok());
    return seen;
}

// Every call of a save failing in turn: the save says whether it counts, readers see exactly
// that pair, and the next save cleans up whatever was left.
TEST(SessionFilePair, AFailureAtAnyCallLeavesReadersTheOldPairOrTheNewOne) {
    platform::testing::ScopedZelRoot root(platform::testing::RootPlace::kMemory);
    const std::filesystem::path state = root.path() / "d_ds12chlog_p.state";
    const std::filesystem::path changelog = root.path() / "d_ds12chlog_p.clg";
    const Pair oldPair{"state-1", "changelog-1"};
    const Pair newPair{"state-2", "changelog-2"};
    // With no faults added, this FaultFileSystem only records calls, which tells the test how many
    // file-system calls one save makes; the ASSERT_GT guarantees the loop below has more than 10
    // points to break.
    FaultFileSystem counting;
    SessionFilePair counted(state, changelog, counting);
    // Saving once first means the counted save replaces an existing pair, just as every faulty
    // save below does.
    ASSERT_TRUE(counted.Save(oldPair.state, oldPair.changelog).ok());
    counting.clearCalls();
    ASSERT_TRUE(counted.Save(newPair.state, newPair.changelog).ok());
    const std::vector<platform::testing::FsCallRecord> calls = counting.calls();
    ASSERT_GT(calls.size(), 10u);

    for (size_t failing = 1; failing <= calls.size(); ++failing) {
        SCOPED_TRACE("call " + std::to_string(failing) + ": " + platform::testing::FsCallName(calls[failing - 1].call) +
                     " " + calls[failing - 1].path.filename().string());
        // Each round starts from an empty folder and an old pair written with the default file
        // system.
        for (const auto& entry : std::filesystem::directory_iterator(root.path()))
            std::filesystem::remove(entry.path());
        SessionFilePair plain(state, changelog);
        ASSERT_TRUE(plain.Save(oldPair.state, oldPair.changelog).ok());

        FaultFileSystem faults;
        // Fails with EIO only the call whose number is failing, counting calls of any kind, so
        // each round breaks a different point of the same sequence.
        faults.addFault(FaultRule::Fail(FsCall::kAny, EIO, {}, static_cast<int>(failing)));
        SessionFilePair pair(state, changelog, faults);
        const bool saved = pair.Save(newPair.state, newPair.changelog).ok();
        // Save's own result decides which pair readers must see: the new pair if it reported ok,
        // the old pair if it failed.
        EXPECT_EQ(read(plain), saved ? newPair : oldPair);

        // A clean save after the failure must succeed, take effect, and leave neither a commit
        // record nor either .next staging file behind.
        ASSERT_TRUE(plain.Save("state-3", "changelog-3").ok());
        EXPECT_EQ(read(plain), (Pair{"state-3", "changelog-3"}));
        EXPECT_FALSE(std::filesystem::exists(plain.commitRecordPath()));
        EXPECT_FALSE(std::filesystem::exists(state.string() + ".next"));
        EXPECT_FALSE(std::filesystem::exists(changelog.string() + ".next"));
    }
}

TEST(SessionFilePair, MissingFilesAreNotFound) {
    platform::testing::ScopedZelRoot root;
    SessionFilePair pair(root.path() / "a.state", root.path() / "a.clg");
    std::string bytes;
    platform::Status read = pair.ReadChangelog(bytes);
    EXPECT_FALSE(read.ok());
    // The reason must start with "not found"; rfind from position 0 tests for that prefix.
    EXPECT_EQ(read.reason().rfind("not found", 0), 0u) << read.reason();
    // A default-constructed pair, which has no paths, also fails to read.
    EXPECT_FALSE(SessionFilePair().ReadState(bytes).ok());
}

TEST(SessionFilePair, ACrashedSaveAnchorLeavesThePreviousSessionForTheNextCoupler) {
    platform::testing::ScopedZelRoot root;
    MemoryDbAction source("ROOT");
    source.AddMessage("ROOT", "M1");
    {
        CDbCoupler first;
        first.SetDeviceProfile(nullptr, "Mail");
        first.SetDbAction(&source);
        ASSERT_EQ(first.Initialize(SYNC_SLOW), 1);
        first.SetDeviceID("IMEI:1");
        first.InitializeChangelogMap(SYNC_SLOW);
        first.SaveAnchor("S1", "C1");
    }
    source.AddMessage("ROOT", "M2");
    {
        FaultFileSystem faults;
        CDbCoupler second;
        second.SetDeviceProfile(nullptr, "Mail");
        second.SetDbAction(&source);
        second.SetFileSystem(&faults);
        ASSERT_EQ(second.Initialize(SYNC_SLOW), 1);
        second.SetDeviceID("IMEI:1");
        second.InitializeChangelogMap(SYNC_SLOW);
        // Stop halts the save at the rename of the commit record, so none of its later calls run;
        // the third coupler must then load the first session's anchors and changelog, which hold
        // M1 but not M2.
        faults.addFault(FaultRule::Stop(FsCall::kRename, ".commit"));  // dies as the save commits
        second.SaveAnchor("S2", "C2");
    }
    CDbCoupler third;
    third.SetDeviceProfile(nullptr, "Mail");
    third.SetDeviceID("IMEI:1");
    std::string server;
    std::string client;
    third.LoadAnchor(&server, &client);
    EXPECT_EQ(server, "S1");
    EXPECT_EQ(client, "C1");
    third.LoadChangelog();
    EXPECT_NE(third.FindChangelog("M1"), nullptr);
    EXPECT_EQ(third.FindChangelog("M2"), nullptr);
}

}  // namespace
