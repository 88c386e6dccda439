// The two session files as one pair: a save that dies at any step leaves readers the whole old
// pair or the whole new one, and the next save cleans up after it.
#include "mailstore/coupler/session_file_pair.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>
#include <string>

#include "mailstore/coupler/db_coupler.h"
#include "mailstore/coupler/testing/memory_db_action.h"
#include "platform/win/atomic_file.h"
#include "platform/win/testing/scoped_root.h"

namespace {

struct SimulatedCrash : std::runtime_error {
    SimulatedCrash() : std::runtime_error("simulated crash") {}
};

// Removes the fault hook whatever happens in the test.
struct HookGuard {
    ~HookGuard() { platform::SetAtomicFaultHook(nullptr); }
};

enum class Mode { kFail, kCrash };

struct CrashCase {
    const char* name;
    std::string suffix;  // the file being written when it happens
    platform::AtomicStage stage;
    bool readersSeeNewPair;
};

std::ostream& operator<<(std::ostream& os, const CrashCase& c) {
    return os << c.name;
}

class SessionFilePairCrash : public ::testing::TestWithParam<std::tuple<CrashCase, Mode>> {};

TEST_P(SessionFilePairCrash, ReadersSeeOneWholePair) {
    const auto& [c, mode] = GetParam();
    platform::testing::ScopedZelRoot root;
    HookGuard guard;
    const std::filesystem::path state = root.path() / "d_ds12chlog_p.state";
    const std::filesystem::path changelog = root.path() / "d_ds12chlog_p.clg";
    SessionFilePair pair(state, changelog);
    ASSERT_TRUE(pair.Save("state-1", "changelog-1").ok());

    const std::string target = (root.path() / ("d_ds12chlog_p" + c.suffix)).string();
    platform::SetAtomicFaultHook([&, mode = mode](platform::AtomicStage stage, const std::filesystem::path& path) {
        if (stage != c.stage || path.string() != target) {
            return true;
        }
        if (mode == Mode::kCrash) {
            throw SimulatedCrash();
        }
        return false;
    });
    if (mode == Mode::kCrash) {
        EXPECT_THROW((void)pair.Save("state-2", "changelog-2"), SimulatedCrash);
    } else {
        EXPECT_EQ(pair.Save("state-2", "changelog-2").ok(), c.readersSeeNewPair);
    }
    platform::SetAtomicFaultHook(nullptr);

    SessionFilePair reader(state, changelog);
    std::string stateBytes;
    std::string changelogBytes;
    ASSERT_TRUE(reader.ReadState(stateBytes).ok());
    ASSERT_TRUE(reader.ReadChangelog(changelogBytes).ok());
    if (c.readersSeeNewPair) {
        EXPECT_EQ(stateBytes, "state-2");
        EXPECT_EQ(changelogBytes, "changelog-2");
    } else {
        EXPECT_EQ(stateBytes, "state-1");
        EXPECT_EQ(changelogBytes, "changelog-1");
    }

    // The next save settles what was left and leaves only the pair (and stray temporaries of
    // the simulated crash, which nothing reads).
    ASSERT_TRUE(reader.Save("state-3", "changelog-3").ok());
    ASSERT_TRUE(reader.ReadState(stateBytes).ok());
    ASSERT_TRUE(reader.ReadChangelog(changelogBytes).ok());
    EXPECT_EQ(stateBytes, "state-3");
    EXPECT_EQ(changelogBytes, "changelog-3");
    EXPECT_FALSE(std::filesystem::exists(reader.commitRecordPath()));
    EXPECT_FALSE(std::filesystem::exists(state.string() + ".next"));
    EXPECT_FALSE(std::filesystem::exists(changelog.string() + ".next"));
}

using Stage = platform::AtomicStage;
INSTANTIATE_TEST_SUITE_P(
    EveryStep, SessionFilePairCrash,
    ::testing::Combine(::testing::Values(CrashCase{"StagingStateCreate", ".state.next", Stage::kCreate, false},
                                         CrashCase{"StagingStateRename", ".state.next", Stage::kRename, false},
                                         CrashCase{"StagingChangelogWrite", ".clg.next", Stage::kWrite, false},
                                         CrashCase{"StagingChangelogRename", ".clg.next", Stage::kRename, false},
                                         CrashCase{"CommitRecordFlush", ".clg.commit", Stage::kFlush, false},
                                         CrashCase{"CommitRecordRename", ".clg.commit", Stage::kRename, false},
                                         CrashCase{"LiveStateRename", ".state", Stage::kRename, true},
                                         CrashCase{"LiveChangelogCreate", ".clg", Stage::kCreate, true},
                                         CrashCase{"LiveChangelogRename", ".clg", Stage::kRename, true}),
                       ::testing::Values(Mode::kFail, Mode::kCrash)),
    [](const auto& info) {
        return std::string(std::get<0>(info.param).name) + (std::get<1>(info.param) == Mode::kCrash ? "Crash" : "Fail");
    });

TEST(SessionFilePair, MissingFilesAreNotFound) {
    platform::testing::ScopedZelRoot root;
    SessionFilePair pair(root.path() / "a.state", root.path() / "a.clg");
    std::string bytes;
    platform::Status read = pair.ReadChangelog(bytes);
    EXPECT_FALSE(read.ok());
    EXPECT_EQ(read.reason().rfind("not found", 0), 0u) << read.reason();
    EXPECT_FALSE(SessionFilePair().ReadState(bytes).ok());
}

TEST(SessionFilePair, ACrashedSaveAnchorLeavesThePreviousSessionForTheNextCoupler) {
    platform::testing::ScopedZelRoot root;
    HookGuard guard;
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
        CDbCoupler second;
        second.SetDeviceProfile(nullptr, "Mail");
        second.SetDbAction(&source);
        ASSERT_EQ(second.Initialize(SYNC_SLOW), 1);
        second.SetDeviceID("IMEI:1");
        second.InitializeChangelogMap(SYNC_SLOW);
        platform::SetAtomicFaultHook([](platform::AtomicStage stage, const std::filesystem::path& path) {
            return !(stage == platform::AtomicStage::kRename && path.extension() == ".commit");
        });
        second.SaveAnchor("S2", "C2");
        platform::SetAtomicFaultHook(nullptr);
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
