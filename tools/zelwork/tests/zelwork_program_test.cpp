// The zelwork program as the suite's programs and a person meet it: its window found by class,
// the window-message answers a child program expects, commands on stdin, the single-instance
// mutex.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "platform/win/suite_messages.h"
#include "platform/win/window.h"
#include "platform/win/window_messages.h"
#include "tools/zelwork/testing/host_process.h"

namespace {

using namespace platform;

// zelwork as a person drives it.
class HostProcess : public zelwork::testing::HostProcess {
public:
    explicit HostProcess(std::vector<std::string> args) : zelwork::testing::HostProcess(ZELWORK_EXE, std::move(args)) {}
};

// Pumps this thread's messages until `done` or 20 s.
template <typename F>
bool pumpUntil(F done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done() && std::chrono::steady_clock::now() < deadline)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return done();
}

TEST(ZelworkProgramTest, AnswersAChildProgramAsTheMainProgramDoes) {
    ASSERT_TRUE(RegisterSuiteMessages());
    HostProcess host({});
    const std::optional<std::string> started = host.lineStarting("zelwork window ");
    ASSERT_TRUE(started.has_value());
    const HWND main = static_cast<HWND>(std::stoul(started->substr(15)));
    EXPECT_EQ(FindWindow(kMainWindowClass), main);

    // The child's frame, as the e-mail program's.
    Window frame("SALTMARSH_V1.0", "E-mailSync");
    const UINT getAppHwnd = RegisterWindowMessage("ZELM_GETAPPHWND");
    const UINT syncEnable = RegisterWindowMessage("ZEL_SYNC_ENABLE");
    const UINT canClose = RegisterWindowMessage("ZELM_CANCLOSE");
    HWND accessWindow = 0;
    bool closeAsked = false;
    bool appClose = false;
    frame.OnMessage(getAppHwnd, [&](WPARAM, LPARAM l) {
        accessWindow = static_cast<HWND>(l);
        return LRESULT{0};
    });
    frame.OnMessage(RegisterWindowMessage("ZELM_APPCLOSE"), [&](WPARAM, LPARAM) {
        appClose = true;
        return LRESULT{0};
    });
    frame.OnMessage(canClose, [&](WPARAM, LPARAM) {
        closeAsked = true;
        PostMessage(main, canClose, 3, static_cast<LPARAM>(frame.handle()));  // a sync runs
        return LRESULT{0};
    });

    EXPECT_EQ(SendMessage(main, WM_APP, frame.handle()), 1);
    host.command("show off");
    ASSERT_TRUE(host.lineStarting("show off"));
    EXPECT_EQ(SendMessage(main, WM_APP, frame.handle()), 0);
    // The answer comes as a message of its own, before the send returns.
    EXPECT_EQ(SendMessageEx(main, getAppHwnd, 7, static_cast<LPARAM>(frame.handle())).delivered, true);
    EXPECT_EQ(accessWindow, main);
    EXPECT_EQ(SendMessage(accessWindow, syncEnable, 0, static_cast<LPARAM>(frame.handle())), 0);
    host.command("busy on");
    ASSERT_TRUE(host.lineStarting("busy on"));
    EXPECT_EQ(SendMessage(accessWindow, syncEnable, 0, static_cast<LPARAM>(frame.handle())), 1);
    EXPECT_EQ(SendMessage(accessWindow, syncEnable, 1, static_cast<LPARAM>(frame.handle())), 0);

    host.command("post " + std::to_string(frame.handle()) + " ZELM_CANCLOSE");
    ASSERT_TRUE(pumpUntil([&] { return closeAsked; }));
    const std::string answer = "received ZELM_CANCLOSE wParam=3 lParam=" + std::to_string(frame.handle());
    EXPECT_EQ(host.lineStarting("received ZELM_CANCLOSE"), answer);

    ASSERT_TRUE(PostMessage(main, RegisterWindowMessage("ZELM_ASKCLOSE"), frame.handle(), 0));
    EXPECT_TRUE(pumpUntil([&] { return appClose; }));

    // A child program gets this window's handle last on its command line.
    host.command("start /bin/echo child");
    EXPECT_EQ(host.lineStarting("child"), "child WND:" + std::to_string(main));

    host.command("attach socket:/nonexistent/phone");
    EXPECT_TRUE(host.lineStarting("attach failed: "));
    host.command("phones");
    EXPECT_EQ(host.lineStarting("no phone"), "no phone attached");

    // One host at a time.
    HostProcess second({});
    EXPECT_TRUE(second.lineStarting("zelwork: another host runs"));
    EXPECT_EQ(second.exitCode(), 1);

    host.command("quit");
    EXPECT_EQ(host.exitCode(), 0);
}

}  // namespace
