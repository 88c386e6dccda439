/*
 * Passes a child program's notices to the main program's window. Creation and destruction are sent
 * synchronously, and only while the stored handle still names a live window. The close answer is
 * posted with no check that the window exists. A separate static path finds the main window by its
 * class instead of the stored handle. Registered message numbers are looked up from their names
 * each time they are used.
 */
#include "clientcommon/main_window_link.h"

#include "platform/win/debug_out.h"
#include "platform/win/registered_message.h"
#include "platform/win/suite_messages.h"
#include "platform/win/window_messages.h"

namespace clientcommon {

platform::UINT MainWindowLink::CanCloseMessage() {
    return platform::RegisterWindowMessage("ZELM_CANCLOSE");
}

void MainWindowLink::NotifyCreated(platform::HWND window) {
    if (m_main != 0 && platform::IsWindow(m_main)) {
        (void)platform::SendMessage(m_main, platform::WM_APP, window, 0);  // the answer is not used
    }
}

void MainWindowLink::NotifyDestroyed(platform::HWND window) {
    if (m_main != 0 && platform::IsWindow(m_main)) {
        (void)platform::SendMessage(m_main, platform::WM_APP + 1, window, 0);
    }
}

void MainWindowLink::AnswerCanClose(platform::HWND window) {
    if (m_main != 0 && !platform::PostMessage(m_main, CanCloseMessage(), 1, static_cast<platform::LPARAM>(window))) {
        platform::DebugOut("ZELM_CANCLOSE not delivered\r\n");
    }
}

bool MainWindowLink::SendToMainWindowClass(std::string_view name) {
    const platform::HWND main = platform::FindWindow(platform::kMainWindowClass);
    if (main == 0) {
        platform::DebugOutF("%.*s: no main program window\r\n", static_cast<int>(name.size()), name.data());
        return false;
    }
    // Only delivery decides the result; the receiver's answer is ignored.
    return platform::SendMessageEx(main, platform::RegisterWindowMessage(name)).delivered;
}

}  // namespace clientcommon
