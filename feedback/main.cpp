// murmur: opens the feedback form for the user's country in the desktop's browser, with a
// description of the computer and the installed suite filled in (feedback/core/murmur_app.h).
// The main program starts it; it has no window of its own and ends once the browser has the
// page.
//
// Exit status: 0 when the page went to the browser; 1 when it could not be written or opened
// (the reason in the debugger output, ZEL_DEBUG=1).
#include <utility>

#include "feedback/core/linux_machine.h"
#include "feedback/core/murmur_app.h"
#include "platform/win/debug_out.h"

int main() {
    const murmur::LinuxMachine machine;
    murmur::MurmurParts parts;
    parts.machine = &machine;
    murmur::CMurmurApp app(std::move(parts));
    if (const platform::Status s = app.InitInstance(); !s) {
        platform::DebugOutF("[Murmur] %s\n", s.reason().c_str());
        return 1;
    }
    return 0;
}
