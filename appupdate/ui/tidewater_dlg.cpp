/*
 * Builds the updater wizard's window and drives it through its four steps: select, download,
 * install and done. The constructor places every control once and hides those of later steps;
 * showPage changes only the banner and captions, and each step's method shows or hides the rest.
 * Workers report by window messages registered in the constructor, and most outcome handlers are
 * deferred with a zero-delay timer, so the posting worker gets its answer before the next step
 * starts. m_step decides what OK, Cancel and closing do, and endWizard runs at most once, guarded
 * by m_ended.
 */
#include "appupdate/ui/tidewater_dlg.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>

#include "appupdate/core/texts.h"
#include "appupdate/core/update_steps.h"
#include "clientcommon/ui_language.h"
#include "platform/ui/dialog_font.h"
#include "platform/ui/dialog_keys.h"
#include "platform/ui/png_resource.h"
#include "platform/ui/progress_ctrl.h"
#include "platform/ui/zel_message_box.h"
#include "platform/win/window_messages.h"

namespace tidewater {
namespace {

using F = clientcommon::CZELWidgetInfo::Field;
using platform::ui::ZELMessageBox;

// Turns a text id into a QString by way of clientcommon::LoadText, which yields a std::string.
QString qText(uint32_t id) {
    return QString::fromStdString(clientcommon::LoadText(id));
}

// Builds a label's style sheet from its colour and weight; for example c = {0, 0, 128} with bold
// gives "color: rgb(0, 0, 128); background: transparent; font-weight: bold;".
QString colourSheet(const Rgb& c, bool bold) {
    return QStringLiteral("color: rgb(%1, %2, %3); background: transparent; font-weight: %4;")
        .arg(c.r)
        .arg(c.g)
        .arg(c.b)
        .arg(bold ? QStringLiteral("bold") : QStringLiteral("normal"));
}

// The places of the wizard's controls in its client area.
constexpr QRect kBannerPlace(0, 0, 347, 125);
// The list and the summary share this rectangle, and only one of them is visible at a time.
constexpr QRect kListPlace(11, 131, 325, 135);
// The status, progress and byte-count places lie inside the list's rectangle, so they are shown
// only once the list is hidden.
constexpr QRect kStatusPlace(28, 150, 300, 20);
constexpr QRect kProgressPlace(28, 190, 290, 15);
constexpr QRect kBytesPlace(230, 210, 90, 20);
// OK and Cancel sit side by side below the list, with Cancel starting 6 pixels after OK's right
// edge (190 + 70 = 260).
constexpr QRect kOkPlace(190, 275, 70, 23);
constexpr QRect kCancelPlace(266, 275, 70, 23);

}  // namespace

CTidewaterDlg::CTidewaterDlg(CTidewaterApp& app, WizardServices services)
    : CZELDialog(nullptr), m_app(app), m_services(std::move(services)), m_workers(app) {
    setObjectName(QStringLiteral("tidewaterDialog"));
    ApplySkin();
    setFont(platform::ui::DialogFont());
    // Only a title and a close button are shown, and the fixed size below keeps the hard-coded
    // control places valid.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setFixedSize(kClientSize);
    setWindowTitle(qText(kTextCaption));

    m_banner = new QLabel(this);
    m_banner->setObjectName(QStringLiteral("banner"));
    m_banner->setGeometry(kBannerPlace);
    // The captions take their places and font weights from the select page once; later pages
    // change their text, colour and weight only through showPage's style sheets.
    const StepPage first = PageFor(WizardStep::kSelect);
    for (size_t i = 0; i < m_captions.size(); ++i) {
        m_captions[i] = new QLabel(this);
        // Indices 0 to 3 become stepNumber1 to stepNumber4 and 4 to 7 become stepText1 to
        // stepText4; for example i = 5 gives "stepText" and 5 % 4 + 1 = 2.
        m_captions[i]->setObjectName(QStringLiteral("%1%2").arg(i < 4 ? "stepNumber" : "stepText").arg(i % 4 + 1));
        const Place& p = first.captions[i].place;
        m_captions[i]->setGeometry(p.x, p.y, p.width, p.height);
        m_captions[i]->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
        m_captions[i]->setWordWrap(true);
        QFont font = platform::ui::DialogFont();
        font.setBold(first.captions[i].bold);
        m_captions[i]->setFont(font);
    }

    m_list = new QListWidget(this);
    m_list->setObjectName(QStringLiteral("widgetList"));
    m_list->setGeometry(kListPlace);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("statusLabel"));
    m_status->setGeometry(kStatusPlace);
    m_progress = new platform::ui::CProgressCtrl(this);
    m_progress->setObjectName(QStringLiteral("progressBar"));
    m_progress->setGeometry(kProgressPlace);
    m_bytes = new QLabel(this);
    m_bytes->setObjectName(QStringLiteral("bytesLabel"));
    m_bytes->setGeometry(kBytesPlace);
    m_bytes->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_bytes->setStyleSheet(colourSheet(kByteLabelColour, false));
    m_summary = new QPlainTextEdit(this);
    m_summary->setObjectName(QStringLiteral("summary"));
    m_summary->setGeometry(kListPlace);
    m_summary->setReadOnly(true);
    // The controls of the download, install and done steps start hidden, so the select page shows
    // only the list.
    for (QWidget* w : {static_cast<QWidget*>(m_status), static_cast<QWidget*>(m_progress),
                       static_cast<QWidget*>(m_bytes), static_cast<QWidget*>(m_summary)}) {
        w->hide();
    }

    m_ok = new QPushButton(qText(kTextOk), this);
    m_ok->setObjectName(QStringLiteral("okButton"));
    m_ok->setGeometry(kOkPlace);
    m_cancel = new QPushButton(qText(kTextCancel), this);
    m_cancel->setObjectName(QStringLiteral("cancelButton"));
    m_cancel->setGeometry(kCancelPlace);
    for (QPushButton* b : {m_ok, m_cancel}) {
        // Neither button becomes the default when it has focus, so Enter does not press OK; this
        // works with SwallowDialogKeys below.
        b->setAutoDefault(false);
    }
    connect(m_ok, &QPushButton::clicked, this, [this] { onOk(); });
    connect(m_cancel, &QPushButton::clicked, this, [this] { onCancel(); });

    // The workers' outcomes. Those that go on to another step do so once the handler has
    // answered: the worker waits for the answer, and a retry needs it ended.
    const auto later = [this](void (CTidewaterDlg::*step)()) {
        // The returned handler answers 0 at once and leaves the step method to run from the event
        // loop afterwards.
        return [this, step](platform::WPARAM, platform::LPARAM) {
            QTimer::singleShot(0, this, [this, step] { (this->*step)(); });
            return platform::LRESULT{0};
        };
    };
    OnMessage(UpdateWorkers::kMsgServiceReply, [this](platform::WPARAM, platform::LPARAM) {
        onServiceReply();  // the reply text is read while the poster waits
        return platform::LRESULT{0};
    });
    OnMessage(UpdateWorkers::kMsgServiceFailed, later(&CTidewaterDlg::onServiceFailed));
    OnMessage(UpdateWorkers::kMsgDownloaded, later(&CTidewaterDlg::onDownloaded));
    OnMessage(UpdateWorkers::kMsgDownloadFailed, later(&CTidewaterDlg::onDownloadFailed));
    OnMessage(UpdateWorkers::kMsgNotFound, later(&CTidewaterDlg::onNotFound));
    OnMessage(UpdateWorkers::kMsgOtherFailed, [](platform::WPARAM, platform::LPARAM) { return platform::LRESULT{0}; });
    OnMessage(UpdateWorkers::kMsgBytes, [this](platform::WPARAM, platform::LPARAM received) {
        // The received count comes in the LPARAM and is shown against m_total, which startDownload
        // sets before any download begins.
        m_bytes->setText(QString::fromStdString(DownloadBytesLabel(static_cast<uint32_t>(received), m_total)));
        return platform::LRESULT{0};
    });
    OnMessage(UpdateWorkers::kMsgConfirmCancel,
              [this](platform::WPARAM, platform::LPARAM) { return onConfirmCancel(); });
    OnMessage(kMsgInstalling, [this](platform::WPARAM name, platform::LPARAM) {
        // The WPARAM carries the address of a string owned by the installing hook. It is read
        // while SendMessage waits for this handler to return.
        m_bytes->setText(QString::fromStdString(*reinterpret_cast<const std::string*>(name)));
        return platform::LRESULT{0};
    });
    // Only the low 16 bits, the control id, are compared, so the notification code in the high
    // word makes no difference.
    OnMessage(WM_COMMAND, [this](platform::WPARAM command, platform::LPARAM) {
        if ((command & 0xFFFF) == IDC_OK) {
            onOk();
        } else if ((command & 0xFFFF) == IDC_CANCEL) {
            onCancel();
        }
        return platform::LRESULT{0};
    });

    platform::ui::SwallowDialogKeys(*this);
    // The select page stays empty until the service replies; Start sends the request.
    showPage(WizardStep::kSelect);
}

CTidewaterDlg::~CTidewaterDlg() {
    DestroyWindow();  // no worker's message reaches the dialog while its members go
}

void CTidewaterDlg::closeEvent(QCloseEvent* event) {
    // endWizard sets m_ended before ending, so any close that comes after the wizard has ended
    // goes through.
    if (m_ended) {
        event->accept();
        return;
    }
    event->ignore();  // closing the window is the Cancel command; the wizard ends through it
    // In the done step closing ends with 1, as OK does. During install closing does nothing,
    // matching the disabled Cancel button.
    if (m_step == WizardStep::kDone) {
        endWizard(1);
    } else if (m_step != WizardStep::kInstall) {
        onCancel();
    }
}

void CTidewaterDlg::showPage(WizardStep step) {
    m_step = step;
    const StepPage page = PageFor(step);
    m_banner->setPixmap(platform::ui::LoadPngResource(page.banner));
    for (size_t i = 0; i < m_captions.size(); ++i) {
        m_captions[i]->setText(qText(page.captions[i].text));
        m_captions[i]->setStyleSheet(colourSheet(page.captions[i].colour, page.captions[i].bold));
    }
}

void CTidewaterDlg::Start() {
    askService();
}

void CTidewaterDlg::askService() {
    // With no call, the user is told, and the wizard then waits with no rows.
    const std::optional<clientcommon::ServiceCall> call = PrepareServiceCall(m_app);
    if (!call) {
        ask(kTextNoWidgets, platform::ui::MB_OK | platform::ui::MB_ICONINFORMATION);
        return;  // the wizard stays empty until it is cancelled
    }
    // A request the workers cannot take is handled like a failed reply, with the same retry
    // question.
    if (!m_workers.AskService(*call, GetSafeHwnd())) {
        onServiceFailed();
    }
}

void CTidewaterDlg::onServiceReply() {
    // TakeServiceReply reads the reply into the application state and returns whether anything is
    // offered. The rows below come from m_offeredWidgets.
    const bool offered = TakeServiceReply(m_app, m_app.m_strLastResult);
    showPage(WizardStep::kSelect);
    if (!offered) {
        // The box and the end are deferred because this handler runs while the worker waits for
        // its answer.
        QTimer::singleShot(0, this, [this] {
            ask(kTextNothingOffered, platform::ui::MB_OK | platform::ui::MB_ICONINFORMATION);
            endWizard(1);
        });
        return;
    }
    // Rows are rebuilt from nothing, so a reply that follows a retry does not add duplicates.
    m_list->clear();
    for (const auto& widget : m_app.m_offeredWidgets) {
        // The row text is the group name, which onOk collects into m_ticked for ChosenTotal and
        // the workers.
        auto* row = new QListWidgetItem(QString::fromStdString(widget->Get(F::GROUP_NAME)), m_list);
        row->setFlags(row->flags() | Qt::ItemIsUserCheckable);
        // Every offered update starts ticked: the user came to update and unticks what to skip.
        row->setCheckState(Qt::Checked);
    }
}

void CTidewaterDlg::onServiceFailed() {
    // Any answer but Yes ends the wizard with 0.
    if (ask(kTextRetryQuestion, platform::ui::MB_YESNO | platform::ui::MB_ICONQUESTION) != platform::ui::IDYES) {
        endWizard(0);
        return;
    }
    // Both lists are emptied so the new reply starts from nothing.
    m_app.m_installedWidgets.clear();
    m_app.m_offeredWidgets.clear();
    askService();
}

void CTidewaterDlg::onOk() {
    // OK acts only in select and done; in the download and install steps it returns at once.
    if (m_step == WizardStep::kDone) {
        endWizard(1);
        return;
    }
    if (m_step != WizardStep::kSelect) {
        return;
    }
    m_ticked.clear();
    for (int i = 0; i < m_list->count(); ++i) {
        if (m_list->item(i)->checkState() == Qt::Checked) {
            m_ticked.push_back(m_list->item(i)->text().toStdString());
        }
    }
    // With nothing ticked, the user is told and the wizard stays in the select step.
    if (m_ticked.empty()) {
        ask(kTextSelectWidget, platform::ui::MB_OK | platform::ui::MB_ICONINFORMATION);
        return;
    }
    // Disabling OK stops a second press from starting another download; showDone enables it again.
    m_ok->setEnabled(false);
    startDownload();
}

void CTidewaterDlg::onCancel() {
    // Cancel ends the wizard at once in select, or in download when no download is running. While
    // a download runs, it only asks the workers to stop, and onDownloadFailed ends the wizard if
    // the user confirmed. In install and done it does nothing.
    if (m_step == WizardStep::kSelect || (m_step == WizardStep::kDownload && !m_workers.Downloading())) {
        endWizard(0);
    } else if (m_step == WizardStep::kDownload) {
        m_workers.CancelDownload();  // the download asks the user (3034) before it ends
    }
}

void CTidewaterDlg::startDownload() {
    // Also reached from a retry, so the page, byte label and bar are reset each time.
    showPage(WizardStep::kDownload);
    m_list->hide();
    m_status->setText(qText(kTextDownloading));
    m_status->show();
    m_bytes->clear();
    m_bytes->show();
    m_progress->show();
    // ChosenTotal works out the total from the offered widgets and the ticked names; it scales
    // both the bar and the byte label.
    m_total = ChosenTotal(m_app.m_offeredWidgets, m_ticked);
    m_progress->SetRange64(0, static_cast<int64_t>(m_total));
    m_progress->SetPos64(0);
    // The workers get the progress bar's window to move the bar and the dialog's window for their
    // outcome messages.
    switch (m_workers.StartDownloads(m_ticked, m_retry, m_progress->GetSafeHwnd(), GetSafeHwnd())) {
        case UpdateWorkers::DownloadStart::kStarted:
            break;
        case UpdateWorkers::DownloadStart::kNothingQueued:
            startInstall();  // nothing to fetch: the summary tells why
            break;
        case UpdateWorkers::DownloadStart::kFailed:
            // Failing to start goes through the same retry question as a failed download.
            onDownloadFailed();
            break;
    }
}

void CTidewaterDlg::onDownloaded() {
    // Marking the download ended makes Downloading() false, so a later Cancel in this step ends
    // the wizard directly.
    m_workers.MarkDownloadEnded();
    startInstall();
}

void CTidewaterDlg::onDownloadFailed() {
    m_workers.MarkDownloadEnded();
    // A failure that follows a confirmed cancel ends the wizard without offering a retry.
    if (m_workers.CancelConfirmed()) {
        endWizard(0);
        return;
    }
    if (ask(kTextRetryQuestion, platform::ui::MB_YESNO | platform::ui::MB_ICONQUESTION) == platform::ui::IDYES) {
        // m_retry stays set for the StartDownloads call of the next attempt.
        m_retry = true;
        startDownload();
    } else {
        m_retry = false;
        endWizard(0);
    }
}

void CTidewaterDlg::onNotFound() {
    m_workers.MarkDownloadEnded();
    ask(kTextNotFound, platform::ui::MB_OK | platform::ui::MB_ICONWARNING);
    endWizard(0);
}

platform::LRESULT CTidewaterDlg::onConfirmCancel() {
    // Returns 1 for Yes and 0 otherwise, and the waiting worker takes this result as the user's
    // answer.
    return ask(kTextCancelQuestion, platform::ui::MB_YESNO | platform::ui::MB_ICONQUESTION) == platform::ui::IDYES ? 1
                                                                                                                   : 0;
}

void CTidewaterDlg::startInstall() {
    showPage(WizardStep::kInstall);
    // Cancel is disabled for the whole install, and closeEvent ignores closing in this step.
    m_cancel->setEnabled(false);
    m_list->hide();
    m_status->setText(qText(kTextInstalling));
    m_status->show();
    m_progress->show();
    m_progress->SetRange64(0, static_cast<int64_t>(m_total));
    m_progress->SetStep(1);
    m_progress->SetPos64(0);
    m_bytes->clear();
    UpdateInstall::Hooks hooks;
    // SendMessage keeps the caller waiting, so the name is still in place when the handler reads
    // it.
    hooks.installing = [this](const std::string& name) {
        platform::SendMessage(GetSafeHwnd(), kMsgInstalling, reinterpret_cast<platform::WPARAM>(&name));
    };
    hooks.progress = [this](uint64_t copied) {
        m_progress->SetPos64(static_cast<int64_t>(copied));
        QCoreApplication::processEvents();  // the window stays live while files are copied
    };
    hooks.unpacking = [this] {
        m_status->setText(qText(kTextUnpacking));
        m_bytes->clear();
    };
    // showDone is queued on the event loop and not run inside the install's callback.
    hooks.finished = [this] { QTimer::singleShot(0, this, [this] { showDone(); }); };
    // m_install is kept after Run because showDone reads its Results for the summary.
    m_install = std::make_unique<UpdateInstall>(m_app, *m_services.files, std::move(hooks), m_progress->GetSafeHwnd());
    m_install->Run();
}

void CTidewaterDlg::showDone() {
    showPage(WizardStep::kDone);
    m_ok->setEnabled(true);
    m_cancel->setEnabled(false);
    for (QWidget* w : {static_cast<QWidget*>(m_list), static_cast<QWidget*>(m_status), static_cast<QWidget*>(m_bytes),
                       static_cast<QWidget*>(m_progress)}) {
        w->hide();
    }
    // The summary's lines end with CR LF, as the edit box of the widgets' home system wants them.
    m_summary->setPlainText(
        QString::fromStdString(UpdateSummary(m_app.m_chosenWidgets, m_install->Results())).replace("\r\n", "\n"));
    m_summary->show();
}

int CTidewaterDlg::ask(uint32_t text, unsigned type) {
    // Shows a box with the wizard's caption and returns the button pressed, such as IDYES.
    return ZELMessageBox(this, clientcommon::LoadText(text), clientcommon::LoadText(kTextCaption), type);
}

void CTidewaterDlg::endWizard(int result) {
    // Later calls do nothing, so end or done never runs twice.
    if (m_ended) {
        return;
    }
    m_ended = true;
    if (m_services.end) {
        m_services.end(result);
    } else {
        done(result);
    }
}

}  // namespace tidewater
