// The other process of the message tests: one top-level window of the class given as argv[1]
// (text "peer window text"), whose handle it prints as "hwnd <n>" once the window can be
// reached. Its messages:
//   "ZELM_TEST_ECHO" (sent)     returns wParam + 2 * lParam
//   WM_APP + 1 (sent)           returns 0x1234 (a message that travels by number)
//   "ZELM_GETAPPHWND" (sent)    with wParam 7: before returning, sends "ZELM_GETAPPHWND" back to
//                               the window lParam with lParam = its own handle (the main
//                               program's answer); returns 1 when that answer was delivered
//   "ZELM_TEST_POST" (posted)   posts "ZELM_TEST_ACK" to the window wParam with the same lParam
//   "ZELM_TEST_HANG" (posted)   prints "hanging" and blocks the window's thread for good
//   "ZELM_TEST_KILLME" (sent)   the process kills itself with SIGKILL while handling it
//   "ZELM_TEST_DESTROY"         destroys the window, prints "destroyed"; the process stays
//   "ZELM_TEST_QUIT"            ends the message loop
#include <signal.h>
#include <unistd.h>

#include <QCoreApplication>
#include <cstdio>
#include <string>

#include "platform/win/window.h"
#include "platform/win/window_messages.h"

using namespace platform;

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const std::string cls = argc > 1 ? argv[1] : "ZelTestPeer";
    Window window(cls, "peer window text");
    const UINT getAppHwnd = RegisterWindowMessage("ZELM_GETAPPHWND");
    const UINT ack = RegisterWindowMessage("ZELM_TEST_ACK");
    window.OnMessage(RegisterWindowMessage("ZELM_TEST_ECHO"),
                     [](WPARAM w, LPARAM l) { return static_cast<LRESULT>(w) + 2 * l; });
    window.OnMessage(WM_APP + 1, [](WPARAM, LPARAM) { return LRESULT{0x1234}; });
    window.OnMessage(getAppHwnd, [&](WPARAM w, LPARAM l) -> LRESULT {
        if (w != 7) {
            return 0;
        }
        const SendOutcome answer =
            SendMessageEx(static_cast<HWND>(l), getAppHwnd, 0, static_cast<LPARAM>(window.handle()));
        return answer.delivered ? 1 : 2;
    });
    window.OnMessage(RegisterWindowMessage("ZELM_TEST_POST"), [&](WPARAM w, LPARAM l) {
        PostMessage(static_cast<HWND>(w), ack, 0, l);
        return LRESULT{0};
    });
    window.OnMessage(RegisterWindowMessage("ZELM_TEST_HANG"), [](WPARAM, LPARAM) -> LRESULT {
        std::printf("hanging\n");
        std::fflush(stdout);
        for (;;) {
            ::pause();
        }
    });
    window.OnMessage(RegisterWindowMessage("ZELM_TEST_KILLME"), [](WPARAM, LPARAM) -> LRESULT {
        ::raise(SIGKILL);
        return 0;
    });
    window.OnMessage(RegisterWindowMessage("ZELM_TEST_DESTROY"), [&](WPARAM, LPARAM) {
        window.DestroyWindow();
        std::printf("destroyed\n");
        std::fflush(stdout);
        return LRESULT{0};
    });
    window.OnMessage(RegisterWindowMessage("ZELM_TEST_QUIT"), [](WPARAM, LPARAM) {
        PostQuitMessage(0);
        return LRESULT{0};
    });
    std::printf("hwnd %u\n", window.handle());
    std::fflush(stdout);
    return RunMessageLoop();
}
