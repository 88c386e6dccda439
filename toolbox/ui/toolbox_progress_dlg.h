// CToolboxProgressDlg: what the toolbox installer's install and remove windows share -- the
// caption "Toolbox", a centred status label (control 1002), a progress bar, the Cancel button
// (1004), the main program told of the window's creation and end (WM_APP, WM_APP+1) and
// answered on "ZELM_CANCLOSE", timer 1 whose first tick starts the window's work, Enter,
// Escape, Space and Alt+F4 swallowed, and the end: Cancel or closing the window ends at once.
// To end is to destroy the window and post the quit message (the program's exit code 0).
//
// Ownership: borrows the application state (outlives the window). Threads: the GUI thread.
#pragma once

#include <functional>
#include <string>

#include "clientcommon/main_window_link.h"
#include "platform/ui/zel_dialog.h"
#include "platform/win/file_system.h"
#include "toolbox/core/cobble_app.h"

class QLabel;
class QPushButton;

namespace platform::ui {
class CProgressCtrl;
}

namespace cobble {

// What the windows do beyond themselves; the defaults are the real ones, tests replace them.
struct ToolboxServices {
    // The file system installs and removals go through.
    platform::FileSystem* files = &platform::DefaultFileSystem();
    // Ends the program with an exit code; the quit message when not set.
    std::function<void(int)> end;
};

class CToolboxProgressDlg : public platform::ui::CZELDialog {
public:
    static constexpr platform::UINT WM_COMMAND = 0x0111;
    static constexpr platform::WPARAM IDC_CANCEL = 1004;
    static constexpr platform::UINT_PTR kTimerId = 1;
    static constexpr QSize kClientSize{320, 118};

    ~CToolboxProgressDlg() override;

    // Shows the window, tells the main program and starts timer 1.
    void Start();

    QLabel* statusLabel() const { return m_status; }
    QLabel* bytesLabel() const { return m_bytes; }
    platform::ui::CProgressCtrl* progressBar() const { return m_progress; }
    QPushButton* cancelButton() const { return m_cancel; }
    bool ended() const { return m_ended; }

protected:
    // `withBytes`: the window has the byte-count label (control 1003, right-aligned).
    CToolboxProgressDlg(CCobbleInstallerApp& app, ToolboxServices services, const char* objectName, unsigned timerMs,
                        bool withBytes);

    // The window's work, on the timer's first tick.
    virtual void OnFirstTick() = 0;

    // Destroys the window (the main program hears WM_APP+1) and ends the program. Idempotent.
    void End();
    // A message box with the caption "Toolbox".
    int Ask(const std::string& text, unsigned type);

    void closeEvent(QCloseEvent* event) override;

    CCobbleInstallerApp& m_app;  // borrowed
    ToolboxServices m_services;
    clientcommon::MainWindowLink m_link;

private:
    unsigned m_timerMs;
    bool m_ended = false;
    QLabel* m_status = nullptr;
    QLabel* m_bytes = nullptr;
    platform::ui::CProgressCtrl* m_progress = nullptr;
    QPushButton* m_cancel = nullptr;
};

}  // namespace cobble
