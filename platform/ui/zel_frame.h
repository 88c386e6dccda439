// CZELFrame: the suite's skinned main-window base (the e-mail program's frame). A Qt main
// window that is also a window of the message model, like CZELDialog (see there): a handle for
// its life, messages in WindowProc on the GUI thread, WM_CLOSE closes it.
//
// EnableCloseButton switches the caption's close button off and on ("ZELM_ENABLECLOSE");
// while it is off, the user cannot close the frame from the caption.
//
// Threads: the GUI thread.
#pragma once

#include <QMainWindow>
#include <string>

#include "platform/win/window.h"

namespace platform::ui {

class CZELFrame : public QMainWindow, public platform::Window {
public:
    // `className` is the frame's window class ("SALTMARSH_V1.0").
    explicit CZELFrame(std::string className, QWidget* parent = nullptr);
    ~CZELFrame() override;

    HWND GetSafeHwnd() const { return handle(); }
    bool ApplySkin();

    void EnableCloseButton(bool enable);
    bool CloseButtonEnabled() const { return m_closeEnabled; }

    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    void OnShowCommand(int command) override;
    void OnSetForeground() override;

protected:
    bool event(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    bool m_closeEnabled = true;
    bool m_closingByMessage = false;
};

}  // namespace platform::ui
