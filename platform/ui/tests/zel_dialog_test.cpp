// The skinned dialog and frame as windows of the message model, on the offscreen platform:
// messages from a worker thread and from another process reach their handlers on the GUI
// thread.
#include "platform/ui/zel_dialog.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QTimer>
#include <thread>

#include "platform/ui/zel_frame.h"
#include "platform/win/testing/child_process.h"
#include "platform/win/window_messages.h"

namespace platform::ui {
namespace {

// Runs the GUI thread's message loop until a handler posts the quit, or 20 s at most (a
// fault then shows in the expectations, not as a hang).
void runUntilQuit() {
    QTimer watchdog;
    watchdog.setSingleShot(true);
    // The watchdog posts a quit with -1, so the loop ends even if no handler ever quits.
    QObject::connect(&watchdog, &QTimer::timeout, [] { PostQuitMessage(-1); });
    watchdog.start(20000);
    RunMessageLoop();
}

// The worker's SendMessage blocks until the GUI thread runs the handler. Its PostMessage then
// queues a second call, and that call quits the loop.
TEST(CZELDialog, HandlesMessagesFromAWorkerThreadOnTheGuiThread) {
    CZELDialog dialog;
    dialog.setWindowTitle(QStringLiteral("Update"));
    dialog.show();
    const UINT canClose = RegisterWindowMessage("ZELM_CANCLOSE");
    std::thread::id handledOn;
    std::vector<LPARAM> posted;
    // wParam 0 marks the posted call. The sent call (wParam 1) only returns 3.
    dialog.OnMessage(canClose, [&](WPARAM w, LPARAM l) {
        handledOn = std::this_thread::get_id();
        if (w == 0) {
            posted.push_back(l);
            PostQuitMessage(0);
        }
        return LRESULT{3};
    });
    LRESULT sentResult = 0;
    std::thread worker([&] {
        sentResult = SendMessage(dialog.GetSafeHwnd(), canClose, 1, 0);
        PostMessage(dialog.GetSafeHwnd(), canClose, 0, 42);
    });
    runUntilQuit();
    // Joined after the loop, because the worker's SendMessage cannot return until the loop has run
    // the handler.
    worker.join();
    EXPECT_EQ(sentResult, 3);
    EXPECT_EQ(posted, std::vector<LPARAM>{42});
    EXPECT_EQ(handledOn, std::this_thread::get_id());
    EXPECT_EQ(GetWindowText(dialog.GetSafeHwnd()), "Update") << "the title is the window text";
    // "#32770" is the class name the dialog is found by.
    EXPECT_EQ(FindWindow("#32770"), dialog.GetSafeHwnd());

    EXPECT_TRUE(dialog.isVisible());
    // Sent on the test thread, so the handler runs before SendMessage returns.
    SendMessage(dialog.GetSafeHwnd(), WM_CLOSE);
    EXPECT_FALSE(dialog.isVisible()) << "WM_CLOSE closes the dialog";
}

TEST(CZELDialog, HandlesMessagesFromAnotherProcess) {
    CZELDialog dialog(nullptr, "ZEL_TEST_DIALOG");
    dialog.setWindowTitle(QStringLiteral("Manage to Web account"));
    dialog.show();
    const UINT postToWeb = RegisterWindowMessage("ZELM_POSTOWEB");
    std::vector<std::pair<WPARAM, LPARAM>> seen;
    dialog.OnMessage(postToWeb, [&](WPARAM w, LPARAM l) {
        seen.emplace_back(w, l);
        PostQuitMessage(0);
        // Returns w + l, so the child's printed 42 (30 + 12) shows that both parameters crossed
        // over.
        return static_cast<LRESULT>(w + l);
    });
    const std::string hwnd = std::to_string(dialog.GetSafeHwnd());
    {
        testing::ChildProcess sender(UI_TEST_SENDER, {"send", hwnd, "ZELM_POSTOWEB", "30", "12"});
        runUntilQuit();
        // The child prints its result only after this process's loop has run the handler.
        EXPECT_EQ(sender.readLine(), "result 42");
    }
    {
        testing::ChildProcess sender(UI_TEST_SENDER, {"post", hwnd, "ZELM_POSTOWEB", "5", "-1"});
        // A post returns before it is handled, so the child reports before the loop runs.
        EXPECT_EQ(sender.readLine(), "posted");
        runUntilQuit();
    }
    EXPECT_EQ(seen, (std::vector<std::pair<WPARAM, LPARAM>>{{30, 12}, {5, -1}}));
    // A third process reads the title back through the window text.
    testing::ChildProcess reader(UI_TEST_SENDER, {"text", hwnd});
    EXPECT_EQ(reader.readLine(), "text Manage to Web account");
}

TEST(CZELFrame, CloseButtonAndClosingByMessage) {
    CZELFrame frame("SALTMARSH_V1.0");
    frame.setWindowTitle(QStringLiteral("E-mailSync"));
    frame.resize(400, 310);
    frame.show();
    EXPECT_EQ(FindWindow("SALTMARSH_V1.0"), frame.GetSafeHwnd());
    // Toggling the close-button hint changes the frame's window flags. Through both switches the
    // frame must stay shown and not minimized.
    frame.EnableCloseButton(false);
    EXPECT_FALSE(frame.windowFlags().testFlag(Qt::WindowCloseButtonHint));
    EXPECT_TRUE(frame.isVisible()) << "switching the close button keeps the frame shown";
    frame.EnableCloseButton(true);
    EXPECT_TRUE(frame.windowFlags().testFlag(Qt::WindowCloseButtonHint));
    EXPECT_FALSE(IsIconic(frame.GetSafeHwnd()));
    // WM_CLOSE sent through the message model closes the frame, just as its close button would.
    SendMessage(frame.GetSafeHwnd(), WM_CLOSE);
    EXPECT_FALSE(frame.isVisible());
}

}  // namespace
}  // namespace platform::ui
