/*
 * Runs one std::thread per CThread and drives it with a command deque and a condition variable,
 * all guarded by one process-wide mutex. Start queues CMD_INITIALIZE while it still holds that
 * mutex, so the new thread's first NextCommand finds it. RunCommandLoop then initialises, runs the
 * work once and returns. Stop sets an atomic flag, calls the hook, waits until threadMain clears
 * m_running, and joins. Synchronised workers share a name-keyed recursive mutex, counted per name;
 * the table lock is always taken after the worker lock.
 */
#include "clientcommon/thread.h"

#include <QCoreApplication>
#include <chrono>
#include <map>
#include <system_error>

#include "platform/win/debug_out.h"
#include "platform/win/window_messages.h"

namespace clientcommon {

// One entry of the name-keyed lock table.
struct ThreadLockEntry {
    std::recursive_mutex mutex;
    // Registered synchronised workers of this name; the entry is erased when this reaches 0.
    int count = 0;
};

namespace {

// The process-wide worker lock: every worker's fields and command queue.
std::mutex& workerLock() {
    static std::mutex m;
    return m;
}

// The name-keyed lock table and its own lock.
std::mutex& tableLock() {
    static std::mutex m;
    return m;
}

std::map<std::string, std::shared_ptr<ThreadLockEntry>, std::less<>>& lockTable() {
    static std::map<std::string, std::shared_ptr<ThreadLockEntry>, std::less<>> table;
    return table;
}

}  // namespace

void CThreadException::ReportError() const {
    platform::DebugOut(m_message + "\r\n");
}

CThread::CThread(std::string name, Synchronized synchronized, Notified notified)
    : m_name(std::move(name)),
      m_synchronized(synchronized == Synchronized::kYes),
      m_notified(notified == Notified::kYes) {}

CThread::~CThread() {
    try {
        Stop(true);
    } catch (...) {
        // A quiet stop does not throw; nothing may leave a destructor either way.
    }
    std::lock_guard lock(workerLock());
    m_queue.clear();
    m_state = THREAD_STOPPED;
}

void CThread::Start() {
    std::unique_lock lock(workerLock());
    if (m_running) {
        throw CThreadException(this, CThreadException::kAlreadyStarted, "Thread is already started!");
    }
    if (m_thread.joinable()) {
        m_thread.join();  // ended already; it takes the worker lock no more
    }
    // Clears what a previous run left, so a restarted worker begins with an empty queue and no
    // stop flag.
    m_threadId = {};
    m_queue.clear();
    m_eventSignalled = false;
    m_stopRequested.store(false, std::memory_order_release);
    m_state = THREAD_STOPPED;
    if (m_synchronized) {
        std::lock_guard table(tableLock());
        // operator[] yields an empty pointer for a new name; the count ties the entry's life to
        // its registered workers.
        auto& entry = lockTable()[m_name];
        if (!entry) {
            entry = std::make_shared<ThreadLockEntry>();
        }
        ++entry->count;
        m_syncEntry = entry;
    }
    // Set before the thread exists so that IsAlive is true from here; if creation fails, this flag
    // and the table registration are rolled back.
    m_running = true;
    try {
        m_thread = std::thread(&CThread::threadMain, this);
    } catch (const std::system_error& e) {
        m_running = false;
        leaveLockTable();
        throw CThreadException(this, CThreadException::kCreateFailed, e.what());
    }
    m_threadId = m_thread.get_id();
    // Posting cannot fail here: the queue is ours and the event a condition variable.
    m_queue.push_back(CMD_INITIALIZE);
    m_eventSignalled = true;
    m_state = THREAD_STARTED;
    m_event.notify_all();
}

void CThread::threadMain() {
    // The handler runs without the worker lock. The lock is taken only to publish the end, and the
    // notify wakes a waiting Stop.
    const int result = ThreadHandler();
    std::lock_guard lock(workerLock());
    leaveLockTable();
    m_running = false;
    m_state = THREAD_STOPPED;
    m_exitCode = result;
    m_queue.clear();
    m_event.notify_all();  // Stop waits on the same condition
}

// Callers hold the worker lock, so the table lock comes second here as everywhere else.
void CThread::leaveLockTable() {
    if (!m_syncEntry) {
        return;
    }
    std::lock_guard table(tableLock());
    if (--m_syncEntry->count == 0) {
        lockTable().erase(m_name);
    }
    m_syncEntry.reset();
}

void CThread::Stop(bool quiet) {
    {
        std::unique_lock lock(workerLock());
        // A thread cannot join itself, so only the flag is set and the wait woken; the handler
        // sees the stop at its next test.
        if (m_running && std::this_thread::get_id() == m_threadId) {
            m_stopRequested.store(true, std::memory_order_release);
            m_eventSignalled = true;
            m_event.notify_all();
            if (!quiet) {
                throw CThreadException(this, CThreadException::kEndFailed, "A worker cannot end its own thread");
            }
            m_exitCode = 0;
            return;
        }
        // No thread was started, or it was already joined: only the fields are reset.
        if (!m_running && !m_thread.joinable()) {
            m_exitCode = 0;
            m_threadId = {};
            m_state = THREAD_STOPPED;
            m_queue.clear();
            return;
        }
        m_stopRequested.store(true, std::memory_order_release);
        m_eventSignalled = true;
        m_event.notify_all();
    }
    // The lock is released first because the ending thread needs it in threadMain; holding it
    // would deadlock.
    OnStopRequested();
    waitForEnd();
    m_thread.join();
    {
        std::lock_guard lock(workerLock());
        // Because of this reset, GetExitCode reads 0 after a Stop, whatever the handler returned.
        m_exitCode = 0;  // ended on request, as a thread ended from outside
        m_threadId = {};
        m_state = THREAD_STOPPED;
        m_queue.clear();
    }
    OnKill();
}

void CThread::waitForEnd() {
    std::unique_lock lock(workerLock());
    // Without a Qt application object there are no messages to pump, so a plain wait is enough.
    if (QCoreApplication::instance() == nullptr) {
        m_event.wait(lock, [this] { return !m_running; });
        return;
    }
    // The worker may be in a SendMessage to a window of this thread: keep handling this
    // thread's messages until it has ended.
    while (m_running) {
        lock.unlock();
        // Each round pumps up to 10 ms of non-input events, then waits up to 5 ms. The lock is
        // dropped while pumping, so handlers that read worker state do not block.
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 10);
        lock.lock();
        m_event.wait_for(lock, std::chrono::milliseconds(5), [this] { return !m_running; });
    }
}

bool CThread::PostCommand(unsigned command, std::string* error) {
    std::lock_guard lock(workerLock());
    // Two CMD_INITIALIZE in a row collapse into one; any other command, even a repeat, is
    // appended.
    if (!(command == CMD_INITIALIZE && !m_queue.empty() && m_queue.back() == CMD_INITIALIZE)) {
        m_queue.push_back(command);
    }
    // The command stays queued even when false is returned; NextCommand hands no queued command to
    // a worker that is not notified.
    if (!m_notified) {
        if (error != nullptr) {
            *error = "The worker takes no commands";
        }
        return false;
    }
    m_eventSignalled = true;
    m_event.notify_all();
    return true;
}

void CThread::RequestRun() {
    std::lock_guard lock(workerLock());
    // The run goes to the front so that it comes before anything already queued. No notify is
    // needed: the call comes from the worker between commands, and NextCommand checks the queue
    // before it would wait.
    m_queue.push_front(CMD_RUN);
    m_eventSignalled = true;
}

unsigned CThread::NextCommand() {
    std::unique_lock lock(workerLock());
    for (;;) {
        // A pending stop outranks every queued command.
        if (IsStopRequested()) {
            return CMD_STOP;
        }
        if (m_notified && !m_queue.empty()) {
            const unsigned command = m_queue.front();
            m_queue.pop_front();
            return command;
        }
        // A worker that is not notified receives no commands: it waits until it is stopped.
        m_event.wait(lock, [this] { return m_eventSignalled || IsStopRequested(); });
        // Clearing the flag after each wake makes the next wait block until a new signal or a
        // stop.
        m_eventSignalled = false;  // auto-reset
    }
}

int CThread::RunCommandLoop() {
    for (;;) {
        switch (NextCommand()) {
            case CMD_INITIALIZE:
                OnInitialize();
                RequestRun();
                break;
            case CMD_RUN:
                // A run that arrives while paused is dropped; CMD_CONTINUE queues a fresh one.
                if (GetState() != THREAD_PAUSED) {
                    SetState(THREAD_RUNNING);
                    return RunWork();
                }
                break;
            case CMD_PAUSE:
                SetState(THREAD_PAUSED);
                break;
            case CMD_CONTINUE:
                if (GetState() == THREAD_PAUSED) {
                    SetState(THREAD_CONTINUING);
                    RequestRun();
                }
                break;
            case CMD_STOP:
                return 0;
            default:
                break;  // nothing to do: wait again
        }
    }
}

platform::LRESULT CThread::SendToWindow(platform::HWND hwnd, platform::UINT message, platform::WPARAM wParam,
                                        platform::LPARAM lParam) {
    if (IsStopRequested()) {
        return 0;
    }
    return platform::SendMessage(hwnd, message, wParam, lParam);
}

std::unique_lock<std::recursive_mutex> CThread::SyncLock() {
    std::shared_ptr<ThreadLockEntry> entry;
    {
        std::lock_guard lock(workerLock());
        // The pointer is copied under the worker lock, so the entry outlives an erase from the
        // table while the caller holds its mutex.
        entry = m_syncEntry;
    }
    if (!entry) {
        // A worker that is not registered gets an empty lock that owns nothing.
        return {};
    }
    // The entry lives while this worker is registered, which outlasts the caller's use.
    return std::unique_lock<std::recursive_mutex>(entry->mutex);
}

bool CThread::IsAlive() const {
    std::lock_guard lock(workerLock());
    return m_running;
}

CThread::State CThread::GetState() const {
    std::lock_guard lock(workerLock());
    return m_state;
}

void CThread::SetState(State state) {
    std::lock_guard lock(workerLock());
    m_state = state;
}

int CThread::GetExitCode() const {
    std::lock_guard lock(workerLock());
    return m_exitCode;
}

int CThread::LockTableCount(std::string_view name) {
    std::lock_guard table(tableLock());
    const auto it = lockTable().find(name);
    return it == lockTable().end() ? 0 : it->second->count;
}

}  // namespace clientcommon
