// CMainFrame: the program's frame, window class "SALTMARSH_V1.0", 400 x 310, without a maximise
// box, a child of the main program's window when it started the program. It speaks the suite's
// window messages through FrameProtocol, holds the view, and carries the frame commands: 1052
// the settings dialog, 1032 the About box, 1053 nothing.
//
// Threads: the user-interface thread.
#pragma once

#include <memory>

#include "mailsync/core/frame_protocol.h"
#include "mailsync/ui/saltmarsh_view.h"
#include "platform/ui/zel_frame.h"

namespace saltmarsh {

inline constexpr int kCommandSettings = 1052;
inline constexpr int kCommandAbout = 1032;
inline constexpr int kCommandNothing = 1053;

class CMainFrame : public platform::ui::CZELFrame {
public:
    // `mainWindow` is the main program's window from "WND:" (0 when started alone).
    CMainFrame(platform::HWND mainWindow, ViewServices services, IWindowMessenger& messenger);
    ~CMainFrame() override;

    CSaltmarshView* view() const { return m_view; }
    FrameProtocol& protocol() { return *m_protocol; }
    void onCommand(int command);
    // The About box's text (three lines).
    static QString AboutText();

    platform::LRESULT WindowProc(platform::UINT message, platform::WPARAM wParam, platform::LPARAM lParam) override;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    std::unique_ptr<FrameProtocol> m_protocol;
    CSaltmarshView* m_view = nullptr;
    bool m_closing = false;  // the main program (or no main program) decided: close for real
};

}  // namespace saltmarsh
