// MainWindowLink: what a child program of the suite's main program tells the main program's
// window, whose handle came on the command line ("WND:"; 0 without a main program): its own
// windows' creation and end (WM_APP, WM_APP+1, wParam = the child's window) and the answer to
// "ZELM_CANCLOSE" (the child may always be closed: posted back with wParam 1, lParam = the
// child's window). The main program is never waited for beyond the message itself.
//
// Threads: the thread of the child's windows.
#pragma once

#include <string_view>

#include "platform/win/win_types.h"

namespace clientcommon {

class MainWindowLink {
public:
    explicit MainWindowLink(platform::HWND mainWindow) : m_main(mainWindow) {}

    platform::HWND mainWindow() const { return m_main; }

    // WM_APP / WM_APP + 1 sent with `window`, when the main program's window exists.
    void NotifyCreated(platform::HWND window);
    void NotifyDestroyed(platform::HWND window);
    // "ZELM_CANCLOSE" answered for `window`. Nothing without a main program.
    void AnswerCanClose(platform::HWND window);

    static platform::UINT CanCloseMessage();

    // Sends the registered message `name` (wParam 0, lParam 0) to the main program's top-level
    // window found by its class ("Orvane_Kestrel_Main_Class"), whichever window the command line
    // named. False when there is no such window or it did not take the message.
    static bool SendToMainWindowClass(std::string_view name);

protected:
    platform::HWND m_main;
};

}  // namespace clientcommon
