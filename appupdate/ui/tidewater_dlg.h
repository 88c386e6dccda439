// CTidewaterDlg: the widget updater's wizard. Four steps, each with its banner picture and
// step captions: select (the widgets the service offers, with check boxes), download (their
// packages, with a progress bar and the byte count), install (their files copied into the
// widgets' folders, zip packages unpacked) and done (a summary). OK moves on from step 0 and
// ends the wizard in step 3; Cancel ends it in steps 0 and 1 (during a download only once the
// user confirms).
//
// Messages it handles (numbers fixed by the workers, appupdate/core/update_workers.h):
//   1025 service replied      rows for the offered widgets (or "no item", and the end)
//   1026 service failed       "Try Update again?": the request again, or the end
//   3031 bytes received       "%.f KB / %.f KB"
//   2030 packages downloaded  step 2
//   2032 a package failed     "Try Update again?" (unless the user cancelled): step 1 again
//   3032 package not found    told, then the end
//   3033 other failure        ignored
//   3034 cancel during download: "Do you want to cancel the update?" (answer nonzero: yes)
//   1274 installing a file    its name in the byte-count label
//   WM_COMMAND 1003 / 1004    OK / Cancel, as the buttons (also from another process)
// Enter, Escape and Space do nothing in the wizard; closing its window is Cancel.
//
// Ownership: borrows the application state (outlives the dialog); owns its workers, the
// install step and its controls. Threads: the GUI thread; the workers reach it by messages.
#pragma once

#include <QPointer>
#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "appupdate/core/tidewater_app.h"
#include "appupdate/core/update_install.h"
#include "appupdate/core/update_workers.h"
#include "appupdate/core/wizard_steps.h"
#include "platform/ui/zel_dialog.h"

class QLabel;
class QListWidget;
class QPlainTextEdit;
class QPushButton;

namespace platform::ui {
class CProgressCtrl;
}

namespace tidewater {

// What the wizard does beyond its window; the defaults are the real ones, tests replace them.
struct WizardServices {
    // The file system the install step writes through.
    platform::FileSystem* files = &platform::DefaultFileSystem();
    // Ends the wizard with a result (1 = OK, 0 = cancelled); QDialog::done when not set.
    std::function<void(int)> end;
};

class CTidewaterDlg : public platform::ui::CZELDialog {
public:
    static constexpr platform::UINT WM_COMMAND = 0x0111;
    static constexpr platform::WPARAM IDC_OK = 1003;
    static constexpr platform::WPARAM IDC_CANCEL = 1004;
    static constexpr platform::UINT kMsgInstalling = 1274;
    static constexpr QSize kClientSize{347, 306};

    explicit CTidewaterDlg(CTidewaterApp& app, WizardServices services = {});
    ~CTidewaterDlg() override;

    // The dialog's set-up request: reads the installed list and asks the widget service.
    void Start();

    WizardStep step() const { return m_step; }
    QListWidget* list() const { return m_list; }
    QPushButton* okButton() const { return m_ok; }
    QPushButton* cancelButton() const { return m_cancel; }
    QLabel* banner() const { return m_banner; }
    QLabel* caption(size_t index) const { return m_captions[index]; }
    QLabel* statusLabel() const { return m_status; }
    QLabel* bytesLabel() const { return m_bytes; }
    platform::ui::CProgressCtrl* progressBar() const { return m_progress; }
    QPlainTextEdit* summary() const { return m_summary; }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void showPage(WizardStep step);
    void askService();
    void onServiceReply();
    void onServiceFailed();
    void onOk();
    void onCancel();
    void startDownload();
    void onDownloaded();
    void onDownloadFailed();
    void onNotFound();
    platform::LRESULT onConfirmCancel();
    void startInstall();
    void showDone();
    int ask(uint32_t text, unsigned type);
    void endWizard(int result);

    CTidewaterApp& m_app;  // borrowed, outlives the dialog
    WizardServices m_services;
    UpdateWorkers m_workers;
    std::unique_ptr<UpdateInstall> m_install;
    WizardStep m_step = WizardStep::kSelect;
    bool m_retry = false;
    bool m_ended = false;
    std::vector<std::string> m_ticked;
    uint64_t m_total = 0;

    QLabel* m_banner = nullptr;
    std::array<QLabel*, 8> m_captions{};
    QListWidget* m_list = nullptr;
    QLabel* m_status = nullptr;
    QLabel* m_bytes = nullptr;
    platform::ui::CProgressCtrl* m_progress = nullptr;
    QPlainTextEdit* m_summary = nullptr;
    QPushButton* m_ok = nullptr;
    QPushButton* m_cancel = nullptr;
};

}  // namespace tidewater
