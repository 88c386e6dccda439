/*
 * Builds the program's frame: a header row with the bold program name and two tool buttons sits
 * above the view, and every window message goes to FrameProtocol before the base frame sees it.
 * The view reaches the frame only through FrameHooks: a canSync query sent as a registered message
 * to the frame's own window, the access window's text, and the close state, all of which end at
 * the same protocol. Closing takes two steps: closeEvent saves settings and asks the protocol, and
 * when the protocol later answers a message with closeNow, WindowProc sets m_closing and the close
 * passes without those checks.
 */
#include "mailsync/ui/main_frame.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

#include "mailsync/core/version_text.h"
#include "mailsync/ui/texts.h"
#include "platform/ui/zel_message_box.h"
#include "platform/win/registered_message.h"
#include "platform/win/window_messages.h"

namespace saltmarsh {

CMainFrame::CMainFrame(platform::HWND mainWindow, ViewServices services, IWindowMessenger& messenger)
    : CZELFrame("SALTMARSH_V1.0") {
    // The protocol is given the frame's own window and the main program's window, and enableClose
    // lets it switch the frame's close button on or off.
    m_protocol = std::make_unique<FrameProtocol>(messenger, GetSafeHwnd(), mainWindow);
    m_protocol->enableClose = [this](bool enabled) { EnableCloseButton(enabled); };
    setWindowTitle(Text(kTextProgramName));
    setWindowFlag(Qt::WindowMaximizeButtonHint, false);
    setFixedSize(400, 310);

    const platform::HWND frame = GetSafeHwnd();
    // Registered once and captured by value, so the canSync hook needs nothing from the frame's
    // members.
    const platform::UINT canSync = platform::RegisterWindowMessage("ZELM_APPCANSYNC");
    FrameHooks hooks;
    // The view asks through a message to its own frame, as the protocol has it.
    hooks.canSync = [frame, canSync](platform::WPARAM w) { return platform::SendMessage(frame, canSync, w, 0); };
    // The holder's name is the window text of whatever window the protocol reports as its access
    // window.
    hooks.holderText = [this] { return platform::GetWindowText(m_protocol->accessWindow()); };
    hooks.setCloseState = [this](CloseState state) { m_protocol->setCloseState(state); };

    auto* central = new QWidget(this);
    auto* header = new QHBoxLayout;
    header->setContentsMargins(8, 4, 4, 0);
    auto* title = new QLabel(Text(kTextProgramName), central);
    QFont font = title->font();
    font.setBold(true);
    title->setFont(font);
    header->addWidget(title, 1);
    auto* settings = new QToolButton(central);
    settings->setText(Text(3017));
    settings->setToolTip(Text(2038));
    settings->setAutoRaise(true);
    connect(settings, &QToolButton::clicked, this, [this] { onCommand(kCommandSettings); });
    auto* about = new QToolButton(central);
    about->setText(Text(3018));
    about->setAutoRaise(true);
    connect(about, &QToolButton::clicked, this, [this] { onCommand(kCommandAbout); });
    header->addWidget(settings);
    header->addWidget(about);

    // The hooks capture this, and the view is a child of the central widget, so Qt destroys it
    // together with the frame.
    m_view = new CSaltmarshView(std::move(services), std::move(hooks), central);
    auto* layout = new QVBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addLayout(header);
    layout->addWidget(m_view, 1);
    setCentralWidget(central);
    ApplySkin();
}

CMainFrame::~CMainFrame() {
    DestroyWindow();
}

QString CMainFrame::AboutText() {
    const QString version = QString::fromStdString(VersionText(ReadPackageVersion()));
    // The version is read once and follows both the first and the second text, giving three lines
    // joined by newlines.
    return Text(164) + version + QLatin1Char('\n') + Text(165) + version + QLatin1Char('\n') + Text(166);
}

void CMainFrame::onCommand(int command) {
    switch (command) {
        case kCommandSettings:
            m_view->editFilterSettings();
            break;
        case kCommandAbout:
            platform::ui::ZELMessageBox(this, AboutText().toStdString(), Text(3019).toStdString(),
                                        platform::ui::MB_OK | platform::ui::MB_ICONINFORMATION);
            break;
        default:
            break;  // 1053 and anything else: nothing
    }
}

platform::LRESULT CMainFrame::WindowProc(platform::UINT message, platform::WPARAM wParam, platform::LPARAM lParam) {
    // The protocol sees each message first; only the messages it leaves unhandled reach the base
    // frame.
    const FrameProtocol::Handled handled = m_protocol->onMessage(message, wParam, lParam);
    if (handled.handled) {
        if (handled.closeNow) {
            // Set before close() so that closeEvent skips the save and the second question to the
            // protocol.
            m_closing = true;
            close();
        }
        return handled.answer;
    }
    return CZELFrame::WindowProc(message, wParam, lParam);
}

void CMainFrame::closeEvent(QCloseEvent* event) {
    if (!m_closing) {
        // A close asked for by the user or a WM_CLOSE: the settings are kept, then the main
        // program decides (it closes the frame through "ZELM_APPCLOSE"), or without one the
        // frame closes now -- never while a sync runs.
        (void)m_view->saveSettings();
        if (m_view->syncRunning() || !m_protocol->onCloseRequest()) {
            event->ignore();
            return;
        }
    }
    // Reached either by the protocol's closeNow or when the protocol agrees to a close request
    // while no sync runs.
    CZELFrame::closeEvent(event);
}

}  // namespace saltmarsh
