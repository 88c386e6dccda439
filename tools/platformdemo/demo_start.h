// How a start of the platform demo goes, without any widget: the program runs once per user
// session (the named mutex "ZEL_PLATFORMDEMO"); a second start finds the running demo's window
// by its class and hands over to it with the registered message "ZELM_FINDRUNNINGAPP"
// (wParam = the new start's pid; the running demo answers 1 and comes to the front).
#pragma once

#include <string>

#include "platform/win/named_mutex.h"
#include "platform/win/win_types.h"

namespace platformdemo {

inline constexpr const char* kWindowClass = "ZEL_PlatformDemo";
inline constexpr const char* kMutexName = "ZEL_PLATFORMDEMO";
inline constexpr const char* kHandOverMessage = "ZELM_FINDRUNNINGAPP";

struct DemoStart {
    enum class Kind {
        kFirst,       // this start runs the demo; `mutex` holds the single-instance mutex
        kHandedOver,  // the running demo took over; this start ends
        kNotReached,  // another start holds the mutex but its window cannot be reached (yet)
        kFailed,      // the mutex could not be made
    };
    Kind kind = Kind::kFailed;
    platform::HWND running = 0;  // the running demo's window (kHandedOver)
    platform::NamedMutex mutex = platform::NamedMutex::Create("");
    std::string reason;
};

// Needs a QCoreApplication (the hand-over is a message). Any start, once.
DemoStart BeginDemoStart();

}  // namespace platformdemo
