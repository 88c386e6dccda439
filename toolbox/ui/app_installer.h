// CAppInstaller: the toolbox installer's install window. On the timer's first tick it reads the
// two lists, finds the new widget with the requested GUID and downloads its package into the
// widget's folder (the progress bar and "12 KB/100 KB" show how far); the package then goes in
// (widget_install_run.h: a ".zip" unpacked, both lists rewritten) and the main program's window
// hears "ZEL_WIDGET_ADD_COMPLETE". Every failure is told and ends the program without it.
//
// Messages (besides the base's): 3031 bytes received; 2030 package downloaded (wParam = a
// CMessageString with its local path); 2032 download failed ("Downloading the file failed.");
// 3032 not on the server ("Connecting to the server failed.").
//
// Ownership: owns the downloader and the install run. Threads: the GUI thread.
#pragma once

#include <memory>

#include "clientcommon/http_multi_file_down.h"
#include "toolbox/core/widget_install_run.h"
#include "toolbox/ui/toolbox_progress_dlg.h"

namespace cobble {

class CAppInstaller : public CToolboxProgressDlg {
public:
    static constexpr unsigned kTimerMs = 300;

    explicit CAppInstaller(CCobbleInstallerApp& app, ToolboxServices services = {});
    ~CAppInstaller() override;

protected:
    void OnFirstTick() override;

private:
    void onDownloaded(const std::string& localFile);
    void onInstalled(WidgetInstallRun::Outcome outcome, const std::string& reason);
    void fail(const std::string& text);

    clientcommon::CZELWidgetInfo m_widget;  // copied from the new list's entry
    clientcommon::CHttpMultiFileDown m_down{clientcommon::CHttpMultiFileDown::Variant::kToolboxInstaller, "Cobble"};
    std::unique_ptr<WidgetInstallRun> m_run;
};

}  // namespace cobble
