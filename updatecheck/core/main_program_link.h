// The checker's messages to the suite's main program, whose window handle came on the command
// line ("WND:"; 0 without a main program): its own window's creation and end (WM_APP, WM_APP+1,
// wParam = the checker's window), the answer to "ZELM_CANCLOSE", and the two requests the
// update buttons make -- close so that an updater can run ("ZEL_CLOSE_FROM_UPDATE"), update a
// phone's software ("ZEL_RUN_BINARYUPDATE", lParam = the device's index).
//
// The main program is never waited for beyond the message itself: answers are not used.
// Threads: the user-interface thread (the checker's window's).
#pragma once

#include <cstdint>

#include "platform/win/win_types.h"

namespace watchtower {

class MainProgramLink {
public:
    explicit MainProgramLink(platform::HWND mainWindow);

    platform::HWND mainWindow() const { return m_main; }

    // WM_APP / WM_APP + 1 sent with `dialog`, when the main program's window exists.
    void NotifyCreated(platform::HWND dialog);
    void NotifyDestroyed(platform::HWND dialog);

    // "ZELM_CANCLOSE" from the main program: the checker may always close; posted back with
    // wParam 1 and lParam `dialog`. Nothing without a main program.
    void AnswerCanClose(platform::HWND dialog);

    // Posts "ZEL_CLOSE_FROM_UPDATE" (0, 0). False when it could not be delivered (no main
    // program window, or it is gone).
    [[nodiscard]] bool AskCloseForUpdate();
    // Posts "ZEL_RUN_BINARYUPDATE" (1, deviceIndex). False when it could not be delivered.
    [[nodiscard]] bool RunBinaryUpdate(int32_t deviceIndex);

    // The registered numbers of the names above in this process.
    static platform::UINT CanCloseMessage();
    static platform::UINT CloseFromUpdateMessage();
    static platform::UINT RunBinaryUpdateMessage();

private:
    platform::HWND m_main;
};

}  // namespace watchtower
