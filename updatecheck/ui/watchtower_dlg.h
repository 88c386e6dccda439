// CWatchtowerDlg: the live-update checker's window. It downloads the update manifest, checks
// the package it offers and asks the widget web service about the installed widgets, then
// shows one panel per update kind; with "EnableBinaryUpgrade" a second tab lists the phones
// whose software the main program can update. The panels' buttons show the release notes and
// hand over to the updaters.
//
// Messages it handles (numbers fixed by the workers that send them, core/check_workers.h):
//   2029 manifest downloaded            package check, then the widget check
//   2031 manifest download failed       "Internet connection is not available" and the end
//   3032 manifest not on the server     full update up to date, then the widget check
//   1025 widget service replied         the offered widgets
//   1026 widget service request failed  "Internet connection is not available"; no update
//   "ZELM_CANCLOSE"                     answered to the main program: it may close us
//   WM_SYSCOMMAND 0x10..0x1F            the About box
//   WM_CLOSE, the Close button          ends the program with 0; Escape ends it with 18
// A checker started by the main program is that program's child window: when the main
// program's window goes (it closes, for an update or otherwise), the checker closes too.
//
// Ownership: borrows the application state (which outlives the dialog); owns the downloader,
// the form poster, the panels and its drop shadow. Threads: the GUI thread; the workers reach
// it only by the messages above.
#pragma once

#include <QPointer>
#include <functional>
#include <optional>
#include <vector>

#include "platform/ui/wnd_shadow.h"
#include "platform/ui/zel_dialog.h"
#include "updatecheck/core/check_workers.h"
#include "updatecheck/core/device_enum.h"
#include "updatecheck/core/hand_over.h"
#include "updatecheck/core/main_program_link.h"
#include "updatecheck/core/scroll_model.h"
#include "updatecheck/core/watchtower_app.h"
#include "updatecheck/ui/update_item_dlg.h"

class QComboBox;
class QPushButton;
class QScrollBar;
class QTabWidget;
class QTimer;

namespace watchtower {

class CLabel;

// What the main dialog does beyond its window; the defaults are the real ones, tests replace
// them.
struct DialogServices {
    HandOverOps handOver = HandOverOps::Default();
    std::function<DeviceEnumeration()> enumerateDevices = [] { return EnumerateUpdatableDevices(); };
    // Ends the program with an exit code; the quit message when not set.
    std::function<void(int)> quit;
    // Whether the device tab is built; the "EnableBinaryUpgrade" setting when not set.
    std::optional<bool> binaryUpgrade;
};

class CWatchtowerDlg : public platform::ui::CZELDialog {
public:
    static constexpr platform::UINT WM_SYSCOMMAND = 0x0112;
    static constexpr platform::WPARAM kAboutCommand = 0x0010;  // 0x10..0x1F
    static constexpr int kEscapeExitCode = 18;
    // How often the main program's window is looked for.
    static constexpr int kParentCheckMs = 500;

    // The client area (the dialog's 310 x 360 window less its frame and caption) and the
    // content's height, down to the Close button's bottom edge.
    static constexpr QSize kClientSize{304, 332};
    static constexpr int kContentHeight = 298 + 23;

    explicit CWatchtowerDlg(CWatchtowerApp& app, DialogServices services = {});
    ~CWatchtowerDlg() override;

    // Starts the manifest download (the check runs on from the workers' messages).
    void StartCheck();

    // The buttons of a panel (Details, Update) with the panel's kind.
    void OnPanelButton(CUpdateItemDlg::Button button, std::string_view kind);

    QTabWidget* tabs() const { return m_tabs; }
    // Null until the panel's check has completed.
    CUpdateItemDlg* fullPanel() const { return m_fullPanel; }
    CUpdateItemDlg* widgetPanel() const { return m_widgetPanel; }
    CUpdateItemDlg* devicePanel() const { return m_devicePanel; }
    QComboBox* deviceCombo() const { return m_deviceCombo; }
    QPushButton* closeButton() const { return m_close; }
    QScrollBar* scrollBar() const { return m_scrollBar; }
    QWidget* content() const { return m_content; }
    const ScrollModel& scrollModel() const { return m_scroll; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    void buildTabs();
    void buildDeviceTab();
    void showTabControls();
    CLabel* headerLabel(uint32_t text, const QRect& place, bool bold, const char* name);
    CUpdateItemDlg* panel(PanelKind kind, QPointer<CUpdateItemDlg>& slot, const QPoint& place);

    void onManifestDownloaded();
    void onManifestFailed();
    void onManifestNotFound();
    void startWidgetCheck();
    void onWidgetReply();
    void onWidgetFailed();
    void onCanClose();
    void onDestroy();
    void fillDevicePanel();
    void showAbout();
    void showDetails(PanelKind kind);
    void startUpdate(PanelKind kind);
    void updateDevice();
    void applyScroll(int position);
    void watchParent();
    void message(const std::string& text, unsigned type);

    CWatchtowerApp& m_app;  // borrowed, outlives the dialog
    DialogServices m_services;
    MainProgramLink m_link;
    CheckWorkers m_workers;
    ScrollModel m_scroll;

    QWidget* m_content = nullptr;  // everything but the scroll bar; moved by the scroll position
    QScrollBar* m_scrollBar = nullptr;
    QTabWidget* m_tabs = nullptr;
    std::vector<QWidget*> m_updateTabControls;  // tab 0
    std::vector<QWidget*> m_deviceTabControls;  // tab 1
    QPointer<CUpdateItemDlg> m_fullPanel;
    QPointer<CUpdateItemDlg> m_widgetPanel;
    QPointer<CUpdateItemDlg> m_devicePanel;
    QComboBox* m_deviceCombo = nullptr;
    QPushButton* m_close = nullptr;
    QTimer* m_parentWatch = nullptr;
    platform::ui::CWndShadow m_shadow;
};

}  // namespace watchtower
