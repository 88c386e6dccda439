/*
 * Runs the main update-check window: a fixed-size dialog whose controls sit on one content widget
 * that a scroll bar and the wheel move up and down through ScrollModel. StartCheck begins a chain
 * of worker messages: the manifest outcome fills the full-update panel, then the widget check
 * fills the widget panel. An optional device tab lists devices for a binary update. Panels are
 * created on first use by panel() and report button presses to OnPanelButton, which opens details,
 * starts the updater or asks for a device update. Closing or Escape ends the program through the
 * quit service.
 */
#include "updatecheck/ui/watchtower_dlg.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QKeyEvent>
#include <QPushButton>
#include <QScrollBar>
#include <QTabWidget>
#include <QTimer>
#include <QWheelEvent>

#include "platform/ui/png_resource.h"
#include "platform/ui/zel_message_box.h"
#include "platform/win/window_messages.h"
#include "updatecheck/core/check_steps.h"
#include "updatecheck/core/texts.h"
#include "updatecheck/core/update_details.h"
#include "updatecheck/ui/about_dlg.h"
#include "updatecheck/ui/detail_dlg.h"
#include "updatecheck/ui/label.h"
#include "updatecheck/ui/look.h"

namespace watchtower {
namespace {

using platform::ui::ZELMessageBox;

QString qText(uint32_t id) {
    return QString::fromStdString(Text(id));
}

const QColor kHeaderText(127, 127, 127);
const QColor kHeaderBackground(206, 206, 206);

// The panels' places in the content (left, top); each is CUpdateItemDlg::kSize.
constexpr QPoint kFullPanelPlace(20, 100);
constexpr QPoint kWidgetPanelPlace(20, 232);
constexpr QPoint kDevicePanelPlace(20, 130);

}  // namespace

CWatchtowerDlg::CWatchtowerDlg(CWatchtowerApp& app, DialogServices services)
    : CZELDialog(nullptr), m_app(app), m_services(std::move(services)), m_link(app.m_hMainWindow), m_workers(app) {
    if (!m_services.quit) {
        // Later code calls m_services.quit without checking it, so a default is always put in
        // place.
        m_services.quit = [](int code) { platform::PostQuitMessage(code); };
    }
    setObjectName(QStringLiteral("watchtowerDialog"));
    ApplySkin();
    setFont(DialogFont());
    // A fixed size: no sizing frame, no minimise or maximise box.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setFixedSize(kClientSize);
    // The window icon reuses the update panel's picture resource.
    const QPixmap icon = platform::ui::LoadPngResource(CUpdateItemDlg::kUpdatePicture);
    setWindowIcon(QIcon(icon));
    setWindowTitle(qText(kTextCaption));
    m_shadow.Create(this);

    // Every control is a child of m_content; scrolling moves this widget instead of the controls
    // one by one.
    m_content = new QWidget(this);
    m_content->setObjectName(QStringLiteral("content"));
    m_content->setGeometry(0, 0, kClientSize.width(), kContentHeight);
    m_scrollBar = new QScrollBar(Qt::Vertical, this);
    m_scrollBar->setObjectName(QStringLiteral("scrollBar"));
    m_scrollBar->hide();
    // Each scroll-bar action is turned into a ScrollModel action, and the model's returned
    // position is written back to the bar and applied to the content, so the model, not the bar,
    // decides where the view ends up.
    connect(m_scrollBar, &QScrollBar::actionTriggered, this, [this](int action) {
        using A = ScrollModel::Action;
        int position = m_scroll.position();
        switch (action) {
            case QAbstractSlider::SliderSingleStepAdd:
                position = m_scroll.scroll(A::kLineDown);
                break;
            case QAbstractSlider::SliderSingleStepSub:
                position = m_scroll.scroll(A::kLineUp);
                break;
            case QAbstractSlider::SliderPageStepAdd:
                position = m_scroll.scroll(A::kPageDown);
                break;
            case QAbstractSlider::SliderPageStepSub:
                position = m_scroll.scroll(A::kPageUp);
                break;
            case QAbstractSlider::SliderToMinimum:
                position = m_scroll.scroll(A::kThumbPosition, 0);
                break;
            case QAbstractSlider::SliderToMaximum:
                position = m_scroll.scroll(A::kThumbPosition, m_scroll.maxPosition());
                break;
            // SliderMove and any other action pass the bar's current slider position to the model
            // as a track position.
            default:  // the thumb dragged or dropped
                position = m_scroll.scroll(A::kThumbTrack, m_scrollBar->sliderPosition());
                break;
        }
        m_scrollBar->setSliderPosition(position);
        applyScroll(position);
    });

    m_close = new QPushButton(qText(kTextCloseButton), m_content);
    m_close->setObjectName(QStringLiteral("closeButton"));
    // The template's place, 6 pixels to the right, at y = 298; its bottom edge ends the content.
    m_close->setGeometry(227 + 6, 298, 60, kContentHeight - 298);
    // Turning autoDefault off keeps Enter from closing the dialog through this button.
    m_close->setAutoDefault(false);
    // close() leads to closeEvent, which calls quit(0) once the close is accepted.
    connect(m_close, &QPushButton::clicked, this, &QWidget::close);
    m_scroll.setContentHeight(kContentHeight);
    // This client height is replaced in resizeEvent with the real height.
    m_scroll.setClientHeight(kClientSize.height());

    buildTabs();
    // A value set in the services takes precedence over the application's flag.
    const bool binaryUpgrade = m_services.binaryUpgrade.value_or(m_app.m_nEnableBinaryUpgrade != 0);
    if (binaryUpgrade) {
        buildDeviceTab();
    }
    // This runs after the device tab is built, so the device controls start hidden while tab 0 is
    // current.
    showTabControls();

    // The workers' outcomes and the main program's messages, each to its step.
    const std::pair<platform::UINT, void (CWatchtowerDlg::*)()> steps[] = {
        {CheckWorkers::kMsgManifestDownloaded, &CWatchtowerDlg::onManifestDownloaded},
        {CheckWorkers::kMsgManifestFailed, &CWatchtowerDlg::onManifestFailed},
        {CheckWorkers::kMsgManifestNotFound, &CWatchtowerDlg::onManifestNotFound},
        {CheckWorkers::kMsgWidgetReply, &CWatchtowerDlg::onWidgetReply},
        {CheckWorkers::kMsgWidgetFailed, &CWatchtowerDlg::onWidgetFailed},
        {MainProgramLink::CanCloseMessage(), &CWatchtowerDlg::onCanClose},
        {platform::WM_DESTROY, &CWatchtowerDlg::onDestroy},
    };
    for (const auto& [message, step] : steps) {
        // The init-capture copies the member pointer because a structured binding cannot be
        // captured directly before C++20.
        OnMessage(message, [this, step = step](platform::WPARAM, platform::LPARAM) {
            (this->*step)();
            return platform::LRESULT{0};
        });
    }
    OnMessage(WM_SYSCOMMAND, [this](platform::WPARAM command, platform::LPARAM) {
        // The system uses the low four bits of a WM_SYSCOMMAND wParam, so they are masked off
        // before the comparison.
        if ((command & 0xFFF0) == kAboutCommand) {
            showAbout();
        }
        return platform::LRESULT{0};
    });
    // The main program is told this window's handle before the parent watch starts.
    m_link.NotifyCreated(GetSafeHwnd());
    watchParent();
}

CWatchtowerDlg::~CWatchtowerDlg() {
    DestroyWindow();  // WM_DESTROY while the dialog is whole; the workers stop with the members
}

void CWatchtowerDlg::onCanClose() {
    m_link.AnswerCanClose(GetSafeHwnd());
}

void CWatchtowerDlg::onDestroy() {
    m_link.NotifyDestroyed(GetSafeHwnd());
}

void CWatchtowerDlg::watchParent() {
    // With no main window handle there is nothing to watch.
    if (m_app.m_hMainWindow == 0) {
        return;
    }
    // A window of another process cannot be our parent here, so its end is looked for.
    m_parentWatch = new QTimer(this);
    connect(m_parentWatch, &QTimer::timeout, this, [this] {
        if (!platform::IsWindow(m_app.m_hMainWindow)) {
            // The timer is stopped before closing so that later ticks cannot call close again.
            m_parentWatch->stop();
            close();
        }
    });
    m_parentWatch->start(kParentCheckMs);
}

void CWatchtowerDlg::buildTabs() {
    m_tabs = new QTabWidget(m_content);
    m_tabs->setObjectName(QStringLiteral("tabs"));
    // The tab pages are empty; the real controls lie over the tab area on m_content, and
    // showTabControls switches their visibility by tab.
    m_tabs->setGeometry(10, 10, 283, 285);
    m_tabs->addTab(new QWidget, qText(kTextUpdateTab));
    connect(m_tabs, &QTabWidget::currentChanged, this, [this] { showTabControls(); });

    // Panels are appended to this list later by panel() when they are created.
    m_updateTabControls = {
        headerLabel(kTextFullUpdateHeader, QRect(20, 40, 200, 16), true, "fullUpdateHeader"),
        headerLabel(kTextFullUpdateDescription, QRect(20, 60, 250, 40), false, "fullUpdateDescription"),
        headerLabel(kTextAppUpdateHeader, QRect(20, 170, 200, 16), true, "widgetHeader"),
        headerLabel(kTextAppUpdateDescription, QRect(20, 190, 250, 40), false, "widgetDescription"),
    };
    m_tabs->setCurrentIndex(0);
}

CLabel* CWatchtowerDlg::headerLabel(uint32_t text, const QRect& place, bool bold, const char* name) {
    auto* label = new CLabel(m_content);
    label->setObjectName(QString::fromLatin1(name));
    label->SetBkColor(kHeaderBackground)
        .SetTextColor(kHeaderText)
        .SetFontSize(8)
        .SetFontBold(bold)
        .SetTransparent(true);
    label->SetText(qText(text));
    // Bold labels are one-line headers; the others are descriptions that wrap.
    label->setWordWrap(!bold);
    label->setGeometry(place);
    // Raising puts the label above the tab widget, which shares the same parent.
    label->raise();
    return label;
}

CUpdateItemDlg* CWatchtowerDlg::panel(PanelKind kind, QPointer<CUpdateItemDlg>& slot, const QPoint& place) {
    // The QPointer becomes null if the panel is deleted, so a panel is created only when none is
    // alive, and each new one is added once to its tab's control list.
    if (!slot) {
        slot = new CUpdateItemDlg(
            kind, [this](CUpdateItemDlg::Button button, std::string_view k) { OnPanelButton(button, k); }, m_content);
        slot->move(place);
        slot->raise();
        (kind == PanelKind::kDeviceUpdate ? m_deviceTabControls : m_updateTabControls).push_back(slot);
    }
    return slot;
}

void CWatchtowerDlg::buildDeviceTab() {
    m_tabs->addTab(new QWidget, qText(kTextDeviceTab));
    auto* description = new CLabel(m_content);
    description->setObjectName(QStringLiteral("deviceDescription"));
    description->SetBkColor(kHeaderBackground).SetTextColor(kHeaderText).SetFontSize(8).SetTransparent(true);
    description->SetText(qText(kTextDeviceDescription));
    description->setWordWrap(true);
    description->setGeometry(20, 60, 250, 40);

    m_deviceCombo = new QComboBox(m_content);
    m_deviceCombo->setObjectName(QStringLiteral("deviceCombo"));
    m_deviceCombo->setGeometry(100, 100, 180, 22);
    // On a failed enumeration the error is shown, and the list is still filled with whatever
    // devices came back.
    const DeviceEnumeration found = m_services.enumerateDevices();
    if (!found.ok) {
        message(std::string(kComError), platform::ui::MB_OK | platform::ui::MB_ICONERROR);
    }
    for (const UpdatableDevice& device : found.devices) {
        m_deviceCombo->addItem(QString::fromStdString(device.name), device.index);
    }
    // QComboBox makes the first added item current, so the index is cleared here; the connect
    // comes afterwards so that this change does not call fillDevicePanel before m_devicePanel
    // exists.
    m_deviceCombo->setCurrentIndex(-1);  // nothing selected until the user picks a phone
    connect(m_deviceCombo, &QComboBox::currentIndexChanged, this, [this] { fillDevicePanel(); });
    m_deviceTabControls = {description, m_deviceCombo};
    for (QWidget* control : m_deviceTabControls) {
        control->raise();
    }
    // The device panel starts in the no-device form.
    panel(PanelKind::kDeviceUpdate, m_devicePanel, kDevicePanelPlace)->Show(DeviceUpdatePanel(nullptr));
}

void CWatchtowerDlg::showTabControls() {
    // Index 0 shows the update tab's controls and index 1 the device tab's; any other index hides
    // both sets.
    const int tab = m_tabs->currentIndex();
    for (QWidget* control : m_updateTabControls) {
        control->setVisible(tab == 0);
    }
    for (QWidget* control : m_deviceTabControls) {
        control->setVisible(tab == 1);
    }
}

void CWatchtowerDlg::StartCheck() {
    // Results arrive later as messages posted to this window's handle; a failed start only reports
    // an error and leaves the panels unbuilt.
    if (!m_workers.StartManifestDownload(GetSafeHwnd())) {
        message(std::string(kDownXmlException), platform::ui::MB_OK);
    }
}

void CWatchtowerDlg::onManifestDownloaded() {
    const ManifestOutcome outcome = TakeManifest(m_app);
    if (outcome.invalidXml) {
        // An invalid manifest is only warned about, and the panel is still shown in the form the
        // outcome gives.
        message(Text(kTextInvalidXml), platform::ui::MB_OK | platform::ui::MB_ICONWARNING);
    }
    panel(PanelKind::kFullUpdate, m_fullPanel, kFullPanelPlace)
        ->Show(FullUpdatePanel(outcome.form, m_app.m_strPackageVersion, m_app.m_strOfferedVersion));
    // A new panel is visible whatever tab is current, so visibility is applied again.
    showTabControls();
    // The widget check follows every manifest outcome except a failure, which closes the dialog.
    startWidgetCheck();
}

void CWatchtowerDlg::onManifestFailed() {
    message(Text(kTextNoInternet), platform::ui::MB_OK | platform::ui::MB_ICONWARNING);
    close();
}

void CWatchtowerDlg::onManifestNotFound() {
    // A missing manifest is shown as up to date.
    panel(PanelKind::kFullUpdate, m_fullPanel, kFullPanelPlace)
        ->Show(FullUpdatePanel(PanelForm::kUpToDate, m_app.m_strPackageVersion, m_app.m_strOfferedVersion));
    showTabControls();
    startWidgetCheck();
}

void CWatchtowerDlg::startWidgetCheck() {
    const std::optional<WidgetRequest> request = PrepareWidgetRequest(m_app);
    // With no request to send, the widget panel is shown as up to date without asking a worker.
    if (!request) {
        panel(PanelKind::kWidgetUpdate, m_widgetPanel, kWidgetPanelPlace)
            ->Show(WidgetUpdatePanel(PanelForm::kUpToDate));
        showTabControls();
        return;
    }
    if (!m_workers.PostWidgetRequest(*request, GetSafeHwnd())) {
        // A request that cannot be posted is handled like a worker failure.
        onWidgetFailed();
    }
}

void CWatchtowerDlg::onWidgetReply() {
    const PanelForm form = TakeWidgetReply(m_app, m_app.m_strLastResult);
    panel(PanelKind::kWidgetUpdate, m_widgetPanel, kWidgetPanelPlace)->Show(WidgetUpdatePanel(form));
    showTabControls();
}

void CWatchtowerDlg::onWidgetFailed() {
    message(Text(kTextNoInternet), platform::ui::MB_OK);
    // After the failure message, the widget panel still shows the up-to-date form.
    panel(PanelKind::kWidgetUpdate, m_widgetPanel, kWidgetPanelPlace)->Show(WidgetUpdatePanel(PanelForm::kUpToDate));
    showTabControls();
}

void CWatchtowerDlg::fillDevicePanel() {
    const int selected = m_deviceCombo->currentIndex();
    // Clearing the selection returns the panel to its no-device form.
    if (selected < 0) {
        m_devicePanel->Show(DeviceUpdatePanel(nullptr));
        return;
    }
    // The phone's details as the host has them now: it may have gone since the list was made.
    const int32_t index = m_deviceCombo->itemData(selected).toInt();
    const DeviceEnumeration found = m_services.enumerateDevices();
    if (!found.ok) {
        message(std::string(kComError), platform::ui::MB_OK | platform::ui::MB_ICONERROR);
    }
    const UpdatableDevice* device = nullptr;
    // The stored device index, not the combo row, is matched; if several devices match, the last
    // one wins, and if none does, the panel gets the no-device form.
    for (const UpdatableDevice& d : found.devices) {
        if (d.index == index) {
            device = &d;
        }
    }
    m_devicePanel->Show(DeviceUpdatePanel(device));
}

void CWatchtowerDlg::OnPanelButton(CUpdateItemDlg::Button button, std::string_view kind) {
    // Any kind text other than the full and widget kinds is treated as a device panel.
    const PanelKind panelKind = kind == kKindFullUpdate     ? PanelKind::kFullUpdate
                                : kind == kKindWidgetUpdate ? PanelKind::kWidgetUpdate
                                                            : PanelKind::kDeviceUpdate;
    if (button == CUpdateItemDlg::Button::kDetails) {
        showDetails(panelKind);
    } else if (panelKind == PanelKind::kDeviceUpdate) {
        updateDevice();
    } else {
        startUpdate(panelKind);
    }
}

void CWatchtowerDlg::showDetails(PanelKind kind) {
    const std::string text = kind == PanelKind::kFullUpdate ? FullUpdateDetails(m_app.m_strReleaseNote)
                                                            : WidgetUpdateDetails(m_app.m_offeredWidgets);
    // An empty details text produces a message instead of an empty dialog.
    if (text.empty()) {
        message(Text(kTextNoDetails), platform::ui::MB_OK);
        return;
    }
    CDetailDlg details(text, this);
    // The details dialog is modal and is destroyed when this function returns.
    details.exec();
}

void CWatchtowerDlg::startUpdate(PanelKind kind) {
    // Any answer other than Yes cancels the update.
    if (ZELMessageBox(this, Text(kTextCloseQuestion), Text(kTextCaption), platform::ui::MB_YESNO) !=
        platform::ui::IDYES) {
        return;
    }
    const std::string updater = UpdaterPath(m_app.m_strInstallFolder, kind);
    const HandOverResult result = HandOverToUpdater(updater, m_link, m_services.handOver);
    switch (result.outcome) {
        // A successful hand-over needs no message.
        case HandOverResult::Outcome::kMainProgramAsked:
        case HandOverResult::Outcome::kUpdaterStarted:
            break;
        case HandOverResult::Outcome::kCloseNotAsked:
            message(Text(kTextCloseNotAsked), platform::ui::MB_OK | platform::ui::MB_ICONWARNING);
            break;
        case HandOverResult::Outcome::kUpdaterNotStarted:
            // The error names the updater path together with the reason returned.
            message(TextWith(kTextUpdaterNotStarted, updater + ": " + result.reason),
                    platform::ui::MB_OK | platform::ui::MB_ICONERROR);
            break;
    }
}

void CWatchtowerDlg::updateDevice() {
    // Without a device tab there is no combo, so this reads as no selection and nothing is done.
    const int selected = m_deviceCombo ? m_deviceCombo->currentIndex() : -1;
    if (selected < 0) {
        return;
    }
    // The device's index, stored as item data, is sent rather than the combo row.
    if (!m_link.RunBinaryUpdate(m_deviceCombo->itemData(selected).toInt())) {
        message(Text(kTextDeviceNotAsked), platform::ui::MB_OK | platform::ui::MB_ICONWARNING);
    }
}

void CWatchtowerDlg::showAbout() {
    CAboutDlg about(m_app.m_strPackageVersion, this);
    about.exec();
}

void CWatchtowerDlg::message(const std::string& text, unsigned type) {
    ZELMessageBox(this, text, Text(kTextCaption), type);
}

void CWatchtowerDlg::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        // Escape quits directly with its own exit code, without going through closeEvent.
        m_services.quit(kEscapeExitCode);
        return;
    }
    CZELDialog::keyPressEvent(event);
}

void CWatchtowerDlg::closeEvent(QCloseEvent* event) {
    CZELDialog::closeEvent(event);
    // quit(0) runs only after the base class has accepted the close.
    if (event->isAccepted()) {
        m_services.quit(0);
    }
}

void CWatchtowerDlg::resizeEvent(QResizeEvent* event) {
    CZELDialog::resizeEvent(event);
    // The model takes the new client height first, so the bar's range, page, visibility and
    // position below all come from it.
    m_scroll.setClientHeight(height());
    const int barWidth = m_scrollBar->sizeHint().width();
    m_scrollBar->setGeometry(width() - barWidth, 0, barWidth, height());
    m_scrollBar->setRange(0, m_scroll.maxPosition());
    m_scrollBar->setPageStep(m_scroll.page());
    m_scrollBar->setSingleStep(ScrollModel::kLine);
    m_scrollBar->setVisible(m_scroll.barShown());
    m_scrollBar->raise();
    m_scrollBar->setSliderPosition(m_scroll.position());
    // The position is applied again because a changed client height can change the model's
    // position.
    applyScroll(m_scroll.position());
}

void CWatchtowerDlg::wheelEvent(QWheelEvent* event) {
    const int delta = event->angleDelta().y();
    // The wheel scrolls only while the bar is shown and the vertical delta is non-zero; otherwise
    // the base class handles the event.
    if (!m_scroll.barShown() || delta == 0) {
        CZELDialog::wheelEvent(event);
        return;
    }
    // The model converts the wheel delta using the system's lines-per-notch setting.
    const int position = m_scroll.wheel(delta, static_cast<unsigned>(QApplication::wheelScrollLines()));
    m_scrollBar->setSliderPosition(position);
    applyScroll(position);
    event->accept();
}

void CWatchtowerDlg::applyScroll(int position) {
    // A position of p moves the content up by p pixels, so the part starting at y = p shows at the
    // top of the window.
    m_content->move(0, -position);
}

}  // namespace watchtower
