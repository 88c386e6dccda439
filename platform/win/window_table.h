// Internal to the message layer: every live window of this process by handle, with what other
// threads and processes may ask about it without disturbing its thread (class, text, state).
#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "platform/win/win_types.h"
#include "platform/win/window.h"

namespace platform::detail {

class ThreadQueue;

struct WindowInfo {
    std::string className;
    std::string text;
    bool visible = false;
    bool iconic = false;
};

class WindowTable {
public:
    static WindowTable& Instance();

    // A fresh handle for `window`, owned by `queue`'s thread; 0 when all indexes are in use.
    // Indexes are handed out round-robin, so a handle is not reused soon after its window went.
    HWND add(Window* window, std::shared_ptr<ThreadQueue> queue, std::string className, std::string text,
             Window::Kind kind);
    void remove(HWND hwnd);

    // The owner thread's queue of a live window; null when there is none.
    std::shared_ptr<ThreadQueue> queueOf(HWND hwnd) const;
    // The window itself, only when it is live and owned by `queue` (the caller's thread): the
    // object stays valid while that thread runs no code that could destroy it.
    Window* localWindow(HWND hwnd, const ThreadQueue* queue) const;

    std::optional<WindowInfo> info(HWND hwnd) const;
    // The oldest live top-level window of `className` (exact, case-sensitive); 0 when none.
    HWND findTopLevel(std::string_view className) const;

    void setText(HWND hwnd, std::string text);
    void setShowState(HWND hwnd, bool visible, bool iconic);

private:
    struct Record {
        Window* window = nullptr;
        std::shared_ptr<ThreadQueue> queue;
        Window::Kind kind = Window::Kind::kTopLevel;
        uint64_t serial = 0;
        WindowInfo info;
    };
    mutable std::mutex m_mutex;
    std::unordered_map<HWND, Record> m_windows;
    uint32_t m_lastIndex = 0;
    uint64_t m_serial = 0;
};

}  // namespace platform::detail
