/*
 * The search window is moved off-screen to (-1000, -1000) and only carries messages. Start reads
 * the installed list and asks the widget service. The reply message writes the new list, then ends
 * the program and tells the main program. The main program's link learns when this window is
 * created and destroyed, and can ask whether it may close. Every path ends through end(), which
 * acts only once.
 */
#include "toolbox/ui/cobble_installer_dlg.h"

#include <QTimer>

#include "clientcommon/ui_language.h"
#include "platform/ui/zel_message_box.h"
#include "platform/win/debug_out.h"
#include "platform/win/window_messages.h"
#include "toolbox/core/texts.h"
#include "toolbox/core/toolbox_steps.h"
#include "toolbox/ui/about_dlg.h"

namespace cobble {

CCobbleInstallerDlg::CCobbleInstallerDlg(CCobbleInstallerApp& app, ToolboxServices services)
    : CZELDialog(nullptr), m_app(app), m_services(std::move(services)), m_link(app.m_hMainWindow) {
    if (!m_services.end) {
        // By default, ending posts a quit message with the code, which stops the message loop in
        // main.
        m_services.end = [](int code) { platform::PostQuitMessage(code); };
    }
    setObjectName(QStringLiteral("searchDialog"));
    move(-1000, -1000);
    setWindowTitle(QString::fromStdString(clientcommon::LoadText(kTextCaption)));

    OnMessage(clientcommon::CHttpUploader::kMsgReply, [this](platform::WPARAM, platform::LPARAM) {
        onReply();  // the reply text is read while the poster waits
        return platform::LRESULT{0};
    });
    OnMessage(clientcommon::CHttpUploader::kMsgProgress, [this](platform::WPARAM, platform::LPARAM) {
        // Nothing else would ever end the search: the main program waits for no failed one.
        platform::DebugOut("Cobble: the widget service could not be asked\r\n");
        QTimer::singleShot(0, this, [this] { end(0); });
        return platform::LRESULT{0};
    });
    OnMessage(clientcommon::MainWindowLink::CanCloseMessage(), [this](platform::WPARAM, platform::LPARAM) {
        m_link.AnswerCanClose(GetSafeHwnd());
        return platform::LRESULT{0};
    });
    OnMessage(platform::RegisterWindowMessage("ZELM_APPCLOSE"), [this](platform::WPARAM, platform::LPARAM) {
        end(0);
        return platform::LRESULT{0};
    });
    OnMessage(WM_SYSCOMMAND, [this](platform::WPARAM command, platform::LPARAM) {
        // The low four bits of a WM_SYSCOMMAND value are reserved for the system, so they are
        // masked off before comparing.
        if ((command & 0xFFF0) == IDM_ABOUTBOX) {
            CAboutDlg about(this);
            about.exec();
        }
        return platform::LRESULT{0};
    });
    OnMessage(platform::WM_DESTROY, [this](platform::WPARAM, platform::LPARAM) {
        m_link.NotifyDestroyed(GetSafeHwnd());
        return platform::LRESULT{0};
    });
    // The link is told only after every handler has been registered.
    m_link.NotifyCreated(GetSafeHwnd());
}

CCobbleInstallerDlg::~CCobbleInstallerDlg() {
    DestroyWindow();  // before the poster goes with the members
}

void CCobbleInstallerDlg::Start() {
    const SearchStart start = PrepareSearch(m_app);
    if (start.damaged) {
        // A damaged installed list is reported, and the search still goes ahead with whatever was
        // read.
        platform::ui::ZELMessageBox(this, std::string(kInvalidXmlSearch), clientcommon::LoadText(kTextCaption));
    }
    // The reply is written into m_strLastResult, which onReply reads. If the call cannot start,
    // the program ends without telling the main program.
    if (!clientcommon::StartServiceCall(m_poster, start.call, GetSafeHwnd(), &m_app.m_strLastResult)) {
        end(0);
    }
}

void CCobbleInstallerDlg::onReply() {
    // A new list that cannot be written is only logged. The main program is still told that the
    // search has finished.
    if (!TakeSearchReply(m_app, m_app.m_strLastResult)) {
        platform::DebugOut("Cobble: the new list could not be written\r\n");
    }
    QTimer::singleShot(0, this, [this] {
        // Because end() acts only once, the completion message is sent even when the window has
        // already been closed by ZELM_APPCLOSE.
        end(0);
        if (!clientcommon::MainWindowLink::SendToMainWindowClass("ZEL_WIDGET_SEARCH_COMPLETE")) {
            platform::DebugOut("Cobble: ZEL_WIDGET_SEARCH_COMPLETE not delivered\r\n");
        }
    });
}

void CCobbleInstallerDlg::end(int code) {
    // Both the reply and ZELM_APPCLOSE can reach this point, and only the first call has any
    // effect.
    if (m_ended) {
        return;
    }
    m_ended = true;
    // The window is destroyed before the end service runs, so WM_DESTROY tells the link before the
    // quit message is posted.
    DestroyWindow();
    m_services.end(code);
}

}  // namespace cobble
