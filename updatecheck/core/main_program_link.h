// The checker's messages to the suite's main program: what every child program tells it
// (clientcommon/main_window_link.h: its window's creation and end, the answer to
// "ZELM_CANCLOSE"), and the two requests the update buttons make -- close so that an updater
// can run ("ZEL_CLOSE_FROM_UPDATE"), update a phone's software ("ZEL_RUN_BINARYUPDATE",
// lParam = the device's index).
//
// The main program is never waited for beyond the message itself: answers are not used.
// Threads: the user-interface thread (the checker's window's).
#pragma once

#include <cstdint>

#include "clientcommon/main_window_link.h"

namespace watchtower {

class MainProgramLink : public clientcommon::MainWindowLink {
public:
    using MainWindowLink::MainWindowLink;

    // Posts "ZEL_CLOSE_FROM_UPDATE" (0, 0). False when it could not be delivered (no main
    // program window, or it is gone).
    [[nodiscard]] bool AskCloseForUpdate();
    // Posts "ZEL_RUN_BINARYUPDATE" (1, deviceIndex). False when it could not be delivered.
    [[nodiscard]] bool RunBinaryUpdate(int32_t deviceIndex);

    // The registered numbers of the names above in this process.
    static platform::UINT CloseFromUpdateMessage();
    static platform::UINT RunBinaryUpdateMessage();
};

}  // namespace watchtower
