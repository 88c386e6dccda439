#include "updatecheck/core/main_program_link.h"

#include "platform/win/debug_out.h"
#include "platform/win/registered_message.h"
#include "platform/win/window_messages.h"

namespace watchtower {

MainProgramLink::MainProgramLink(platform::HWND mainWindow) : m_main(mainWindow) {}

platform::UINT MainProgramLink::CanCloseMessage() {
    return platform::RegisterWindowMessage("ZELM_CANCLOSE");
}

platform::UINT MainProgramLink::CloseFromUpdateMessage() {
    return platform::RegisterWindowMessage("ZEL_CLOSE_FROM_UPDATE");
}

platform::UINT MainProgramLink::RunBinaryUpdateMessage() {
    return platform::RegisterWindowMessage("ZEL_RUN_BINARYUPDATE");
}

void MainProgramLink::NotifyCreated(platform::HWND dialog) {
    if (m_main != 0 && platform::IsWindow(m_main)) {
        (void)platform::SendMessage(m_main, platform::WM_APP, dialog, 0);  // the answer is not used
    }
}

void MainProgramLink::NotifyDestroyed(platform::HWND dialog) {
    if (m_main != 0 && platform::IsWindow(m_main)) {
        (void)platform::SendMessage(m_main, platform::WM_APP + 1, dialog, 0);
    }
}

void MainProgramLink::AnswerCanClose(platform::HWND dialog) {
    if (m_main != 0 && !platform::PostMessage(m_main, CanCloseMessage(), 1, static_cast<platform::LPARAM>(dialog))) {
        platform::DebugOut("Watchtower: ZELM_CANCLOSE not delivered\r\n");
    }
}

bool MainProgramLink::AskCloseForUpdate() {
    return m_main != 0 && platform::PostMessage(m_main, CloseFromUpdateMessage(), 0, 0);
}

bool MainProgramLink::RunBinaryUpdate(int32_t deviceIndex) {
    return m_main != 0 && platform::PostMessage(m_main, RunBinaryUpdateMessage(), 1, deviceIndex);
}

}  // namespace watchtower
