// The e-mail program's side of the suite's window messages: what its frame asks the main
// program and answers it. The frame window, the main program's window (from "WND:"; 0 when
// started alone) and the access window (the window that rules phone access, told by the main
// program through "ZELM_GETAPPHWND") are the state, with the frame's close state (CloseState).
//
// Ownership: borrows the messenger, which outlives the protocol. Threads: the user-interface
// thread only (the frame's window procedure calls it).
#pragma once

#include <functional>
#include <string>

#include "platform/win/win_types.h"

namespace saltmarsh {

// How the protocol reaches windows; the program's is WindowMessenger (platform/win), tests give
// their own. Registered messages go by name.
class IWindowMessenger {
public:
    virtual ~IWindowMessenger() = default;
    virtual platform::LRESULT send(platform::HWND to, platform::UINT message, platform::WPARAM wParam,
                                   platform::LPARAM lParam) = 0;
    virtual void post(platform::HWND to, platform::UINT message, platform::WPARAM wParam, platform::LPARAM lParam) = 0;
    virtual bool isWindow(platform::HWND window) = 0;
};

// Over platform/win's SendMessage, PostMessage and IsWindow.
class WindowMessenger : public IWindowMessenger {
public:
    platform::LRESULT send(platform::HWND to, platform::UINT message, platform::WPARAM wParam,
                           platform::LPARAM lParam) override;
    void post(platform::HWND to, platform::UINT message, platform::WPARAM wParam, platform::LPARAM lParam) override;
    bool isWindow(platform::HWND window) override;
};

// Whether the frame may close now; its value travels to the main program as the wParam of
// "ZELM_CANCLOSE", hence the fixed numbers.
enum class CloseState : int {
    kIdle = 1,     // no sync runs: the frame closes when asked
    kSyncing = 3,  // a sync runs: closing waits for its end
};

class FrameProtocol {
public:
    FrameProtocol(IWindowMessenger& messenger, platform::HWND frame, platform::HWND mainWindow);

    // Asked once the frame exists: whether it may show itself (WM_APP to the main program; a
    // nonzero answer shows it). Without a live main program it shows.
    bool mayShow();

    // "ZELM_APPCANSYNC" from the view: wParam 1 before a sync (0 allows it), 0 after it.
    platform::LRESULT appCanSync(platform::WPARAM wParam);

    // Messages from the main program; each returns the frame's answer. `closeNow` is set when
    // the frame is to close (ZELM_APPCLOSE while idle); `enableClose` gets ZELM_ENABLECLOSE's flag.
    // Any other message is not the protocol's (nullopt-like: handled = false).
    struct Handled {
        bool handled = false;
        platform::LRESULT answer = 0;
        bool closeNow = false;
    };
    Handled onMessage(platform::UINT message, platform::WPARAM wParam, platform::LPARAM lParam);
    std::function<void(bool)> enableClose;  // called for ZELM_ENABLECLOSE

    // WM_CLOSE on the frame (the folder settings are saved before): true when it closes now
    // (no main program), false when the main program was asked ("ZELM_ASKCLOSE") and decides.
    bool onCloseRequest();

    CloseState closeState() const { return m_closeState; }
    void setCloseState(CloseState state) { m_closeState = state; }
    platform::HWND accessWindow() const { return m_accessWindow; }
    platform::HWND mainWindow() const { return m_main; }

private:
    IWindowMessenger& m_messenger;
    platform::HWND m_frame;
    platform::HWND m_main;
    platform::HWND m_accessWindow = 0;
    CloseState m_closeState = CloseState::kIdle;
    platform::UINT m_appCanSync, m_appClose, m_askClose, m_canClose, m_enableClose, m_getAppHwnd, m_syncEnable;
};

// The main program's window handle from a command line: "WND:" followed by decimal digits,
// anywhere on it; 0 when absent or not a number.
platform::HWND MainWindowFromCommandLine(const std::string& commandLine);

}  // namespace saltmarsh
