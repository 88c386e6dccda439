/*
 * Decides how one start of the demo goes, using only the named mutex and window messages. It
 * creates the mutex first and returns at once when the mutex is new or cannot be made. Only when
 * another process already holds it does it look for the running demo's window by class and send it
 * the registered hand-over message carrying this process's pid.
 */
#include "tools/platformdemo/demo_start.h"

#include <unistd.h>

#include "platform/win/window_messages.h"

namespace platformdemo {

DemoStart BeginDemoStart() {
    DemoStart start;
    start.mutex = platform::NamedMutex::Create(kMutexName);
    switch (start.mutex.outcome()) {
        case platform::NamedMutex::Outcome::kCreated:
            start.kind = DemoStart::Kind::kFirst;
            return start;
        case platform::NamedMutex::Outcome::kFailed:
            start.kind = DemoStart::Kind::kFailed;
            start.reason = start.mutex.reason();
            return start;
        case platform::NamedMutex::Outcome::kAlreadyExists:
            break;
    }
    const platform::HWND running = platform::FindWindow(kWindowClass);
    // With no window found, no message is sent and a default SendOutcome stands in for the answer.
    const platform::SendOutcome answer =
        running == 0 ? platform::SendOutcome{}
                     : platform::SendMessageEx(running, platform::RegisterWindowMessage(kHandOverMessage),
                                               static_cast<platform::WPARAM>(::getpid()), 0);
    // Only a delivered answer of exactly 1 counts as a hand-over; any other result, or a send that
    // did not arrive, leaves this start at kNotReached.
    if (answer.delivered && answer.result == 1) {
        start.kind = DemoStart::Kind::kHandedOver;
        start.running = running;
    } else {
        start.kind = DemoStart::Kind::kNotReached;
        // The reason tells the two kNotReached cases apart: no window found, or a window that did
        // not accept.
        start.reason = running == 0 ? "the running demo has no window yet" : "the running demo did not answer";
    }
    return start;
}

}  // namespace platformdemo
