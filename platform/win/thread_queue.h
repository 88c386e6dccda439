// Internal to the message layer: the message queue of one thread, and the thread's part in
// sending. Every thread that owns windows or waits on a send has one, made on first use and
// ended with the thread.
//
// Delivery runs on Qt's event loop of the thread: a QObject living in the thread receives a
// wake-up event whenever work arrives, and drains the queue:
//   - sent messages (and probes, and calls) first, always -- also while the thread waits on
//     its own send, so two threads or processes sending to each other never deadlock;
//   - posted messages, due timers and the quit request only while the thread is not waiting
//     on a send of its own, as Windows' SendMessage handles nothing but sent messages while
//     it waits.
// Items are taken one at a time, so a handler that runs a nested loop (a modal dialog) lets
// that loop deliver the rest.
#pragma once

#include <atomic>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <utility>
#include <vector>

#include "platform/win/win_types.h"

class QObject;
class QEventLoop;

namespace platform::detail {

struct SendResult {
    bool delivered = false;  // false: the window (or its thread or process) was gone, or hung
    LRESULT result = 0;
};
// Called exactly once per sent item, on the target thread, or on whichever thread finds the
// target gone.
using Completion = std::function<void(SendResult)>;

class ThreadQueue : public std::enable_shared_from_this<ThreadQueue> {
public:
    // This thread's queue, made on first use.
    static std::shared_ptr<ThreadQueue> Current();
    // This thread's queue if it has one.
    static ThreadQueue* CurrentIfAny();

    ~ThreadQueue();

    // Any thread. False (and `complete` is not called) when the thread has ended.
    bool postSent(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, Completion complete);
    // Answered (delivered, 0) as soon as the thread drains its sent messages: the thread pumps.
    bool postProbe(Completion complete);
    // Runs `call` on the thread like a sent message, without a result.
    bool postCall(std::function<void()> call);
    bool postPosted(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
    // Wakes the thread's loop (a send it waits on may be answered). Any thread.
    void wake();

    // Owner thread: runs the thread's event loop, handling sent messages only, until `done`
    // returns true. Needs a QCoreApplication.
    void waitUntil(const std::function<bool()>& done);
    bool waitingInSend() const { return m_sendDepth > 0; }

    // Owner thread. Timers of a window on this thread; they fire as WM_TIMER(id) messages.
    bool setTimer(HWND hwnd, UINT_PTR id, unsigned elapseMs);
    bool killTimer(HWND hwnd, UINT_PTR id);
    void killTimers(HWND hwnd);

    // Owner thread. WM_QUIT: once the posted messages before it are handled, ends the
    // thread's message loops (RunMessageLoop, or the application's loop on the main thread).
    void postQuit(int exitCode);
    // Owner thread. Runs the thread's message loop until WM_QUIT; returns its exit code.
    int runLoop();

    bool isOwnerThread() const { return std::this_thread::get_id() == m_thread; }

    // Gives the calling thread a Qt event dispatcher if it has none (a thread Qt did not start
    // gets one only when a loop is made), so that timers can be started on it.
    static void EnsureEventDispatcher();

private:
    friend class QueueReceiver;
    ThreadQueue();
    struct Item {
        enum class Kind { kSent, kProbe, kCall, kPosted };
        Kind kind = Kind::kPosted;
        HWND hwnd = 0;
        UINT message = 0;
        WPARAM wParam = 0;
        LPARAM lParam = 0;
        Completion complete;
        std::function<void()> call;
    };
    bool enqueue(Item item);
    void scheduleWakeLocked();
    void drain();
    void dispatchSent(Item& item);
    void dispatchPosted(const Item& item);
    void timerFired(int qtTimerId);
    void shutdown();

    const std::thread::id m_thread;
    QObject* m_receiver = nullptr;  // lives in the owner thread; deleted at shutdown

    std::mutex m_mutex;  // guards the queues and the two flags below
    std::deque<Item> m_sent;
    std::deque<Item> m_posted;
    bool m_wakePending = false;
    bool m_dead = false;

    // Owner thread only.
    int m_sendDepth = 0;
    std::map<int, std::pair<HWND, UINT_PTR>> m_timers;  // Qt timer id -> (window, id)
    std::set<std::pair<HWND, UINT_PTR>> m_dueTimers;    // fired while waiting in a send
    bool m_quitPending = false;
    int m_quitCode = 0;
    std::vector<QEventLoop*> m_loops;  // RunMessageLoop loops, outermost first

    friend struct ThreadQueueHolder;
};

}  // namespace platform::detail
