// The hand-over to an updater: through the main program when it runs ("RunUpdate", then
// "ZEL_CLOSE_FROM_UPDATE"), else directly; and the main program's messages.
#include "updatecheck/core/hand_over.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <chrono>

#include "platform/win/window.h"
#include "platform/win/window_messages.h"

namespace watchtower {
namespace {

using platform::LPARAM;
using platform::LRESULT;
using platform::UINT;
using platform::WPARAM;

// The main program's window, recording what it receives.
class MainWindow : public platform::Window {
public:
    // A platform window under a test class name. The destructor destroys it, so no window outlives
    // its test.
    MainWindow() : platform::Window("Orvane_Kestrel_Main_Class_Test") {}
    ~MainWindow() override { DestroyWindow(); }
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        received.push_back({message, wParam, lParam});
        // Records every message in arrival order and answers 1 to each.
        return 1;
    }
    struct Message {
        UINT message;
        WPARAM wParam;
        LPARAM lParam;
        bool operator==(const Message&) const = default;
    };
    std::vector<Message> received;
};

// Posted messages arrive only while events are processed. This runs the Qt event loop in 10 ms
// slices until `done` holds or 20 seconds pass, then reports `done` once more.
bool pumpUntil(const std::function<bool()>& done) {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done() && std::chrono::steady_clock::now() < limit) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return done();
}

// A fake HandOverOps that returns the configured answers and records each path written or started,
// so a test sees which branch ran.
struct Recorder {
    bool running = false;
    bool writable = true;
    platform::Status startResult;
    std::vector<std::string> written;
    std::vector<std::string> started;

    // The lambdas capture this, so the Recorder must outlive the ops it hands out.
    HandOverOps ops() {
        HandOverOps o;
        o.mainProgramRunning = [this] { return running; };
        o.writeRunUpdate = [this](std::string_view p) {
            written.emplace_back(p);
            return writable;
        };
        o.startUpdater = [this](const std::string& p) {
            started.push_back(p);
            return startResult;
        };
        return o;
    }
};

TEST(HandOver, UpdaterPathsFollowTheInstallFolder) {
    // The folder already ends with "/", and the name is appended as is.
    EXPECT_EQ(UpdaterPath("/opt/zelwork/", PanelKind::kFullUpdate), "/opt/zelwork/zelfull");
    EXPECT_EQ(UpdaterPath("/opt/zelwork/", PanelKind::kWidgetUpdate), "/opt/zelwork/tidewater");
}

TEST(HandOver, WithTheMainProgramRunningItIsToldWhomToStart) {
    MainWindow main;
    MainProgramLink link(main.handle());
    Recorder r;
    r.running = true;
    // With the main program running and its window known, RunUpdate is written with the path and
    // nothing is started.
    const HandOverResult result = HandOverToUpdater("/opt/zelwork/tidewater", link, r.ops());
    EXPECT_EQ(result.outcome, HandOverResult::Outcome::kMainProgramAsked);
    EXPECT_EQ(r.written, std::vector<std::string>{"/opt/zelwork/tidewater"});
    EXPECT_TRUE(r.started.empty());
    // ASSERT, so front() is never read from an empty vector.
    ASSERT_TRUE(pumpUntil([&] { return !main.received.empty(); }));
    const MainWindow::Message asked{MainProgramLink::CloseFromUpdateMessage(), 0, 0};
    EXPECT_EQ(main.received.front(), asked);
}

TEST(HandOver, FailuresAreReportedNotSwallowed) {
    struct Case {
        const char* name;
        bool running;
        bool mainWindow;
        bool writable;
        platform::Status start;
        HandOverResult::Outcome outcome;
        size_t writes;
        size_t starts;
    };
    // Each case gives: running, window handle given, RunUpdate writable, start status, expected
    // outcome, write count and start count.
    const Case cases[] = {
        {"no main program: started", false, false, true, platform::Status::Ok(),
         HandOverResult::Outcome::kUpdaterStarted, 0, 1},
        {"no main program: start fails", false, false, true, platform::Status::Error("no such file"),
         HandOverResult::Outcome::kUpdaterNotStarted, 0, 1},
        {"running, window unknown", true, false, true, platform::Status::Ok(), HandOverResult::Outcome::kCloseNotAsked,
         1, 0},
        {"running, RunUpdate not written: not asked", true, true, false, platform::Status::Ok(),
         HandOverResult::Outcome::kCloseNotAsked, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MainWindow main;
        // Without mainWindow the link holds 0, so AskCloseForUpdate fails without posting.
        MainProgramLink link(c.mainWindow ? main.handle() : 0);
        Recorder r;
        r.running = c.running;
        r.writable = c.writable;
        r.startResult = c.start;
        const HandOverResult result = HandOverToUpdater("/opt/zelwork/zelfull", link, r.ops());
        EXPECT_EQ(result.outcome, c.outcome);
        EXPECT_EQ(r.written.size(), c.writes);
        EXPECT_EQ(r.started.size(), c.starts);
        // The start status's reason is handed back unchanged.
        if (c.outcome == HandOverResult::Outcome::kUpdaterNotStarted) {
            EXPECT_EQ(result.reason, "no such file");
        }
        // Gives any stray post a chance to arrive. No case may reach the window, including the one
        // where the window exists but RunUpdate could not be written.
        QCoreApplication::processEvents();
        EXPECT_TRUE(main.received.empty());
    }
}

TEST(MainProgramLink, TheMainProgramHearsOfTheWindowAndItsRequests) {
    MainWindow main;
    MainProgramLink link(main.handle());
    const platform::HWND dialog = 0x12345;
    // The three notifications come from MainWindowLink and are posted before the request, in this
    // order.
    link.NotifyCreated(dialog);
    link.NotifyDestroyed(dialog);
    link.AnswerCanClose(dialog);
    EXPECT_TRUE(link.RunBinaryUpdate(2));
    // Waits for all four, which must arrive in posting order.
    ASSERT_TRUE(pumpUntil([&] { return main.received.size() == 4; }));
    const std::vector<MainWindow::Message> expected = {
        {platform::WM_APP, dialog, 0},
        {platform::WM_APP + 1, dialog, 0},
        {MainProgramLink::CanCloseMessage(), 1, static_cast<LPARAM>(dialog)},
        {MainProgramLink::RunBinaryUpdateMessage(), 1, 2},
    };
    EXPECT_EQ(main.received, expected);

    // With handle 0 the notifications are still callable, and both requests report failure.
    MainProgramLink alone(0);
    alone.NotifyCreated(dialog);
    alone.AnswerCanClose(dialog);
    EXPECT_FALSE(alone.RunBinaryUpdate(2));
    EXPECT_FALSE(alone.AskCloseForUpdate());
    // A handle 100 steps of 1 << kHandlePidBits away from the live one names no window, so the
    // post cannot be delivered.
    MainProgramLink gone(main.handle() + (1u << platform::kHandlePidBits) * 100);
    EXPECT_FALSE(gone.AskCloseForUpdate());
}

}  // namespace
}  // namespace watchtower
