/*
 * Posts the two update requests to the main program's window as registered messages, looking up
 * each message number by name on every call. A zero handle fails before anything is posted.
 */
#include "updatecheck/core/main_program_link.h"

#include "platform/win/registered_message.h"
#include "platform/win/window_messages.h"

namespace watchtower {

platform::UINT MainProgramLink::CloseFromUpdateMessage() {
    return platform::RegisterWindowMessage("ZEL_CLOSE_FROM_UPDATE");
}

platform::UINT MainProgramLink::RunBinaryUpdateMessage() {
    return platform::RegisterWindowMessage("ZEL_RUN_BINARYUPDATE");
}

bool MainProgramLink::AskCloseForUpdate() {
    return m_main != 0 && platform::PostMessage(m_main, CloseFromUpdateMessage(), 0, 0);
}

bool MainProgramLink::RunBinaryUpdate(int32_t deviceIndex) {
    return m_main != 0 && platform::PostMessage(m_main, RunBinaryUpdateMessage(), 1, deviceIndex);
}

}  // namespace watchtower
