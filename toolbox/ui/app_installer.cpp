/*
 * The install window drives one download. The first tick finds the widget in the new list, queues
 * its package into the widget's folder and starts the downloader. The downloader's messages update
 * the byte label and progress bar, or end the window with a warning. A finished download goes to a
 * WidgetInstallRun, whose outcome either ends the window and tells the main program or shows why
 * the install failed.
 */
#include "toolbox/ui/app_installer.h"

#include <QLabel>
#include <QTimer>

#include "clientcommon/folder_path.h"
#include "clientcommon/message_string.h"
#include "clientcommon/ui_language.h"
#include "clientcommon/widget_list_file.h"
#include "platform/ui/progress_ctrl.h"
#include "platform/ui/zel_message_box.h"
#include "platform/win/debug_out.h"
#include "toolbox/core/texts.h"
#include "toolbox/core/toolbox_steps.h"
#include "widgetinstall/package_download.h"

namespace cobble {

using F = clientcommon::CZELWidgetInfo::Field;
using Down = clientcommon::CHttpMultiFileDown;

CAppInstaller::CAppInstaller(CCobbleInstallerApp& app, ToolboxServices services)
    : CToolboxProgressDlg(app, std::move(services), "appInstaller", kTimerMs, true) {
    OnMessage(Down::kMsgBytes, [this](platform::WPARAM, platform::LPARAM received) {
        // lParam carries the byte count so far. It is cut to 32 bits and also used as the bar's
        // position.
        const uint32_t bytes = static_cast<uint32_t>(received);
        bytesLabel()->setText(QString::fromStdString(InstallBytesLabel(bytes, m_widget.Get(F::SIZE))));
        progressBar()->SetPos64(bytes);
        return platform::LRESULT{0};
    });
    OnMessage(Down::kMsgBinaryComplete, [this](platform::WPARAM text, platform::LPARAM) {
        // The text goes with the message: copied now, the rest once the worker has its answer.
        const std::string localFile = reinterpret_cast<const clientcommon::CMessageString*>(text)->text();
        QTimer::singleShot(0, this, [this, localFile] { onDownloaded(localFile); });
        return platform::LRESULT{0};
    });
    OnMessage(Down::kMsgBinaryFailed, [this](platform::WPARAM, platform::LPARAM) {
        // The failure is told after this handler has returned, in the same way as a completed
        // download.
        QTimer::singleShot(0, this, [this] { fail(clientcommon::LoadText(kTextDownloadFailed)); });
        return platform::LRESULT{0};
    });
    OnMessage(Down::kMsgNotFound, [this](platform::WPARAM, platform::LPARAM) {
        QTimer::singleShot(0, this, [this] { fail(clientcommon::LoadText(kTextNoServer)); });
        return platform::LRESULT{0};
    });
}

CAppInstaller::~CAppInstaller() {
    DestroyWindow();  // before the downloader and the run go with the members
}

void CAppInstaller::OnFirstTick() {
    if (!ReadBothLists(m_app)) {
        fail(clientcommon::LoadText(kTextAbnormalData));
        return;
    }
    // The widget is looked up in the new list, because only a widget that is offered but not
    // installed can be installed.
    const clientcommon::CZELWidgetInfo* entry = FindByGuid(m_app.m_newWidgets, m_app.m_strGuid);
    if (entry == nullptr) {
        fail(clientcommon::LoadText(kTextNotOffered));
        return;
    }
    // A copy is kept, because the run and the texts use the widget after the lists have been
    // rewritten.
    m_widget = *entry;
    const std::string& name = m_widget.Get(F::GROUP_NAME);
    const std::string folder = clientcommon::WidgetFolder(m_app.m_strWidgetsFolder, m_widget);
    // Clearing first makes this package the only one the downloader fetches.
    m_down.ClearFiles();
    // In the new list EXEC_URL is the package's download address.
    if (!widgetinstall::QueuePackage(m_down, m_widget.Get(F::EXE_FILENAME), folder, progressBar()->GetSafeHwnd(),
                                     GetSafeHwnd())) {
        // A false return means the package's file name cannot be used, so the message names the
        // widget and gives that reason.
        fail(clientcommon::LoadTextWith(kTextNotInstallable, {name, clientcommon::LoadText(kTextUnusableName)}));
        return;
    }
    (void)clientcommon::CreateFolderPath(folder);  // a folder that cannot be made fails the download
    try {
        m_down.Start();
    } catch (const clientcommon::CThreadException& e) {
        platform::DebugOutF("Cobble: download: %s\r\n", e.GetErrorMsg().c_str());
        fail(clientcommon::LoadText(kTextDownloadFailed));
        return;
    }
    // The "Downloading" status is shown only once the download has actually started.
    statusLabel()->setText(QString::fromStdString(clientcommon::LoadTextWith(kTextDownloading, {name})));
}

void CAppInstaller::onDownloaded(const std::string& localFile) {
    if (IsZipPackage(localFile)) {
        statusLabel()->setText(
            QString::fromStdString(clientcommon::LoadTextWith(kTextUnpacking, {m_widget.Get(F::GROUP_NAME)})));
        // The download's byte count no longer applies while the package is unpacked.
        bytesLabel()->clear();
    }
    // Each download gets a new run. Its callback holds `this`, and it uses the file system from
    // the window's services.
    m_run = std::make_unique<WidgetInstallRun>(
        m_app, m_widget,
        [this](WidgetInstallRun::Outcome outcome, const std::string& reason) { onInstalled(outcome, reason); },
        progressBar()->GetSafeHwnd(), *m_services.files);
    // For a file that is not a zip, onInstalled runs before this call returns.
    m_run->PackageArrived(localFile);
}

void CAppInstaller::onInstalled(WidgetInstallRun::Outcome outcome, const std::string& reason) {
    const std::string& name = m_widget.Get(F::GROUP_NAME);
    switch (outcome) {
        case WidgetInstallRun::Outcome::kInstalled:
            // The window ends before the main program's window is told.
            End();
            if (!clientcommon::MainWindowLink::SendToMainWindowClass("ZEL_WIDGET_ADD_COMPLETE")) {
                platform::DebugOut("Cobble: ZEL_WIDGET_ADD_COMPLETE not delivered\r\n");
            }
            return;
        case WidgetInstallRun::Outcome::kRefused:
            fail(clientcommon::LoadTextWith(kTextRefused, {name, reason}));
            return;
        case WidgetInstallRun::Outcome::kFailed:
            fail(clientcommon::LoadTextWith(kTextNotInstallable, {name, reason}));
            return;
    }
}

// The warning is modal, so the program ends only after the user has closed it.
void CAppInstaller::fail(const std::string& text) {
    Ask(text, platform::ui::MB_OK | platform::ui::MB_ICONWARNING);
    End();
}

}  // namespace cobble
