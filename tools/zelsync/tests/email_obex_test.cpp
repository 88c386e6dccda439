// Whole e-mail sessions with the phone reached through OBEX (its server front over a socket
// pair or a Unix socket) give exactly what the in-process session gives, and a cable pulled
// mid-session leaves both stores for the next session to recover.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "mailstore/mail/testing/mail_fixture.h"
#include "platform/win/testing/scoped_root.h"
#include "tools/phonesim/message_subject.h"
#include "tools/phonesim/phone_store.h"
#include "tools/zelsync/email_session.h"
#include "tools/zelsync/testing/email_world.h"

namespace {

namespace fs = std::filesystem;
using phonesim::PhoneStore;

// The two stores, and one session between them with the phone reached as asked.
class World : public zelsync::testing::EmailWorld {
public:
    // Runs one session with the world's own options, overriding only how the phone is reached, the
    // OBEX packet size, the delivery hook and the line name that kObexLine connects to. Every
    // session, a broken one included, must end with an empty error, so an interrupted session
    // shows up in syncResult and the phone's outcome instead.
    zelsync::EmailSessionReport run(zelsync::PhoneReach reach, uint16_t packetSize,
                                    std::function<bool(int)> beforeDelivery = nullptr, std::string line = "") {
        zelsync::EmailSessionOptions options = this->options();
        options.obexLine = std::move(line);
        options.reach = reach;
        options.obexPacketSize = packetSize;
        options.beforeDelivery = std::move(beforeDelivery);
        zelsync::EmailSessionReport report = zelsync::RunEmailSession(options);
        EXPECT_TRUE(report.error.empty()) << report.error;
        return report;
    }
};

// The same two sessions (a first slow one, then two-way with a change on each side) in a world.
struct Outcome {
    // One summary per session, in the order they ran; the vector is compared whole between
    // reaches.
    std::vector<std::string> reports;
    // The phone store's listing after the last session; kept as a set, so only its contents count
    // and not the order of the listing.
    std::set<std::string> phone;
    // The Maildir's listing after the last session, compared the same way as the phone's.
    std::set<std::string> pc;
};

// Packs everything the reaches must agree on into one string, including how many SyncML messages
// the phone took in and sent and its error text. For example, syncResult 1, alert 201 and 9 added
// toward the phone with nothing replaced or failed gives "1 alert 201 to phone 9/0/0 to pc ...".
// Because reports made with 65535-byte and 255-byte packets must be equal, the OBEX packet size
// may not change these message counts.
std::string summary(const zelsync::EmailSessionReport& r) {
    const zelsync::PairingReport& p = r.pairings.at(0);
    return std::to_string(r.syncResult) + " alert " + std::to_string(p.alert) + " to phone " +
           std::to_string(p.toPhone.done.added) + "/" + std::to_string(p.toPhone.done.replaced) + "/" +
           std::to_string(p.toPhone.failed) + " to pc " + std::to_string(p.toPc.done.added) + "/" +
           std::to_string(p.toPc.done.replaced) + "/" + std::to_string(p.toPc.failed) + " messages " +
           std::to_string(r.phone.messagesIn) + "/" + std::to_string(r.phone.messagesOut) + " " + r.phone.error;
}

Outcome twoSessions(zelsync::PhoneReach reach, uint16_t packetSize) {
    World world;
    for (int i = 0; i < 6; ++i)
        world.dropOnPc("", i, "pc " + std::to_string(i));
    world.dropOnPc(".Work", 7, "pc work");
    for (int i = 0; i < 3; ++i)
        world.addOnPhone("phone " + std::to_string(i));
    Outcome outcome;
    // The first session between the new stores; its summary is expected to begin "1 ".
    outcome.reports.push_back(summary(world.run(reach, packetSize)));
    world.dropOnPc("", 8, "pc later");
    world.addOnPhone("phone later");
    // The second session carries one new message each way.
    outcome.reports.push_back(summary(world.run(reach, packetSize)));
    outcome.phone = world.phoneSide();
    outcome.pc = world.pcSide();
    return outcome;
}

// One way of reaching the phone: a label for SCOPED_TRACE, the reach, and the OBEX packet size
// handed to the session.
struct Reach {
    const char* what;
    zelsync::PhoneReach reach;
    uint16_t packetSize;
};

TEST(EmailObexTest, SessionsThroughObexEndAsTheInProcessOnes) {
    // The in-process run is the reference that every OBEX reach must match exactly, reports
    // included.
    const Outcome inProcess = twoSessions(zelsync::PhoneReach::kInProcess, 65535);
    ASSERT_EQ(inProcess.reports.size(), 2u);
    EXPECT_EQ(inProcess.reports[0].substr(0, 2), "1 ");
    EXPECT_EQ(inProcess.reports[1].substr(0, 2), "1 ");
    EXPECT_EQ(inProcess.phone.size(), 2u + 12u);  // Inbox, Work and every message
    // Packet sizes run from the largest, 65535, down to 255, the size these cases call the
    // smallest.
    const Reach reaches[] = {
        {"socket pair, largest packets", zelsync::PhoneReach::kObexSocketPair, 65535},
        {"socket pair, smallest packets", zelsync::PhoneReach::kObexSocketPair, 255},
        {"Unix socket", zelsync::PhoneReach::kObexUnixSocket, 4096},
    };
    // Each reach builds its own stores inside twoSessions, so nothing carries over from one reach
    // to the next.
    for (const Reach& r : reaches) {
        SCOPED_TRACE(r.what);
        const Outcome obex = twoSessions(r.reach, r.packetSize);
        EXPECT_EQ(obex.reports, inProcess.reports);
        EXPECT_EQ(obex.phone, inProcess.phone);
        EXPECT_EQ(obex.pc, inProcess.pc);
    }
}

// The cable is pulled before the PC's third message; the next session runs whole.
Outcome brokenThenRecovered(zelsync::PhoneReach reach) {
    World world;
    for (int i = 0; i < 6; ++i)
        world.dropOnPc("", i, "pc " + std::to_string(i));
    for (int i = 0; i < 4; ++i)
        world.addOnPhone("phone " + std::to_string(i));
    Outcome outcome;
    // The hook lets only messages numbered below 3 through, so delivery stops at the PC's third
    // message while 1024-byte packets are in use.
    const zelsync::EmailSessionReport broken = world.run(reach, 1024, [](int message) { return message < 3; });
    // The phone itself must record the session as aborted, not just the PC seeing a failure.
    EXPECT_EQ(broken.phone.outcome, phonesim::SessionOutcome::kAborted);
    outcome.reports.push_back(summary(broken));
    // No hook this time, so the session can run to its end.
    outcome.reports.push_back(summary(world.run(reach, 1024)));
    outcome.phone = world.phoneSide();
    outcome.pc = world.pcSide();
    return outcome;
}

TEST(EmailObexTest, ACablePulledMidSessionLeavesTheNextSessionToRecover) {
    const Outcome obex = brokenThenRecovered(zelsync::PhoneReach::kObexSocketPair);
    ASSERT_EQ(obex.reports.size(), 2u);
    // The broken session fails, and the recovery that follows is a slow sync; the twelve
    // characters cover exactly "1 alert 201 ".
    EXPECT_EQ(obex.reports[0].substr(0, 2), "0 ");
    EXPECT_EQ(obex.reports[1].substr(0, 12), "1 alert 201 ");
    // Checks the first and last message that each side made. The search looks for the subject
    // between quote marks, so a subject cannot match just the start of a longer one.
    for (const std::string subject : {"pc 0", "pc 5", "phone 0", "phone 3"}) {
        const std::string quoted = "\"" + subject + "\"";
        EXPECT_TRUE(std::any_of(obex.phone.begin(), obex.phone.end(), [&](const std::string& line) {
            return line.find(quoted) != std::string::npos;
        })) << subject;
        EXPECT_TRUE(std::any_of(obex.pc.begin(), obex.pc.end(), [&](const std::string& line) {
            return line.find(quoted) != std::string::npos;
        })) << subject;
    }
    // The same break and recovery in-process must give the same summaries, the aborted session's
    // included, and the same stores.
    const Outcome inProcess = brokenThenRecovered(zelsync::PhoneReach::kInProcess);
    EXPECT_EQ(obex.reports, inProcess.reports);
    EXPECT_EQ(obex.phone, inProcess.phone);
    EXPECT_EQ(obex.pc, inProcess.pc);
}

// What the PC's engine reported, without the phone's own counts.
std::string pcSummary(const zelsync::EmailSessionReport& r) {
    // Keeps only the PC engine's result and its done totals and failures each way. It leaves out
    // the alert and the phone's message counts, which the wider summary includes.
    const zelsync::PairingReport& p = r.pairings.at(0);
    return std::to_string(r.syncResult) + " to phone " + std::to_string(p.toPhone.done.total()) + "/" +
           std::to_string(p.toPhone.failed) + " to pc " + std::to_string(p.toPc.done.total()) + "/" +
           std::to_string(p.toPc.failed);
}

// Two sessions against a phone served by `phonesim serve` in a process of its own, on a
// pseudo-terminal or a Unix socket, end as the same sessions in-process.
TEST(EmailObexTest, SessionsWithAPhoneServedOnALineEndAsTheInProcessOnes) {
    // The reference and each served world start from the same four PC messages and three phone
    // messages, so their stores can be compared afterwards.
    auto prepare = [](World& world) {
        for (int i = 0; i < 4; ++i)
            world.dropOnPc("", i, "pc " + std::to_string(i));
        for (int i = 0; i < 3; ++i)
            world.addOnPhone("phone " + std::to_string(i));
    };
    World reference;
    prepare(reference);
    std::vector<std::string> expected;
    // The reference runs in-process twice; between the two runs one message is added on the PC
    // only, matching what happens to each served world.
    expected.push_back(pcSummary(reference.run(zelsync::PhoneReach::kInProcess, 65535)));
    reference.dropOnPc("", 9, "pc later");
    expected.push_back(pcSummary(reference.run(zelsync::PhoneReach::kInProcess, 65535)));

    for (const std::string kind : {"--pty", "--socket"}) {
        SCOPED_TRACE(kind);
        World world;
        prepare(world);
        // PHONESIM_EXE is argv[0] and also the path given to posix_spawn, which uses it as given
        // rather than searching PATH. For --socket, the socket path sits next to the phone
        // directory of this iteration's world.
        std::vector<std::string> args = {PHONESIM_EXE, "serve", world.phoneDir().string(), kind};
        if (kind == "--socket")
            args.push_back((world.phoneDir().parent_path() / "phone.sock").string());
        std::vector<char*> argv;
        for (std::string& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        // The pipe carries the child's standard output. Its first line names the line to connect
        // to, and it writes one line for each session that ends.
        int out[2];
        ASSERT_EQ(::pipe(out), 0);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // In the child, the pipe's write end becomes standard output and the read end is closed,
        // so only the parent holds the read end.
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        pid_t pid = 0;
        ASSERT_EQ(::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ), 0);
        posix_spawn_file_actions_destroy(&actions);
        ::close(out[1]);
        FILE* output = ::fdopen(out[0], "r");
        char first[256] = {};
        // Blocks until the phone is serving, so the session cannot try to connect before the line
        // exists.
        ASSERT_NE(std::fgets(first, sizeof first, output), nullptr);  // "serving on LINE"
        std::string line(first);
        // Keeps the text after " on ", which is the line name; pop_back then drops the newline
        // that fgets keeps.
        line = line.substr(line.find(" on ") + 4);
        line.pop_back();

        std::vector<std::string> got;
        // Packets are 512 bytes on the served line, while the reference used 65535; pcSummary
        // leaves out the fields that could differ with that.
        got.push_back(pcSummary(world.run(zelsync::PhoneReach::kObexLine, 512, nullptr, line)));
        char ended[512] = {};
        // Reading the phone's report after each session keeps the pipe in step, so the next fgets
        // reads the second session's report.
        EXPECT_NE(std::fgets(ended, sizeof ended, output), nullptr);  // the phone's own report
        EXPECT_NE(std::string(ended).find("SyncML session completed"), std::string::npos) << ended;
        world.dropOnPc("", 9, "pc later");
        got.push_back(pcSummary(world.run(zelsync::PhoneReach::kObexLine, 512, nullptr, line)));
        EXPECT_NE(std::fgets(ended, sizeof ended, output), nullptr);
        ::kill(pid, SIGTERM);  // it serves until stopped
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        // Closes the read end that fdopen took over.
        std::fclose(output);

        EXPECT_EQ(got, expected);
        EXPECT_EQ(world.phoneSide(), reference.phoneSide());
        EXPECT_EQ(world.pcSide(), reference.pcSide());
    }
}

}  // namespace
