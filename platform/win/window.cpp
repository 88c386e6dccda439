/*
 * Each Window records itself in the process's window table under a handle, tied to the creating
 * thread's queue, and reads and writes its text and show state through that table by handle rather
 * than keeping its own copy. Messages reach WindowProc, which runs a handler registered with
 * OnMessage or falls back to DefWindowProc. Each successful construction calls the bus's serve(),
 * which publishes the process only once. Teardown always goes through unregister, which zeroes
 * m_handle, so DestroyWindow followed by the destructor does the work only once.
 */
#include "platform/win/window.h"

#include "platform/win/debug_out.h"
#include "platform/win/thread_queue.h"
#include "platform/win/window_bus.h"
#include "platform/win/window_table.h"

namespace platform {

// m_className is copied from the parameter before the body moves it into the table; member
// initialisers run first, so the later move cannot empty m_className.
Window::Window(std::string className, std::string text, Kind kind) : m_className(className) {
    m_handle = detail::WindowTable::Instance().add(this, detail::ThreadQueue::Current(), std::move(className),
                                                   std::move(text), kind);
    // A failed registration leaves m_handle at 0, so the process is not published for this window
    // and DestroyWindow and unregister return at once.
    if (m_handle == 0) {
        DebugOutF("[winmsg] no window handle left for a window of class \"%s\"\n", m_className.c_str());
        return;
    }
    detail::WindowBus::Instance().serve();
}

Window::~Window() {
    unregister();
}

std::string Window::windowText() const {
    auto info = detail::WindowTable::Instance().info(m_handle);
    return info ? info->text : std::string();
}

void Window::setWindowText(std::string text) {
    detail::WindowTable::Instance().setText(m_handle, std::move(text));
}

void Window::setShowState(bool visible, bool iconic) {
    detail::WindowTable::Instance().setShowState(m_handle, visible, iconic);
}

LRESULT Window::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (auto it = m_handlers.find(message); it != m_handlers.end()) {
        // A copy: the handler may replace itself (or destroy this window's handler table).
        Handler handler = it->second;
        return handler(wParam, lParam);
    }
    return DefWindowProc(message, wParam, lParam);
}

LRESULT Window::DefWindowProc(UINT, WPARAM, LPARAM) {
    return 0;
}

void Window::OnMessage(UINT message, Handler handler) {
    if (message == 0) {
        return;  // a failed RegisterWindowMessage must not claim WM_NULL
    }
    m_handlers[message] = std::move(handler);
}

void Window::OnShowCommand(int) {}

void Window::OnSetForeground() {}

void Window::DestroyWindow() {
    if (m_handle == 0) {
        return;
    }
    // WindowProc is virtual, so a derived class's WM_DESTROY handling runs while the object is
    // still whole and the handle still valid.
    WindowProc(WM_DESTROY, 0, 0);
    unregister();
}

void Window::unregister() {
    if (m_handle == 0) {
        return;
    }
    // Timers live in the calling thread's queue; only a thread that already has a queue gets this
    // handle's timers killed.
    if (auto* queue = detail::ThreadQueue::CurrentIfAny()) {
        queue->killTimers(m_handle);
    }
    detail::WindowTable::Instance().remove(m_handle);
    m_handle = 0;
}

}  // namespace platform
