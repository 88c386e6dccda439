// The session's final save killed for real: a child process runs SaveAnchor of a populated
// coupler and gets SIGKILL at a random moment spread across the save. After every kill the
// coupler's own loader must find the whole old pair of files or the whole new pair, never one
// file of each and never a torn file.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "mailstore/coupler/changelog_file.h"
#include "mailstore/coupler/db_coupler.h"
#include "mailstore/coupler/session_file_pair.h"
#include "mailstore/coupler/state_file.h"
#include "mailstore/coupler/testing/engine_stand_in.h"
#include "mailstore/coupler/testing/memory_db_action.h"
#include "platform/win/atomic_file.h"
#include "platform/win/testing/scoped_root.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* kDeviceId = "IMEI:kill";
constexpr const char* kProfile = "Mail";
// Markers the child writes to the pipe around the save.
constexpr char kSaveStarts = 'S';
constexpr char kSaveDone = 'D';
// A child that neither finishes nor reacts within this is a hang, not a slow machine.
constexpr auto kChildDeadline = std::chrono::seconds(20);

std::unique_ptr<CDbCoupler> couplerOver(MemoryDbAction* source, SYNC_SYNC_TYPE type) {
    auto coupler = std::make_unique<CDbCoupler>();
    coupler->SetDeviceProfile(nullptr, kProfile);
    coupler->SetDbAction(source);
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

// Every file of this device's pair (live files, staged files, commit record, temporaries).
std::vector<std::filesystem::path> pairFiles(const std::filesystem::path& folder) {
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        if (entry.path().filename().string().find("_ds12chlog_") != std::string::npos) {
            files.push_back(entry.path());
        }
    }
    return files;
}

void putBackOldPair(const CDbCoupler& coupler, const Loaded& oldRaw) {
    const std::filesystem::path folder = std::filesystem::path(coupler.StatePath()).parent_path();
    for (const auto& file : pairFiles(folder)) {
        std::filesystem::remove(file);
    }
    ASSERT_TRUE(platform::WriteFileAtomically(coupler.StatePath(), oldRaw.state).ok());
    ASSERT_TRUE(platform::WriteFileAtomically(coupler.ChangelogPath(), oldRaw.changelog).ok());
}

void writeMarker(int fd, char marker) {
    while (::write(fd, &marker, 1) < 0 && errno == EINTR) {
    }
}

// How far one child got before it died.
enum class Landed { kBefore, kDuring, kAfter };

struct Child {
    pid_t pid = -1;
    int markers = -1;  // read end of the child's marker pipe
    Clock::time_point forked;
    Clock::time_point started;  // when kSaveStarts arrived
    Clock::time_point done;     // when kSaveDone arrived
    std::string seen;           // the markers read so far
};

// Forks a child that saves `coupler` with the new anchors and exits. Only the save and plain
// system calls run in the child; it leaves through _exit, never through the test framework.
Child forkSaver(CDbCoupler& coupler) {
    int fds[2];
    if (::pipe(fds) != 0) {
        ADD_FAILURE() << "pipe failed";
        return {};
    }
    Child child;
    child.forked = Clock::now();
    child.pid = ::fork();
    if (child.pid == 0) {
        ::close(fds[0]);
        writeMarker(fds[1], kSaveStarts);
        coupler.SaveAnchor("S2", "C2");
        writeMarker(fds[1], kSaveDone);
        ::_exit(0);
    }
    ::close(fds[1]);
    if (child.pid < 0) {
        ::close(fds[0]);
        ADD_FAILURE() << "fork failed";
        return {};
    }
    child.markers = fds[0];
    return child;
}

// Reads the child's markers until `until` has arrived or the child's end of the pipe is closed
// (it is dead or done). False when the deadline passed first.
bool readMarkers(Child& child, char until) {
    const auto deadline = child.forked + kChildDeadline;
    while (child.seen.find(until) == std::string::npos) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) {
            return false;
        }
        pollfd p{child.markers, POLLIN, 0};
        const int ready = ::poll(&p, 1, static_cast<int>(left));
        if (ready <= 0) {
            continue;  // interrupted or timed out: the deadline check decides
        }
        char buffer[8];
        const ssize_t n = ::read(child.markers, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return true;  // the pipe is closed: nothing more will come
        }
        for (ssize_t i = 0; i < n; ++i) {
            (buffer[i] == kSaveStarts ? child.started : child.done) = Clock::now();
        }
        child.seen.append(buffer, static_cast<size_t>(n));
    }
    return true;
}

// Reads what is left of the markers, then reaps the child. A child that neither ends nor
// closes the pipe by the deadline is killed and reported.
void reap(Child& child) {
    constexpr char kNoSuchMarker = '\0';
    if (!readMarkers(child, kNoSuchMarker)) {
        ADD_FAILURE() << "the saving child hangs";
        ::kill(child.pid, SIGKILL);
    }
    ::close(child.markers);
    int status = 0;
    while (::waitpid(child.pid, &status, 0) < 0 && errno == EINTR) {
    }
}

// A temporary root on a memory file system when there is one. A killed process loses nothing
// the kernel already holds, so the disk's flushes add nothing to this test but their time, and
// without them the kills spread over the save's own steps.
std::unique_ptr<platform::testing::ScopedZelRoot> rootInMemory() {
    const char* old = std::getenv("TMPDIR");
    const std::string kept = old != nullptr ? old : "";
    std::error_code ec;
    const bool useShm = std::filesystem::is_directory("/dev/shm", ec) && ::access("/dev/shm", W_OK) == 0;
    if (useShm) {
        ::setenv("TMPDIR", "/dev/shm", 1);
    }
    auto root = std::make_unique<platform::testing::ScopedZelRoot>();
    if (useShm) {
        if (old != nullptr) {
            ::setenv("TMPDIR", kept.c_str(), 1);
        } else {
            ::unsetenv("TMPDIR");
        }
    }
    return root;
}

TEST(SaveKill, EveryKillLeavesTheOldPairOrTheNewPair) {
    const auto root = rootInMemory();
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
    auto second = couplerOver(&source, SYNC_TWO_WAY);
    second->InitializeChangelogMap(SYNC_TWO_WAY);
    ASSERT_GT(SendAndConfirmAll(*second).size(), 0u);

    const Loaded oldRaw = rawPair(*second);
    const Loaded oldLoaded = loadWithTheCoupler();

    // Unkilled saves: the new pair, how long a child takes to start saving and how long the
    // save itself takes.
    std::vector<double> startMs;
    std::vector<double> saveMs;
    Loaded newRaw;
    Loaded newLoaded;
    using Ms = std::chrono::duration<double, std::milli>;
    for (int i = 0; i < 5; ++i) {
        putBackOldPair(*second, oldRaw);
        Child child = forkSaver(*second);
        ASSERT_GT(child.pid, 0);
        reap(child);
        ASSERT_EQ(child.seen, (std::string{kSaveStarts, kSaveDone}));
        startMs.push_back(Ms(child.started - child.forked).count());
        saveMs.push_back(Ms(child.done - child.started).count());
        newRaw = rawPair(*second);
        newLoaded = loadWithTheCoupler();
    }
    std::sort(startMs.begin(), startMs.end());
    std::sort(saveMs.begin(), saveMs.end());
    const double startTime = startMs[startMs.size() / 2];
    const double saveTime = std::max(saveMs[saveMs.size() / 2], 0.1);
    ASSERT_NE(newLoaded, oldLoaded);
    std::string serverAnchor;
    std::string clientAnchor;
    couplerOver(nullptr, SYNC_TWO_WAY)->LoadAnchor(&serverAnchor, &clientAnchor);
    ASSERT_EQ(serverAnchor + "/" + clientAnchor, "S2/C2");

    const unsigned seed = std::random_device{}();
    SCOPED_TRACE("seed " + std::to_string(seed) + ", a child starts saving " + std::to_string(startTime) +
                 " ms after the fork, the save takes " + std::to_string(saveTime) + " ms");
    std::mt19937 rng(seed);
    // Most kills are timed from the child's start marker, so that the fork's own (varying) cost
    // does not move them out of the save; every tenth is timed from the fork and mostly lands
    // before the save begins.
    std::uniform_real_distribution<double> intoTheSave(0.0, saveTime * 1.15);
    std::uniform_real_distribution<double> afterTheFork(0.0, startTime);
    int landed[3] = {0, 0, 0};
    int sawOld = 0;
    int sawNew = 0;
    constexpr int kRuns = 100;
    for (int run = 0; run < kRuns; ++run) {
        putBackOldPair(*second, oldRaw);
        const bool early = run % 10 == 0;
        const double delay = early ? afterTheFork(rng) : intoTheSave(rng);
        Child child = forkSaver(*second);
        ASSERT_GT(child.pid, 0);
        if (early) {
            std::this_thread::sleep_until(child.forked + Ms(delay));
        } else if (readMarkers(child, kSaveStarts)) {
            std::this_thread::sleep_until(child.started + Ms(delay));
        }
        ::kill(child.pid, SIGKILL);
        reap(child);
        const Landed where = child.seen.find(kSaveDone) != std::string::npos     ? Landed::kAfter
                             : child.seen.find(kSaveStarts) != std::string::npos ? Landed::kDuring
                                                                                 : Landed::kBefore;
        ++landed[static_cast<int>(where)];

        const Loaded raw = rawPair(*second);
        const Loaded loaded = loadWithTheCoupler();
        const bool isOld = raw == oldRaw && loaded == oldLoaded;
        const bool isNew = raw == newRaw && loaded == newLoaded;
        ASSERT_TRUE(isOld || isNew) << "run " << run << " killed " << delay << " ms after "
                                    << (early ? "the fork" : "the save started") << ": state is "
                                    << (raw.state == oldRaw.state   ? "old"
                                        : raw.state == newRaw.state ? "new"
                                                                    : "torn")
                                    << ", change log is "
                                    << (raw.changelog == oldRaw.changelog   ? "old"
                                        : raw.changelog == newRaw.changelog ? "new"
                                                                            : "torn");
        if (where == Landed::kAfter) {
            ASSERT_TRUE(isNew) << "run " << run << ": the save had finished";
        }
        if (where == Landed::kBefore) {
            ASSERT_TRUE(isOld) << "run " << run << ": the save had not started";
        }
        (isOld ? sawOld : sawNew)++;
    }
    std::printf(
        "save takes %.2f ms; kills before %d, during %d, after %d; readers saw the old pair %d times, "
        "the new %d\n",
        saveTime, landed[0], landed[1], landed[2], sawOld, sawNew);
    // Most kills must land inside the save, or the test shows nothing. (Loose: a loaded
    // machine stretches single saves well past the measured time.)
    EXPECT_GE(landed[static_cast<int>(Landed::kDuring)], kRuns / 4);
    putBackOldPair(*second, oldRaw);
}

}  // namespace
