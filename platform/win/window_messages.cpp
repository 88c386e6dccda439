/*
 * Implements the message functions by routing each call on the handle: a handle of another pid
 * goes to the bus, a window of the calling thread is called directly, and a window of another
 * thread of this process gets its message through that thread's queue. Queries read the window
 * table locally or ask the owning process's router. Cross-thread sends wait on the caller's own
 * loop, sharing the result through a heap block that outlives a timed-out waiter.
 */
#include "platform/win/window_messages.h"

#include <unistd.h>

#include <QTimer>
#include <atomic>
#include <memory>

#include "platform/win/thread_queue.h"
#include "platform/win/window_bus.h"
#include "platform/win/window_table.h"

namespace platform {
namespace {

using detail::ThreadQueue;
using detail::WindowBus;
using detail::WindowTable;

bool validHandle(HWND hwnd) {
    // Index 0 is never a window, so a handle such as MakeHandle(pid, 0), built only for routing,
    // is rejected.
    return hwnd != 0 && HandleIndex(hwnd) != 0;
}

bool isLocal(HWND hwnd) {
    return HandlePid(hwnd) == static_cast<uint32_t>(::getpid());
}

// A send to a window of another thread of this process.
SendOutcome sendToThread(const std::shared_ptr<ThreadQueue>& target, HWND hwnd, UINT message, WPARAM wParam,
                         LPARAM lParam, const SendOptions& options) {
    // Heap-held because the completion callback can run after the sender has timed out and
    // returned; the callback's copy keeps it alive.
    struct Shared {
        std::atomic<bool> done{false};
        detail::SendResult result;  // written before `done`, read after it
    };
    auto shared = std::make_shared<Shared>();
    std::shared_ptr<ThreadQueue> waiter = ThreadQueue::Current();
    // The callback holds the waiter weakly so it does not keep the waiting thread's queue alive;
    // if that queue is gone, no wake is needed.
    std::weak_ptr<ThreadQueue> weakWaiter = waiter;
    const bool queued = target->postSent(hwnd, message, wParam, lParam, [shared, weakWaiter](detail::SendResult r) {
        shared->result = r;
        shared->done.store(true, std::memory_order_release);
        if (auto q = weakWaiter.lock()) {
            q->wake();
        }
    });
    if (!queued) {
        return {};
    }
    bool timedOut = false;
    ThreadQueue::EnsureEventDispatcher();
    QTimer deadline;
    if (options.timeout.count() > 0) {
        deadline.setSingleShot(true);
        QObject::connect(&deadline, &QTimer::timeout, [&timedOut] { timedOut = true; });
        deadline.start(static_cast<int>(std::min<long long>(options.timeout.count(), 0x7FFFFFFF)));
    }
    waiter->waitUntil([&] { return timedOut || shared->done.load(std::memory_order_acquire); });
    // After a timeout a later reply still lands in the shared block, but this send already
    // reported failure.
    if (!shared->done.load(std::memory_order_acquire)) {
        return {};
    }
    return {shared->result.delivered, shared->result.result};
}

}  // namespace

SendOutcome SendMessageEx(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, const SendOptions& options) {
    if (!validHandle(hwnd)) {
        return {};
    }
    if (!isLocal(hwnd)) {
        const detail::SendResult r = WindowBus::Instance().send(hwnd, message, wParam, lParam, options);
        return {r.delivered, r.result};
    }
    std::shared_ptr<ThreadQueue> target = WindowTable::Instance().queueOf(hwnd);
    if (!target) {
        return {};
    }
    // A send to a window of the calling thread skips the queue and calls WindowProc at once.
    if (target.get() == ThreadQueue::CurrentIfAny()) {
        // The lookup with the owner's queue yields no window when the handle no longer belongs to
        // it.
        Window* w = WindowTable::Instance().localWindow(hwnd, target.get());
        if (w == nullptr) {
            return {};
        }
        return {true, w->WindowProc(message, wParam, lParam)};
    }
    return sendToThread(target, hwnd, message, wParam, lParam, options);
}

LRESULT SendMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    return SendMessageEx(hwnd, message, wParam, lParam).result;
}

bool PostMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (!validHandle(hwnd)) {
        return false;
    }
    if (!isLocal(hwnd)) {
        return WindowBus::Instance().post(hwnd, message, wParam, lParam);
    }
    std::shared_ptr<ThreadQueue> target = WindowTable::Instance().queueOf(hwnd);
    return target && target->postPosted(hwnd, message, wParam, lParam);
}

HWND FindWindow(std::string_view className) {
    // Other processes are asked only when no top-level window of this process has the class.
    if (const HWND local = WindowTable::Instance().findTopLevel(className)) {
        return local;
    }
    return WindowBus::Instance().findWindow(className);
}

bool IsWindow(HWND hwnd) {
    if (!validHandle(hwnd)) {
        return false;
    }
    if (isLocal(hwnd)) {
        return WindowTable::Instance().info(hwnd).has_value();
    }
    const auto v = WindowBus::Instance().ask(hwnd, "IsWindow");
    return v && v->toBool();
}

std::string GetWindowText(HWND hwnd) {
    if (!validHandle(hwnd)) {
        return {};
    }
    if (isLocal(hwnd)) {
        const auto info = WindowTable::Instance().info(hwnd);
        return info ? info->text : std::string();
    }
    const auto v = WindowBus::Instance().ask(hwnd, "GetWindowText");
    return v ? v->toString().toStdString() : std::string();
}

std::string GetClassName(HWND hwnd) {
    if (!validHandle(hwnd)) {
        return {};
    }
    if (isLocal(hwnd)) {
        const auto info = WindowTable::Instance().info(hwnd);
        return info ? info->className : std::string();
    }
    const auto v = WindowBus::Instance().ask(hwnd, "GetClassName");
    return v ? v->toString().toStdString() : std::string();
}

bool IsIconic(HWND hwnd) {
    if (!validHandle(hwnd)) {
        return false;
    }
    if (isLocal(hwnd)) {
        const auto info = WindowTable::Instance().info(hwnd);
        return info && info->iconic;
    }
    const auto v = WindowBus::Instance().ask(hwnd, "IsIconic");
    return v && v->toBool();
}

namespace {

// ShowWindow / SetForegroundWindow on a window of this process: direct on its own thread,
// queued for another.
bool requestLocal(HWND hwnd, bool show, int command) {
    const auto info = WindowTable::Instance().info(hwnd);
    std::shared_ptr<ThreadQueue> target = WindowTable::Instance().queueOf(hwnd);
    if (!info || !target) {
        return false;
    }
    auto run = [hwnd, show, command] {
        if (Window* w = WindowTable::Instance().localWindow(hwnd, ThreadQueue::CurrentIfAny())) {
            show ? w->OnShowCommand(command) : w->OnSetForeground();
        }
    };
    if (target.get() == ThreadQueue::CurrentIfAny()) {
        run();
    } else if (!target->postCall(run)) {
        return false;
    }
    // visible comes from the snapshot taken before the command ran, so it reports the state prior
    // to the request.
    return show ? info->visible : true;
}

}  // namespace

bool ShowWindow(HWND hwnd, int command) {
    if (!validHandle(hwnd)) {
        return false;
    }
    if (isLocal(hwnd)) {
        return requestLocal(hwnd, true, command);
    }
    const auto v = WindowBus::Instance().ask(hwnd, "ShowWindow", {QVariant::fromValue(command)});
    return v && v->toBool();
}

bool SetForegroundWindow(HWND hwnd) {
    if (!validHandle(hwnd)) {
        return false;
    }
    if (isLocal(hwnd)) {
        return requestLocal(hwnd, false, 0);
    }
    const auto v = WindowBus::Instance().ask(hwnd, "SetForegroundWindow");
    return v && v->toBool();
}

UINT_PTR SetTimer(HWND hwnd, UINT_PTR id, unsigned elapseMs) {
    if (id == 0 || !validHandle(hwnd)) {
        return 0;
    }
    // The timer lives in the calling thread's queue, whichever thread owns the window, and the
    // caller's id comes back on success.
    return ThreadQueue::Current()->setTimer(hwnd, id, elapseMs) ? id : 0;
}

bool KillTimer(HWND hwnd, UINT_PTR id) {
    ThreadQueue* queue = ThreadQueue::CurrentIfAny();
    // A thread without a queue has no timers to kill.
    return queue != nullptr && queue->killTimer(hwnd, id);
}

void PostQuitMessage(int exitCode) {
    ThreadQueue::Current()->postQuit(exitCode);
}

int RunMessageLoop() {
    return ThreadQueue::Current()->runLoop();
}

void WaitHandlingSentMessages(const std::function<bool()>& done) {
    ThreadQueue::EnsureEventDispatcher();
    // The wait runs the calling thread's loop, so messages sent to its windows are handled until
    // done returns true.
    ThreadQueue::Current()->waitUntil(done);
}

}  // namespace platform
