#include "platform/win/thread_queue.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QEvent>
#include <QEventLoop>
#include <QObject>
#include <QThread>
#include <QTimerEvent>
#include <algorithm>
#include <exception>

#include "platform/win/debug_out.h"
#include "platform/win/window_table.h"

namespace platform::detail {
namespace {

// Posted messages handled per wake-up before Qt's own events (painting, input) get a turn.
constexpr int kPostedBatch = 64;
// Windows' smallest timer period.
constexpr unsigned kMinimumTimerMs = 10;

QEvent::Type wakeEventType() {
    static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

LRESULT callWindowProc(Window* window, UINT message, WPARAM wParam, LPARAM lParam, bool& ok) {
    // A handler's exception must not unwind through Qt's event loop nor leave a sender waiting
    // forever: it is reported and the send counts as not delivered.
    try {
        ok = true;
        return window->WindowProc(message, wParam, lParam);
    } catch (const std::exception& e) {
        DebugOutF("[winmsg] window %u: message 0x%X handler threw: %s\n", window->handle(), message, e.what());
    } catch (...) {
        DebugOutF("[winmsg] window %u: message 0x%X handler threw\n", window->handle(), message);
    }
    ok = false;
    return 0;
}

}  // namespace

class QueueReceiver : public QObject {
public:
    explicit QueueReceiver(ThreadQueue* queue) : m_queue(queue) {}

protected:
    bool event(QEvent* e) override {
        if (e->type() == wakeEventType()) {
            m_queue->drain();
            return true;
        }
        return QObject::event(e);
    }
    void timerEvent(QTimerEvent* e) override { m_queue->timerFired(e->timerId()); }

private:
    ThreadQueue* m_queue;  // owns this receiver
};

struct ThreadQueueHolder {
    std::shared_ptr<ThreadQueue> queue;
    ~ThreadQueueHolder() {
        if (queue) {
            queue->shutdown();
        }
    }
};

namespace {
thread_local ThreadQueueHolder t_holder;
}  // namespace

ThreadQueue::ThreadQueue() : m_thread(std::this_thread::get_id()) {}

ThreadQueue::~ThreadQueue() = default;

std::shared_ptr<ThreadQueue> ThreadQueue::Current() {
    if (!t_holder.queue) {
        t_holder.queue = std::shared_ptr<ThreadQueue>(new ThreadQueue);
        t_holder.queue->m_receiver = new QueueReceiver(t_holder.queue.get());
    }
    return t_holder.queue;
}

ThreadQueue* ThreadQueue::CurrentIfAny() {
    return t_holder.queue.get();
}

void ThreadQueue::shutdown() {
    std::deque<Item> sent;
    {
        std::lock_guard lock(m_mutex);
        m_dead = true;
        sent.swap(m_sent);
        m_posted.clear();
    }
    // Senders still waiting on this thread learn that their message will never be handled.
    for (Item& item : sent) {
        if (item.complete) {
            item.complete({false, 0});
        }
    }
    delete m_receiver;  // owner thread: also stops its timers and drops its pending wake-ups
    m_receiver = nullptr;
    m_timers.clear();
}

bool ThreadQueue::enqueue(Item item) {
    std::lock_guard lock(m_mutex);
    if (m_dead) {
        return false;
    }
    (item.kind == Item::Kind::kPosted ? m_posted : m_sent).push_back(std::move(item));
    scheduleWakeLocked();
    return true;
}

bool ThreadQueue::postSent(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, Completion complete) {
    Item item;
    item.kind = Item::Kind::kSent;
    item.hwnd = hwnd;
    item.message = message;
    item.wParam = wParam;
    item.lParam = lParam;
    item.complete = std::move(complete);
    return enqueue(std::move(item));
}

bool ThreadQueue::postProbe(Completion complete) {
    Item item;
    item.kind = Item::Kind::kProbe;
    item.complete = std::move(complete);
    return enqueue(std::move(item));
}

bool ThreadQueue::postCall(std::function<void()> call) {
    Item item;
    item.kind = Item::Kind::kCall;
    item.call = std::move(call);
    return enqueue(std::move(item));
}

bool ThreadQueue::postPosted(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    Item item;
    item.kind = Item::Kind::kPosted;
    item.hwnd = hwnd;
    item.message = message;
    item.wParam = wParam;
    item.lParam = lParam;
    return enqueue(std::move(item));
}

void ThreadQueue::wake() {
    std::lock_guard lock(m_mutex);
    if (!m_dead) {
        scheduleWakeLocked();
    }
}

void ThreadQueue::scheduleWakeLocked() {
    if (!m_wakePending && m_receiver != nullptr) {
        m_wakePending = true;
        QCoreApplication::postEvent(m_receiver, new QEvent(wakeEventType()));
    }
}

void ThreadQueue::drain() {
    {
        std::lock_guard lock(m_mutex);
        m_wakePending = false;
    }
    for (;;) {
        Item item;
        {
            std::lock_guard lock(m_mutex);
            if (m_sent.empty()) {
                break;
            }
            item = std::move(m_sent.front());
            m_sent.pop_front();
        }
        dispatchSent(item);
    }
    if (m_sendDepth > 0) {
        return;  // posts, timers and quit wait until our own send is answered
    }
    for (int n = 0; n < kPostedBatch; ++n) {
        Item item;
        {
            std::lock_guard lock(m_mutex);
            if (m_posted.empty()) {
                break;
            }
            item = std::move(m_posted.front());
            m_posted.pop_front();
            if (!m_posted.empty()) {
                scheduleWakeLocked();  // the rest, also when this handler runs a nested loop
            }
        }
        dispatchPosted(item);
    }
    if (!m_dueTimers.empty()) {
        auto due = std::move(m_dueTimers);
        m_dueTimers.clear();
        for (const auto& [hwnd, id] : due) {
            if (Window* w = WindowTable::Instance().localWindow(hwnd, this)) {
                bool ok = false;
                callWindowProc(w, WM_TIMER, id, 0, ok);
            }
        }
    }
    if (m_quitPending) {
        {
            std::lock_guard lock(m_mutex);
            if (!m_posted.empty()) {
                return;  // WM_QUIT comes after the messages posted before it
            }
        }
        if (!m_loops.empty()) {
            m_quitPending = false;
            for (QEventLoop* loop : m_loops) {
                loop->exit(m_quitCode);
            }
        } else if (QCoreApplication* app = QCoreApplication::instance();
                   app != nullptr && app->thread() == QThread::currentThread()) {
            m_quitPending = false;
            QCoreApplication::exit(m_quitCode);
        }
        // Otherwise no loop runs on this thread now: the quit waits for the next runLoop().
    }
}

void ThreadQueue::dispatchSent(Item& item) {
    switch (item.kind) {
        case Item::Kind::kProbe:
            item.complete({true, 0});
            return;
        case Item::Kind::kCall:
            item.call();
            return;
        case Item::Kind::kSent: {
            Window* w = WindowTable::Instance().localWindow(item.hwnd, this);
            if (w == nullptr) {
                item.complete({false, 0});
                return;
            }
            bool ok = false;
            const LRESULT r = callWindowProc(w, item.message, item.wParam, item.lParam, ok);
            item.complete({ok, r});
            return;
        }
        case Item::Kind::kPosted:
            dispatchPosted(item);
            return;
    }
}

void ThreadQueue::dispatchPosted(const Item& item) {
    if (Window* w = WindowTable::Instance().localWindow(item.hwnd, this)) {
        bool ok = false;
        callWindowProc(w, item.message, item.wParam, item.lParam, ok);
    }
}

void ThreadQueue::waitUntil(const std::function<bool()>& done) {
    if (QCoreApplication::instance() == nullptr) {
        DebugOut("[winmsg] a send needs a QCoreApplication to wait in; the send fails\n");
        return;
    }
    ++m_sendDepth;
    QEventLoop loop;  // makes sure this thread has an event dispatcher
    while (!done()) {
        // processEvents, not exec: it keeps working after the application's quit, so a window
        // that says good-bye from its destructor still reaches its peer.
        loop.processEvents(QEventLoop::WaitForMoreEvents | QEventLoop::ExcludeUserInputEvents);
    }
    --m_sendDepth;
    if (m_sendDepth == 0) {
        wake();  // what was held back meanwhile: posted messages, timers, quit
    }
}

bool ThreadQueue::setTimer(HWND hwnd, UINT_PTR id, unsigned elapseMs) {
    if (!isOwnerThread() || m_receiver == nullptr || WindowTable::Instance().localWindow(hwnd, this) == nullptr) {
        return false;
    }
    killTimer(hwnd, id);  // the same id again replaces the timer, as on Windows
    EnsureEventDispatcher();
    const int qtId = m_receiver->startTimer(static_cast<int>(std::clamp(elapseMs, kMinimumTimerMs, 0x7FFFFFFFu)));
    if (qtId == 0) {
        return false;
    }
    m_timers[qtId] = {hwnd, id};
    return true;
}

void ThreadQueue::EnsureEventDispatcher() {
    if (QAbstractEventDispatcher::instance() == nullptr && QCoreApplication::instance() != nullptr) {
        QEventLoop makesDispatcher;  // its constructor gives the thread a dispatcher
    }
}

bool ThreadQueue::killTimer(HWND hwnd, UINT_PTR id) {
    if (!isOwnerThread()) {
        return false;
    }
    for (auto it = m_timers.begin(); it != m_timers.end(); ++it) {
        if (it->second == std::pair(hwnd, id)) {
            m_receiver->killTimer(it->first);
            m_timers.erase(it);
            m_dueTimers.erase({hwnd, id});
            return true;
        }
    }
    return false;
}

void ThreadQueue::killTimers(HWND hwnd) {
    if (!isOwnerThread()) {
        return;
    }
    for (auto it = m_timers.begin(); it != m_timers.end();) {
        if (it->second.first == hwnd) {
            if (m_receiver != nullptr) {
                m_receiver->killTimer(it->first);
            }
            m_dueTimers.erase(it->second);
            it = m_timers.erase(it);
        } else {
            ++it;
        }
    }
}

void ThreadQueue::timerFired(int qtTimerId) {
    auto it = m_timers.find(qtTimerId);
    if (it == m_timers.end()) {
        return;
    }
    const auto [hwnd, id] = it->second;
    if (m_sendDepth > 0) {
        m_dueTimers.insert({hwnd, id});  // at most one pending WM_TIMER per timer, as on Windows
        return;
    }
    if (Window* w = WindowTable::Instance().localWindow(hwnd, this)) {
        bool ok = false;
        callWindowProc(w, WM_TIMER, id, 0, ok);
    }
}

void ThreadQueue::postQuit(int exitCode) {
    m_quitPending = true;
    m_quitCode = exitCode;
    wake();
}

int ThreadQueue::runLoop() {
    if (QCoreApplication::instance() == nullptr) {
        DebugOut("[winmsg] RunMessageLoop needs a QCoreApplication\n");
        return -1;
    }
    QEventLoop loop;
    m_loops.push_back(&loop);
    wake();  // handles what is queued already, a pending quit included
    const int code = loop.exec();
    m_loops.pop_back();
    return code;
}

}  // namespace platform::detail
