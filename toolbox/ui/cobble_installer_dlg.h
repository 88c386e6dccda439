// CCobbleInstallerDlg: the toolbox installer's search, a window that is never shown (it stands
// at (-1000, -1000)). It reads the installed list, asks the widget service for every widget of
// the installed package, writes the ones not installed as the new list (with their folders and
// shortcut images), tells the main program's window "ZEL_WIDGET_SEARCH_COMPLETE" and ends. A
// failed request ends the program at once, with nothing written and nothing told.
//
// Messages: 1025 the service replied; 1026 the request failed; "ZELM_CANCLOSE" answered;
// "ZELM_APPCLOSE" ends the program; WM_SYSCOMMAND 0x10 (its system menu's "About ZEL
// Toolbox") shows the About box. The main program hears of the window's creation and end.
//
// Ownership: borrows the application state; owns the form poster. Threads: the GUI thread.
#pragma once

#include "clientcommon/http_uploader.h"
#include "clientcommon/main_window_link.h"
#include "platform/ui/zel_dialog.h"
#include "toolbox/core/cobble_app.h"
#include "toolbox/ui/toolbox_progress_dlg.h"

namespace cobble {

class CCobbleInstallerDlg : public platform::ui::CZELDialog {
public:
    static constexpr platform::UINT WM_SYSCOMMAND = 0x0112;
    static constexpr platform::WPARAM IDM_ABOUTBOX = 0x0010;

    explicit CCobbleInstallerDlg(CCobbleInstallerApp& app, ToolboxServices services = {});
    ~CCobbleInstallerDlg() override;

    // Reads the installed list and asks the service.
    void Start();

private:
    void onReply();
    void end(int code);

    CCobbleInstallerApp& m_app;  // borrowed
    ToolboxServices m_services;
    clientcommon::MainWindowLink m_link;
    bool m_ended = false;
    clientcommon::CHttpUploader m_poster{clientcommon::CHttpUploader::Variant::kToolboxInstaller};
};

}  // namespace cobble
