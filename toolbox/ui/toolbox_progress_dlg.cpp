/*
 * Builds the window that the install and remove windows share and runs the part of their life that
 * is the same for both. The constructor lays out the label, bar and button, and routes four
 * messages to handlers. Start shows the window, announces it to the main program and arms timer 1.
 * The first tick kills the timer and hands over to the subclass's OnFirstTick. Cancel, the close
 * box and a WM_COMMAND for IDC_CANCEL all lead to End, which destroys the window once and calls
 * the end service with 0.
 */
#include "toolbox/ui/toolbox_progress_dlg.h"

#include <QCloseEvent>
#include <QLabel>
#include <QPushButton>

#include "clientcommon/ui_language.h"
#include "platform/ui/dialog_font.h"
#include "platform/ui/dialog_keys.h"
#include "platform/ui/progress_ctrl.h"
#include "platform/ui/zel_message_box.h"
#include "platform/win/window_messages.h"
#include "toolbox/core/texts.h"

namespace cobble {

CToolboxProgressDlg::CToolboxProgressDlg(CCobbleInstallerApp& app, ToolboxServices services, const char* objectName,
                                         unsigned timerMs, bool withBytes)
    : CZELDialog(nullptr), m_app(app), m_services(std::move(services)), m_link(app.m_hMainWindow), m_timerMs(timerMs) {
    // Without an injected end, ending posts the quit message, so the program's exit code is the
    // code passed; tests inject a recorder instead so their process keeps running.
    if (!m_services.end) {
        m_services.end = [](int code) { platform::PostQuitMessage(code); };
    }
    setObjectName(QString::fromLatin1(objectName));
    ApplySkin();
    setFont(platform::ui::DialogFont());
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setFixedSize(kClientSize);
    setWindowTitle(QString::fromStdString(clientcommon::LoadText(kTextCaption)));

    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("statusLabel"));
    m_status->setGeometry(10, 16, 300, 18);
    m_status->setAlignment(Qt::AlignCenter);
    m_progress = new platform::ui::CProgressCtrl(this);
    m_progress->setObjectName(QStringLiteral("progressBar"));
    m_progress->setGeometry(10, 40, 300, 16);
    if (withBytes) {
        m_bytes = new QLabel(this);
        m_bytes->setObjectName(QStringLiteral("bytesLabel"));
        m_bytes->setGeometry(130, 60, 180, 16);
        m_bytes->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    }
    m_cancel = new QPushButton(QString::fromStdString(clientcommon::LoadText(kTextCancel)), this);
    m_cancel->setObjectName(QStringLiteral("cancelButton"));
    m_cancel->setGeometry(125, 85, 70, 23);
    m_cancel->setAutoDefault(false);
    connect(m_cancel, &QPushButton::clicked, this, [this] { End(); });
    // Enter, Escape, Space and Alt+F4 are swallowed here, so the only ways out are Cancel and the
    // close box, and both go through End.
    platform::ui::SwallowDialogKeys(*this);

    // The timer is killed before the work starts, so OnFirstTick runs once even if the work pumps
    // messages long enough for another tick to fall due.
    OnMessage(platform::WM_TIMER, [this](platform::WPARAM id, platform::LPARAM) {
        if (id == kTimerId) {
            (void)platform::KillTimer(GetSafeHwnd(), kTimerId);
            OnFirstTick();
        }
        return platform::LRESULT{0};
    });
    // The low word of wParam is the control id, so a command from Cancel (1004) ends the window
    // like a click on it.
    OnMessage(WM_COMMAND, [this](platform::WPARAM command, platform::LPARAM) {
        if ((command & 0xFFFF) == IDC_CANCEL) {
            End();
        }
        return platform::LRESULT{0};
    });
    // Only answered, never acted on: a window that was never started still replies to the main
    // program.
    OnMessage(clientcommon::MainWindowLink::CanCloseMessage(), [this](platform::WPARAM, platform::LPARAM) {
        m_link.AnswerCanClose(GetSafeHwnd());
        return platform::LRESULT{0};
    });
    // Every destruction, whether from End or from the destructor, tells the main program, which
    // hears WM_APP+1.
    OnMessage(platform::WM_DESTROY, [this](platform::WPARAM, platform::LPARAM) {
        m_link.NotifyDestroyed(GetSafeHwnd());
        return platform::LRESULT{0};
    });
}

CToolboxProgressDlg::~CToolboxProgressDlg() {
    DestroyWindow();  // no worker's message reaches the window while its members go
}

void CToolboxProgressDlg::Start() {
    show();
    m_link.NotifyCreated(GetSafeHwnd());
    (void)platform::SetTimer(GetSafeHwnd(), kTimerId, m_timerMs);
}

// m_ended makes a second call a no-op, so Cancel followed by the close event, or a close during
// End's own destruction, calls the end service only once.
void CToolboxProgressDlg::End() {
    if (m_ended) {
        return;
    }
    m_ended = true;
    hide();
    DestroyWindow();
    m_services.end(0);
}

int CToolboxProgressDlg::Ask(const std::string& text, unsigned type) {
    return platform::ui::ZELMessageBox(this, text, clientcommon::LoadText(kTextCaption), type);
}

// The close is accepted and turned into End, so closing the window ends the program with code 0
// like Cancel does.
void CToolboxProgressDlg::closeEvent(QCloseEvent* event) {
    event->accept();
    End();
}

}  // namespace cobble
