// The session's final save killed at every one of its file-system calls, and cut off there by a
// power loss: exhaustive and deterministic.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "mailstore/coupler/changelog_file.h"
#include "mailstore/coupler/db_coupler.h"
#include "mailstore/coupler/session_file_pair.h"
#include "mailstore/coupler/state_file.h"
#include "mailstore/coupler/testing/engine_stand_in.h"
#include "mailstore/coupler/testing/memory_db_action.h"
#include "platform/win/atomic_file.h"
#include "platform/win/testing/fault_file_system.h"
#include "platform/win/testing/scoped_root.h"

namespace {

using platform::testing::FaultFileSystem;
using platform::testing::FaultRule;
using platform::testing::FsCall;
using platform::testing::FsCallRecord;

constexpr const char* kDeviceId = "IMEI:kill";
constexpr const char* kProfile = "Mail";

std::unique_ptr<CDbCoupler> couplerOver(MemoryDbAction* source, SYNC_SYNC_TYPE type,
                                        platform::FileSystem* files = nullptr) {
    auto coupler = std::make_unique<CDbCoupler>();
    coupler->SetDeviceProfile(nullptr, kProfile);
    coupler->SetDbAction(source);
    coupler->SetFileSystem(files);
    if (source != nullptr) {
        (void)coupler->Initialize(type);
    }
    coupler->SetDeviceID(kDeviceId);
    return coupler;
}

// What the loader of a fresh coupler makes of the files, written back out: equal texts mean
// equal anchors, equal entries and an equal state tree.
struct Loaded {
    std::string state;
    std::string changelog;
    bool operator==(const Loaded&) const = default;
};

Loaded loadWithTheCoupler() {
    auto reader = couplerOver(nullptr, SYNC_TWO_WAY);
    reader->LoadChangelog();
    reader->LoadPrevDbState();
    return {StateFile::Encode(reader->StateRoot()),
            ChangelogFile::Encode(reader->LastAnchor(), reader->NextAnchor(), reader->Changelog())};
}

// The bytes a reader of the pair is handed, as the pair resolves them.
Loaded rawPair(const CDbCoupler& coupler) {
    SessionFilePair pair(coupler.StatePath(), coupler.ChangelogPath());
    Loaded raw;
    EXPECT_TRUE(pair.ReadState(raw.state).ok());
    EXPECT_TRUE(pair.ReadChangelog(raw.changelog).ok());
    return raw;
}

const char* nameOf(const Loaded& raw, const Loaded& oldRaw, const Loaded& newRaw) {
    return raw == oldRaw ? "the old pair" : raw == newRaw ? "the new pair" : "a mix or a torn file";
}

void putBackOldPair(const CDbCoupler& coupler, const Loaded& oldRaw) {
    const std::filesystem::path folder = std::filesystem::path(coupler.StatePath()).parent_path();
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        if (entry.path().filename().string().find("_ds12chlog_") != std::string::npos) {
            std::filesystem::remove(entry.path());
        }
    }
    ASSERT_TRUE(platform::WriteFileAtomically(coupler.StatePath(), oldRaw.state).ok());
    ASSERT_TRUE(platform::WriteFileAtomically(coupler.ChangelogPath(), oldRaw.changelog).ok());
}

// Runs SaveAnchor in a child process that is killed (SIGKILL) just before its call number
// `call` of the file system. True when the child died of that kill (and not earlier or later).
bool killedAt(CDbCoupler& coupler, FaultFileSystem& files, size_t call) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        files.clearFaults();
        files.addFault(FaultRule::Kill(FsCall::kAny, {}, static_cast<int>(call)));
        coupler.SaveAnchor("S2", "C2");
        ::_exit(0);  // never through the test framework
    }
    if (pid < 0) {
        ADD_FAILURE() << "fork failed";
        return false;
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
}

// The session's final save of a populated coupler after a real session, killed just before each
// of its file-system calls in turn (a real SIGKILL in a child process), then cut off there with
// a power loss as well (what no flush covered is undone). Every time, the coupler's own loader
// must find the whole old pair of files or the whole new pair, never one file of each and never
// a torn file; a kill after the commit record is in place must leave the new pair.
TEST(SaveKill, AKillOrAPowerCutAtEveryCallLeavesTheOldPairOrTheNewPair) {
    const platform::testing::ScopedZelRoot root(platform::testing::RootPlace::kMemory);
    MemoryDbAction source("ROOT");
    std::vector<std::string> folders{source.RootGuid()};
    for (int f = 0; f < 10; ++f) {
        folders.push_back(source.AddFolder(folders[static_cast<size_t>(f) / 4], "F" + std::to_string(f)));
    }
    for (int i = 0; i < 300; ++i) {
        source.AddMessage(folders[1 + static_cast<size_t>(i) % 10], "M" + std::to_string(i), "message");
    }
    {
        auto first = couplerOver(&source, SYNC_SLOW);
        first->InitializeChangelogMap(SYNC_SLOW);
        SendAndConfirmAll(*first);
        first->SaveAnchor("S1", "C1");
    }
    // The second session: some edits, moves, deletes and new items, all taken by the phone.
    for (int i = 0; i < 300; i += 7) {
        const std::string id = "M" + std::to_string(i);
        switch (i % 3) {
            case 0:
                source.Touch(id);
                break;
            case 1:
                source.Relocate(id, "F" + std::to_string(i % 10));
                break;
            default:
                source.Remove(id);
                break;
        }
    }
    for (int i = 0; i < 20; ++i) {
        source.AddMessage(folders[2], "N" + std::to_string(i), "new");
    }
    // The coupler at the end of the second session, before its save; its files reached
    // through `files` from then on. Made afresh for every run: a run leaves it as a dead
    // process would.
    FaultFileSystem files;
    const auto atTheEnd = [&] {
        auto coupler = couplerOver(&source, SYNC_TWO_WAY);
        coupler->InitializeChangelogMap(SYNC_TWO_WAY);
        EXPECT_GT(SendAndConfirmAll(*coupler).size(), 0u);
        coupler->SetFileSystem(&files);
        files.clearFaults();
        files.markAllSynced();
        files.clearCalls();
        return coupler;
    };
    auto second = atTheEnd();
    const Loaded oldRaw = rawPair(*second);
    const Loaded oldLoaded = loadWithTheCoupler();

    // One whole save: the new pair and the calls it makes.
    second->SaveAnchor("S2", "C2");
    const std::vector<FsCallRecord> calls = files.calls();
    const Loaded newRaw = rawPair(*second);
    const Loaded newLoaded = loadWithTheCoupler();
    ASSERT_NE(newLoaded, oldLoaded);
    size_t commitCall = 0;  // the rename that puts the commit record in place
    for (size_t i = 0; i < calls.size(); ++i) {
        if (calls[i].call == FsCall::kRename && calls[i].path.string().find(".commit") != std::string::npos) {
            commitCall = i + 1;
        }
    }
    ASSERT_GT(commitCall, 0u);

    for (size_t call = 1; call <= calls.size(); ++call) {
        const FsCallRecord& at = calls[call - 1];
        SCOPED_TRACE("before call " + std::to_string(call) + " of " + std::to_string(calls.size()) + ": " +
                     platform::testing::FsCallName(at.call) + " " + at.path.filename().string());

        putBackOldPair(*second, oldRaw);
        second = atTheEnd();
        ASSERT_TRUE(killedAt(*second, files, call));
        Loaded raw = rawPair(*second);
        EXPECT_EQ(raw, call <= commitCall ? oldRaw : newRaw) << "a reader sees " << nameOf(raw, oldRaw, newRaw);
        EXPECT_EQ(loadWithTheCoupler(), call <= commitCall ? oldLoaded : newLoaded);

        putBackOldPair(*second, oldRaw);
        second = atTheEnd();
        files.stopAtCall(call);
        second->SaveAnchor("S2", "C2");
        files.loseUnsynced();
        files.clearFaults();
        raw = rawPair(*second);
        const Loaded loaded = loadWithTheCoupler();
        EXPECT_TRUE((raw == oldRaw && loaded == oldLoaded) || (raw == newRaw && loaded == newLoaded))
            << "after a power cut a reader sees " << nameOf(raw, oldRaw, newRaw);
    }

    // A save that ran to its end survives a power cut.
    putBackOldPair(*second, oldRaw);
    second = atTheEnd();
    second->SaveAnchor("S2", "C2");
    files.loseUnsynced();
    EXPECT_EQ(rawPair(*second), newRaw);
}

}  // namespace
