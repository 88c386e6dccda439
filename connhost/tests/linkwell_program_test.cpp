// The linkwell program against the stand-in host's connection component on a private session
// bus: started for a connection, it announces itself, hands its object over, answers the
// component's calls and ends with code 0 on the component's Quit, on SIGTERM or when the
// component goes; every road that fails ends with code 0 and leaves nothing behind. Last, the
// zelwork program does the same from its console, as a person drives the main program.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "platform/suite/handed_over_object.h"
#include "platform/win/testing/child_process.h"
#include "platform/win/testing/scoped_root.h"
#include "tools/zelwork/suite_host.h"
#include "tools/zelwork/testing/host_process.h"

namespace {

using namespace platform::suite;
using platform::testing::ChildProcess;

// The probe's class id text, used both in the command lines and in the checks.
const std::string kProbe = kConnectionProbeClassId;

// Waits until `done`, at most 20 s, running this thread's events meanwhile.
template <typename F>
bool waitUntil(F done) {
    // A 20 s limit shared by every wait in these tests.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        // Runs this thread's events so the in-process host can answer the child while the test
        // waits, then sleeps 10 ms between polls.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        ::usleep(10 * 1000);
    }
    return true;
}

// True only when the child exited on its own, not by a signal, with code 0; an empty optional,
// meaning no exit within the wait, counts as a failure.
bool exitedWithZero(const std::optional<int>& status) {
    return status && WIFEXITED(*status) && WEXITSTATUS(*status) == 0;
}

class LinkwellProgramTest : public ::testing::Test {
protected:
    // Starts the suite host inside the test process on a connection of its own and collects its
    // log lines.
    void SetUp() override {
        zelwork::SuiteHostOptions options;
        options.ownConnection = true;
        options.log = [this](const std::string& line) { m_log.push_back(line); };
        const platform::Status started = zelwork::SuiteHost::Start(std::move(options), &m_host);
        ASSERT_TRUE(started.ok()) << started.reason();
    }
    void TearDown() override {
        // The host is stopped before m_log is read, because the host's thread writes it.
        m_host.reset();
        if (HasFailure()) {
            for (const std::string& line : m_log)
                std::fprintf(stderr, "host: %s\n", line.c_str());
        }
    }

    static std::unique_ptr<ChildProcess> linkwell(const std::vector<std::string>& args) {
        // LINKWELL_EXE is the program path set by the build; each argument becomes one argv
        // element of the child.
        return std::make_unique<ChildProcess>(LINKWELL_EXE, args);
    }
    bool announced(pid_t pid) {
        const std::vector<uint32_t> pids = m_host->AnnouncedProcesses();
        // True when the host recorded this pid as announced exactly once.
        return std::count(pids.begin(), pids.end(), static_cast<uint32_t>(pid)) == 1;
    }
    // The host lists exactly one hand-over, for connection 5.
    bool handedOverFive() {
        const std::vector<zelwork::HandedOverObject> handed = m_host->HandedOver();
        return handed.size() == 1 && handed[0].connection == 5;
    }

    platform::testing::ScopedZelRoot m_root;  // the crash handler's folder lives there
    std::unique_ptr<zelwork::SuiteHost> m_host;
    std::vector<std::string> m_log;  // written on the host's thread, read after it stopped
};

TEST_F(LinkwellProgramTest, HandsItsObjectOverAnswersTheComponentAndQuitsWithZero) {
    // The connection must be open before the child starts; otherwise GetConnection fails, as the
    // CID:7 case shows.
    m_host->OpenConnection(5);
    const auto process = linkwell({"CID:5", "CLSID:" + kProbe});
    ASSERT_GT(process->pid(), 0);
    ASSERT_TRUE(waitUntil([&] { return handedOverFive(); }));
    EXPECT_TRUE(announced(process->pid()));
    const zelwork::HandedOverObject handed = m_host->HandedOver()[0];
    EXPECT_EQ(handed.classId, kProbe);
    EXPECT_EQ(handed.path, "/org/orvane/Zelwork/ConnectionObject/Connection_5");

    const std::unique_ptr<IHandedOverObject> object = m_host->HandedOverObjectFor(5);
    ASSERT_NE(object, nullptr);
    ProbeDescription probe;
    ASSERT_EQ(object->Describe(&probe), kSuiteOk);
    EXPECT_EQ(probe.connection, 5u);
    // The probe reports the child's own pid, the one it announced with.
    EXPECT_EQ(probe.pid, static_cast<uint32_t>(process->pid()));
    EXPECT_EQ(probe.classId, kProbe);

    EXPECT_EQ(object->Quit(), kSuiteOk);
    EXPECT_TRUE(exitedWithZero(process->waitFor(std::chrono::seconds(20))));
    // Once the process has gone, the host must drop its hand-over.
    EXPECT_TRUE(waitUntil([&] { return m_host->HandedOver().empty(); })) << "the object went with its process";
}

TEST_F(LinkwellProgramTest, EveryFailingRoadEndsWithZeroAndLeavesNothingBehind) {
    m_host->OpenConnection(5);
    // This first process keeps connection 5 for the whole test, which is why a second hand-over
    // for 5 is refused.
    const auto serving = linkwell({"CID:5", "CLSID:" + kProbe});
    ASSERT_TRUE(waitUntil([&] { return handedOverFive(); }));
    const std::string servingOwner = m_host->HandedOver()[0].owner;

    struct Case {
        const char* label;
        std::vector<std::string> args;
        bool announces;  // it got as far as the component
    };
    // The first three cases fail while parsing or creating, before any contact. The last three
    // announce and then fail at GetConnection or at the hand-over.
    const Case cases[] = {
        {"an unknown class", {"CID:5", "CLSID:{00000000-0000-0000-0000-000000000001}"}, false},
        {"text after the class", {"CID:5", "CLSID:" + kProbe, "x"}, false},
        {"no class at all", {"CID:5"}, false},
        {"a connection the host does not have", {"CID:7", "CLSID:" + kProbe}, true},
        {"no CID: all bits set, no such connection", {"CLSID:" + kProbe}, true},
        {"a hand-over the host refuses: connection 5 has its object", {"CID:5", "CLSID:" + kProbe}, true},
    };
    for (const Case& c : cases) {
        const auto process = linkwell(c.args);
        ASSERT_GT(process->pid(), 0) << c.label;
        EXPECT_TRUE(exitedWithZero(process->waitFor(std::chrono::seconds(20)))) << c.label;
        EXPECT_EQ(announced(process->pid()), c.announces) << c.label;
        // Nothing of it stays: the host lists the serving process's object alone.
        const std::vector<zelwork::HandedOverObject> handed = m_host->HandedOver();
        ASSERT_EQ(handed.size(), 1u) << c.label;
        EXPECT_EQ(handed[0].owner, servingOwner) << c.label;
    }
    // After all the failures, the first process must still serve.
    const std::unique_ptr<IHandedOverObject> object = m_host->HandedOverObjectFor(5);
    ASSERT_NE(object, nullptr);
    ProbeDescription probe;
    EXPECT_EQ(object->Describe(&probe), kSuiteOk) << "the first one still serves";
    EXPECT_EQ(probe.pid, static_cast<uint32_t>(serving->pid()));
    EXPECT_EQ(object->Quit(), kSuiteOk);
    EXPECT_TRUE(exitedWithZero(serving->waitFor(std::chrono::seconds(20))));
}

TEST_F(LinkwellProgramTest, EndsWithZeroOnSigtermAndWhenTheComponentGoes) {
    m_host->OpenConnection(5);
    const auto terminated = linkwell({"CID:5", "CLSID:" + kProbe});
    ASSERT_TRUE(waitUntil([&] { return handedOverFive(); }));
    // Even on SIGTERM the process must exit normally with 0, and the host must drop its object.
    terminated->kill(SIGTERM);
    EXPECT_TRUE(exitedWithZero(terminated->waitFor(std::chrono::seconds(20))));
    EXPECT_TRUE(waitUntil([&] { return m_host->HandedOver().empty(); }));

    const auto orphaned = linkwell({"CID:5", "CLSID:" + kProbe});
    ASSERT_TRUE(waitUntil([&] { return handedOverFive(); }));
    m_host.reset();  // the component leaves the bus
    // When its component leaves the bus, the serving process must exit with 0 too.
    EXPECT_TRUE(exitedWithZero(orphaned->waitFor(std::chrono::seconds(20))));

    // With no host left at all, the process has no one to hand over to and still exits with 0.
    const auto alone = linkwell({"CID:5", "CLSID:" + kProbe});
    EXPECT_TRUE(exitedWithZero(alone->waitFor(std::chrono::seconds(20)))) << "no component to hand over to";
}

TEST(LinkwellFromTheHostsConsole, StartedListedCalledAndDismissed) {
    platform::testing::ScopedZelRoot root;
    // Runs the zelwork program as a child with no arguments; lineStarting waits for an output line
    // with the given prefix and returns it.
    zelwork::testing::HostProcess host(ZELWORK_EXE, {});
    ASSERT_TRUE(host.lineStarting("zelwork window "));
    host.command("host 5");
    const std::optional<std::string> started = host.lineStarting("linkwell for connection 5 started as pid ");
    ASSERT_TRUE(started);
    // The pid is the last space-separated word of the "started" line.
    const std::string pid = started->substr(started->rfind(' ') + 1);
    ASSERT_TRUE(host.lineStarting("connection 5 took object " + kProbe + " at "));

    host.command("objects");
    const std::optional<std::string> listed = host.lineStarting("connection 5: ");
    ASSERT_TRUE(listed);
    // 15 + kProbe.size() covers "connection 5: " (14 characters), the class id, and the space
    // after it.
    EXPECT_EQ(listed->substr(0, 15 + kProbe.size()), "connection 5: " + kProbe + " ");
    EXPECT_NE(listed->find(" /org/orvane/Zelwork/ConnectionObject/Connection_5"), std::string::npos) << *listed;

    host.command("call 5");
    EXPECT_EQ(host.lineStarting("connection 5 answered"),
              "connection 5 answered: connection 5, pid " + pid + ", class " + kProbe);

    // Dismissing makes the host quit and drop its object; after that, both the list and a call
    // report nothing.
    host.command("dismiss 5");
    EXPECT_EQ(host.lineStarting("connection 5: its host quits"), "connection 5: its host quits");
    EXPECT_TRUE(host.lineStarting("connection 5 lost its object"));
    host.command("objects");
    EXPECT_EQ(host.lineStarting("no object"), "no object handed over");
    host.command("call 5");
    EXPECT_EQ(host.lineStarting("connection 5 has"), "connection 5 has no object");
    host.command("quit");
    // The console's quit must end the program with code 0.
    EXPECT_EQ(host.exitCode(), 0);
}

}  // namespace
