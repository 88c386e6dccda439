// CZELDialog: the suite's skinned dialog base. A Qt dialog that is also a window of the message
// model: it owns a window handle (GetSafeHwnd) from construction to destruction, and messages
// sent or posted to that handle -- from its own thread, a worker thread or another process --
// arrive in WindowProc on the GUI thread, as the programs' handlers expect.
//
// Default handling: WM_CLOSE closes the dialog; other messages go to handlers added with
// OnMessage. The window's text follows the dialog's title; ShowWindow and
// SetForegroundWindow from other processes show, restore or raise it.
//
// Threads: the GUI thread (construct, destroy, show).
#pragma once

#include <QDialog>
#include <string>

#include "platform/win/window.h"

namespace platform::ui {

class CZELDialog : public QDialog, public platform::Window {
public:
    // `className` is what FindWindow looks for; Windows' dialog class by default.
    explicit CZELDialog(QWidget* parent = nullptr, std::string className = "#32770");
    ~CZELDialog() override;

    HWND GetSafeHwnd() const { return handle(); }

    // Gives the dialog the suite's skin (skin_manager.h); false without one.
    bool ApplySkin();

    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    void OnShowCommand(int command) override;
    void OnSetForeground() override;

protected:
    bool event(QEvent* event) override;
};

}  // namespace platform::ui
