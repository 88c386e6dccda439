// A window in the message model: a message target with a handle, a class name and a text,
// owned by the thread that created it. Everything sent or posted to its handle -- from this
// thread, another thread or another process -- is handled by WindowProc on that thread, one
// message at a time, inside the thread's message loop (in a Qt program, Qt's event loop).
//
// The widget layer (platform/ui) derives its frame and dialog bases from this class; windowless
// programs use it directly as a hidden message window.
//
// Threads: construct, destroy, and call DestroyWindow/OnMessage on the owner thread only.
// handle(), className() and the text may be read from any thread.
#pragma once

#include <functional>
#include <mutex>
#include <string>
#include <unordered_map>

#include "platform/win/win_types.h"

namespace platform {

class Window {
public:
    enum class Kind {
        kTopLevel,  // found by FindWindow
        kChild,     // reachable by handle only
    };

    // Registers the window: from here on its handle reaches it. The handle is 0 when the
    // process has 1023 live windows already (reported to the debugger output). The first
    // window of a process also publishes the process on the session bus (see window_bus.h),
    // which needs a QCoreApplication; without one, or without a session bus, windows are
    // reachable only from inside the process.
    explicit Window(std::string className, std::string text = {}, Kind kind = Kind::kTopLevel);
    // Unregisters (without WM_DESTROY: derived parts are already gone). Owner thread.
    virtual ~Window();
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    // 0 once destroyed.
    HWND handle() const { return m_handle; }
    const std::string& className() const { return m_className; }
    std::string windowText() const;
    // What GetWindowText answers, also to other processes.
    void setWindowText(std::string text);
    // The widget layer reports visibility and minimisation, for IsIconic and ShowWindow answers.
    void setShowState(bool visible, bool iconic);

    // Handles one message on the owner thread. The default looks up a handler added with
    // OnMessage, else returns DefWindowProc.
    virtual LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam);
    // 0 for every message: nothing here has a default action.
    static LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam);

    // Adds (or replaces) the handler of `message`. Owner thread; the handler runs there.
    using Handler = std::function<LRESULT(WPARAM wParam, LPARAM lParam)>;
    void OnMessage(UINT message, Handler handler);

    // ShowWindow and SetForegroundWindow requests, also from other processes; owner thread.
    // The defaults do nothing (a hidden message window stays hidden).
    virtual void OnShowCommand(int command);
    virtual void OnSetForeground();

    // Sends WM_DESTROY to WindowProc, kills the window's timers and unregisters it: later
    // messages to the handle fail, as to a destroyed window. Derived classes call it first in
    // their destructor so that no message reaches a half-destroyed object. Idempotent.
    void DestroyWindow();

private:
    void unregister();

    HWND m_handle = 0;
    std::string m_className;
    std::unordered_map<UINT, Handler> m_handlers;
};

}  // namespace platform
