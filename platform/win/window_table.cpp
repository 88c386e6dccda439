/*
 * Keeps a process-wide map from window handle to record, with one mutex guarding every read and
 * write so any thread may ask about any window. add builds each handle from the process id and a
 * round-robin index and stamps the record with a rising serial; findTopLevel uses that serial to
 * pick the oldest match. queueOf and localWindow tell callers which thread owns a window, and
 * info, setText and setShowState keep the class, text and show state readable without the window's
 * thread.
 */
#include "platform/win/window_table.h"

#include <unistd.h>

#include "platform/win/thread_queue.h"

namespace platform::detail {

WindowTable& WindowTable::Instance() {
    // A function-local static is initialised once, even when several threads make the first call
    // together.
    static WindowTable* table = new WindowTable;  // never destroyed: late messages still look
    return *table;
}

HWND WindowTable::add(Window* window, std::shared_ptr<ThreadQueue> queue, std::string className, std::string text,
                      Window::Kind kind) {
    const uint32_t pid = static_cast<uint32_t>(::getpid());
    // The pid and the index share one handle, so a pid wider than the pid mask could collide with
    // another process's handles.
    if (pid > kHandlePidMask) {
        return 0;  // cannot happen with Linux's pid limit; never make an ambiguous handle
    }
    std::lock_guard lock(m_mutex);
    // Each index is tried at most once per call, so 0 comes back only when every index is held by
    // a live window.
    for (uint32_t tries = 0; tries < kMaxWindowIndex; ++tries) {
        // Indexes run 1..kMaxWindowIndex and wrap to 1, never 0: from kMaxWindowIndex the next is
        // kMaxWindowIndex % kMaxWindowIndex + 1 = 1.
        m_lastIndex = m_lastIndex % kMaxWindowIndex + 1;
        const HWND hwnd = MakeHandle(pid, m_lastIndex);
        if (m_windows.contains(hwnd)) {
            continue;
        }
        Record& r = m_windows[hwnd];
        r.window = window;
        r.queue = std::move(queue);
        r.kind = kind;
        // Serials only grow, so a smaller serial always means an earlier add.
        r.serial = ++m_serial;
        r.info.className = std::move(className);
        r.info.text = std::move(text);
        return hwnd;
    }
    return 0;
}

void WindowTable::remove(HWND hwnd) {
    std::lock_guard lock(m_mutex);
    m_windows.erase(hwnd);
}

std::shared_ptr<ThreadQueue> WindowTable::queueOf(HWND hwnd) const {
    std::lock_guard lock(m_mutex);
    auto it = m_windows.find(hwnd);
    return it == m_windows.end() ? nullptr : it->second.queue;
}

Window* WindowTable::localWindow(HWND hwnd, const ThreadQueue* queue) const {
    std::lock_guard lock(m_mutex);
    auto it = m_windows.find(hwnd);
    // Pointer equality of the queues is the ownership test: a live window of another thread gives
    // null too.
    if (it == m_windows.end() || it->second.queue.get() != queue) {
        return nullptr;
    }
    return it->second.window;
}

std::optional<WindowInfo> WindowTable::info(HWND hwnd) const {
    std::lock_guard lock(m_mutex);
    auto it = m_windows.find(hwnd);
    if (it == m_windows.end()) {
        return std::nullopt;
    }
    // A copy is returned, so the caller reads it after the lock is released.
    return it->second.info;
}

HWND WindowTable::findTopLevel(std::string_view className) const {
    std::lock_guard lock(m_mutex);
    HWND best = 0;
    uint64_t bestSerial = 0;
    for (const auto& [hwnd, r] : m_windows) {
        if (r.kind == Window::Kind::kTopLevel && r.info.className == className &&
            (best == 0 || r.serial < bestSerial)) {
            best = hwnd;
            bestSerial = r.serial;
        }
    }
    return best;
}

void WindowTable::setText(HWND hwnd, std::string text) {
    std::lock_guard lock(m_mutex);
    // A handle that is already gone is ignored.
    if (auto it = m_windows.find(hwnd); it != m_windows.end()) {
        it->second.info.text = std::move(text);
    }
}

void WindowTable::setShowState(HWND hwnd, bool visible, bool iconic) {
    std::lock_guard lock(m_mutex);
    if (auto it = m_windows.find(hwnd); it != m_windows.end()) {
        it->second.info.visible = visible;
        it->second.info.iconic = iconic;
    }
}

}  // namespace platform::detail
