// The frame's side of the suite's window messages, against a scripted main program.
#include "mailsync/core/frame_protocol.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/win/registered_message.h"

namespace saltmarsh {
namespace {

using platform::HWND;
using platform::LPARAM;
using platform::LRESULT;
using platform::UINT;
using platform::WPARAM;

// Arbitrary distinct handles; isWindow knows only kMain and kAccess, so kFrame is never a window
// to the suite.
constexpr HWND kFrame = 0x100001;
constexpr HWND kMain = 0x200001;
constexpr HWND kAccess = 0x300001;

// Records every message; the main program answers "ZELM_GETAPPHWND" by sending it back to the
// frame with the access window, and the access window answers "ZEL_SYNC_ENABLE" with `enable`.
struct ScriptedSuite : IWindowMessenger {
    // Set after the frame is built; send needs it to answer ZELM_GETAPPHWND by calling back into
    // the frame.
    FrameProtocol* frame = nullptr;
    // Zero makes the main program stay silent, so the frame never learns an access window.
    HWND accessToTell = kAccess;
    LRESULT enable = 0;
    // The answer to WM_APP, which mayShow reads.
    LRESULT showAnswer = 1;
    std::vector<std::string> log;

    LRESULT send(HWND to, UINT message, WPARAM wParam, LPARAM lParam) override {
        // WM_APP is no registered message, so its name is given here for the log.
        const std::string name = message == platform::WM_APP ? "WM_APP" : platform::RegisteredMessageName(message);
        log.push_back("send " + name + " " + std::to_string(wParam) + "," + std::to_string(lParam));
        if (name == "ZELM_GETAPPHWND" && to == kMain && accessToTell != 0) {
            // The reply arrives inside send, so the frame knows the access window before its send
            // returns.
            frame->onMessage(message, 0, static_cast<LPARAM>(accessToTell));
        }
        if (name == "ZEL_SYNC_ENABLE") {
            return enable;
        }
        return name == "WM_APP" ? showAnswer : 0;
    }
    void post(HWND, UINT message, WPARAM wParam, LPARAM lParam) override {
        log.push_back("post " + platform::RegisteredMessageName(message) + " " + std::to_string(wParam) + "," +
                      std::to_string(lParam));
    }
    bool isWindow(HWND window) override { return window == kMain || window == kAccess; }
};

UINT msg(const char* name) {
    return platform::RegisterWindowMessage(name);
}

TEST(FrameProtocol, CanSyncAsksTheAccessWindow) {
    ScriptedSuite suite;
    FrameProtocol frame(suite, kFrame, kMain);
    suite.frame = &frame;

    // Argument 1 sends ZEL_SYNC_ENABLE with wParam 0, and argument 0 sends wParam 1; each call
    // asks the main program again with wParam 7 and the frame's handle.
    EXPECT_EQ(frame.appCanSync(1), 0);  // allowed
    EXPECT_EQ(frame.accessWindow(), kAccess);
    suite.enable = 1;
    EXPECT_EQ(frame.appCanSync(1), 1);   // another program holds the phone
    EXPECT_EQ(frame.appCanSync(0), -1);  // after a sync: told, answer -1
    const std::vector<std::string> expected = {
        "send ZELM_GETAPPHWND 7," + std::to_string(kFrame), "send ZEL_SYNC_ENABLE 0," + std::to_string(kFrame),
        "send ZELM_GETAPPHWND 7," + std::to_string(kFrame), "send ZEL_SYNC_ENABLE 0," + std::to_string(kFrame),
        "send ZELM_GETAPPHWND 7," + std::to_string(kFrame), "send ZEL_SYNC_ENABLE 1," + std::to_string(kFrame),
    };
    EXPECT_EQ(suite.log, expected);
}

TEST(FrameProtocol, WithoutMainProgramOrAccessWindowTheAnswerIsBusy) {
    ScriptedSuite suite;
    FrameProtocol alone(suite, kFrame, 0);
    // With no main program nothing is sent at all; the answer is -1 at once.
    EXPECT_EQ(alone.appCanSync(1), -1);
    EXPECT_TRUE(suite.log.empty());
    EXPECT_TRUE(alone.mayShow());
    EXPECT_TRUE(alone.onCloseRequest());  // no main program: closes at once

    suite.accessToTell = 0;  // the main program never names an access window
    FrameProtocol frame(suite, kFrame, kMain);
    suite.frame = &frame;
    EXPECT_EQ(frame.appCanSync(1), -1);
}

TEST(FrameProtocol, ClosingGoesThroughTheMainProgramAndNeverDuringASync) {
    ScriptedSuite suite;
    FrameProtocol frame(suite, kFrame, kMain);
    suite.frame = &frame;
    bool closeEnabled = true;
    frame.enableClose = [&](bool enabled) { closeEnabled = enabled; };

    // With a main program the frame does not close itself; it posts ZELM_ASKCLOSE with its handle
    // and waits.
    EXPECT_FALSE(frame.onCloseRequest());
    EXPECT_EQ(suite.log.back(), "post ZELM_ASKCLOSE " + std::to_string(kFrame) + ",0");

    frame.setCloseState(CloseState::kSyncing);
    // During a sync, the main program's close request is refused, and the answer to ZELM_CANCLOSE
    // is wParam 3; when idle it is 1.
    EXPECT_FALSE(frame.onMessage(msg("ZELM_APPCLOSE"), 0, 0).closeNow);
    frame.onMessage(msg("ZELM_CANCLOSE"), 0, 0);
    EXPECT_EQ(suite.log.back(), "post ZELM_CANCLOSE 3," + std::to_string(kFrame));
    frame.setCloseState(CloseState::kIdle);
    EXPECT_TRUE(frame.onMessage(msg("ZELM_APPCLOSE"), 0, 0).closeNow);
    frame.onMessage(msg("ZELM_CANCLOSE"), 0, 0);
    EXPECT_EQ(suite.log.back(), "post ZELM_CANCLOSE 1," + std::to_string(kFrame));

    // wParam 0 turns the close control off through the enableClose callback.
    frame.onMessage(msg("ZELM_ENABLECLOSE"), 0, 0);
    EXPECT_FALSE(closeEnabled);
    // A registered message the frame does not know is left unhandled.
    EXPECT_FALSE(frame.onMessage(msg("ZELM_POSTOWEB"), 0, 0).handled);

    suite.showAnswer = 0;
    // A zero answer to WM_APP forbids showing the frame.
    EXPECT_FALSE(frame.mayShow());
}

TEST(FrameProtocol, MainWindowFromTheCommandLine) {
    // The number after "WND:" is read wherever it stands in the command line.
    EXPECT_EQ(MainWindowFromCommandLine("saltmarsh WND:4194305"), 4194305u);
    EXPECT_EQ(MainWindowFromCommandLine("--x WND:12 --y"), 12u);
    EXPECT_EQ(MainWindowFromCommandLine("saltmarsh"), 0u);
    // No digits, or a number too large, gives 0, which means no main program.
    EXPECT_EQ(MainWindowFromCommandLine("WND:"), 0u);
    EXPECT_EQ(MainWindowFromCommandLine("WND:99999999999"), 0u);
}

}  // namespace
}  // namespace saltmarsh
