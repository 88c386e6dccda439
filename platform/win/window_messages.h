// Window messages: the calls the programs make on window handles, within a thread, between
// threads of a process and between processes (over the D-Bus session bus, see window_bus.h).
//
// A QCoreApplication (or QApplication) must exist before messages cross threads or processes:
// the receiving side is the target thread's Qt event loop, and waits run that loop. Windowless
// programs make a QCoreApplication and call RunMessageLoop; Qt programs run app.exec().
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <string_view>

#include "platform/win/registered_message.h"
#include "platform/win/win_types.h"

namespace platform {

struct SendOptions {
    // Total wait; 0 waits as long as the target keeps handling messages (Windows' SendMessage).
    std::chrono::milliseconds timeout{0};
    // A target in another process that handles no message at all for this long counts as hung
    // and the send fails (Windows' "not responding" bound). Its thread is asked once a second.
    std::chrono::milliseconds hangBound{5000};
};

struct SendOutcome {
    bool delivered = false;  // false: no such window, it went, its process ended or hung, timeout
    LRESULT result = 0;      // the window procedure's result when delivered, else 0
};

// Sends `message` to `hwnd` and waits until its thread has handled it. To a window of the
// calling thread, WindowProc is called directly. Otherwise the caller waits; meanwhile it still
// handles messages *sent* to its own windows (so a peer that answers with a send back never
// deadlocks), while its posted messages and timers wait until the send returns. Any thread.
SendOutcome SendMessageEx(HWND hwnd, UINT message, WPARAM wParam = 0, LPARAM lParam = 0,
                          const SendOptions& options = {});

// SendMessageEx with the default options; the result, or 0 when the message was not delivered.
LRESULT SendMessage(HWND hwnd, UINT message, WPARAM wParam = 0, LPARAM lParam = 0);

// Queues `message` for `hwnd`'s thread and returns at once. False when the window does not
// exist (in another process: when that process is gone or the bus refused the message; a
// window that went while its process lives drops the message silently). Any thread.
bool PostMessage(HWND hwnd, UINT message, WPARAM wParam = 0, LPARAM lParam = 0);

// A live top-level window of `className` (exact, case-sensitive), this process first, then the
// others in pid order; 0 when there is none. Asks other processes' router threads, never their
// window threads, so a busy or hung program does not stall the caller beyond a second.
HWND FindWindow(std::string_view className);

// Questions any thread may ask about any handle; answered without the window's thread.
bool IsWindow(HWND hwnd);
std::string GetWindowText(HWND hwnd);  // empty when gone
std::string GetClassName(HWND hwnd);   // empty when gone
bool IsIconic(HWND hwnd);              // minimised

// Asks the window's thread to show/hide/restore it (SW_* commands) or to bring it to the front.
// Queued unless the window belongs to the calling thread. ShowWindow returns whether the window
// was visible before; SetForegroundWindow whether the window exists.
bool ShowWindow(HWND hwnd, int command);
bool SetForegroundWindow(HWND hwnd);

// A timer of a window of the calling thread: WM_TIMER with wParam = id every `elapseMs`
// (at least 10 ms) on that thread. The same id again replaces the timer. Returns `id`, or 0
// when `hwnd` is not a window of the calling thread or `id` is 0. Timers end with their window.
UINT_PTR SetTimer(HWND hwnd, UINT_PTR id, unsigned elapseMs);
bool KillTimer(HWND hwnd, UINT_PTR id);

// Ends the calling thread's message loop with `exitCode` once the messages posted before are
// handled: RunMessageLoop returns it; on the application's thread without one, app.exec() does.
void PostQuitMessage(int exitCode);

// The calling thread's message loop: delivers messages and timers until PostQuitMessage.
int RunMessageLoop();

// Waits as a send waits for its answer, until `done` returns true: meanwhile the calling thread
// handles messages sent to its windows, while its posted messages and timers wait until the wait
// ends. For a thread that may own windows and waits on something other than a window (a call on
// the session bus whose answer arrives as a Qt event on this thread). `done` is asked on the
// calling thread after each event it handles, so whatever makes it true must reach this thread
// as an event (a queued signal, a sent message). Returns at once without a QCoreApplication.
// Any thread.
void WaitHandlingSentMessages(const std::function<bool()>& done);

}  // namespace platform
