// CThread: the worker thread from which the downloader, the form poster and the zip extractor
// derive. It owns one thread, feeds it small integer commands through a queue and an event
// (auto-reset), and turns failures to start into CThreadException.
//
// Stopping is cooperative: Stop() asks the work to end (the stop flag, the derived class's
// OnStopRequested hook, command 7) and waits until the thread has ended. While it waits, the
// calling thread keeps handling the window messages sent to it, so a worker that is in the
// middle of a SendMessage to the caller's windows finishes that send instead of deadlocking.
// Once Stop returns, the worker sends no further message and touches none of its owner's data:
// every message a worker sends goes through SendToWindow, which sends nothing once a stop was
// asked for.
//
// REQUIRES: Stop (and destroying the worker) is not called from the handler of a message this
// worker sent: the worker waits for that handler to return, so neither could end. A handler
// that wants the worker gone posts itself a message and stops the worker there.
// Derived classes call Stop(true) first in their destructor, so the thread never runs a handler
// of a half-destroyed object.
//
// Threads: Start, Stop and PostCommand may be called from any thread but the worker's own
// (Stop from the worker only marks the stop). One process-wide mutex guards every worker's
// fields and queue; the name-keyed locks are separate and taken only by code that asks.
#pragma once

#include <atomic>
#include <condition_variable>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include "platform/win/win_types.h"

namespace clientcommon {

class CThread;
struct ThreadLockEntry;

class CThreadException : public std::exception {
public:
    enum Type {
        kCreateFailed = 1,         // the thread could not be created
        kAlreadyStarted = 2,       // "Thread is already started!"
        kEndFailed = 3,            // the thread could not be ended
        kEventFailed = 4,          // the event could not be created
        kPostInitializeFailed = 5  // the initialise command could not be posted
    };

    CThreadException(CThread* thread, Type type, std::string message)
        : m_thread(thread), m_type(type), m_message(std::move(message)) {}

    const char* what() const noexcept override { return m_message.c_str(); }
    const std::string& GetErrorMsg() const { return m_message; }
    Type GetType() const { return m_type; }
    // The worker that raised it; borrowed, valid while that worker lives.
    CThread* GetThread() const { return m_thread; }

    // Shows the text to the user. The client code has no windows of its own: the text goes to
    // the debugger output; programs with a user interface show GetErrorMsg() in a message box.
    void ReportError() const;

private:
    CThread* m_thread;
    Type m_type;
    std::string m_message;
};

class CThread {
public:
    enum Command : unsigned {
        CMD_NONE = 0,             // a worker that is not notified
        CMD_TIMEOUT_ELAPSED = 1,  // a wait ended without a command
        CMD_INITIALIZE = 2,
        CMD_RUN = 3,
        CMD_PAUSE = 4,
        CMD_CONTINUE = 5,
        CMD_STOP = 7,
    };
    enum State {
        THREAD_STARTED = 0,
        THREAD_STOPPED = 1,
        THREAD_RUNNING = 2,
        THREAD_PAUSED = 3,
        THREAD_CONTINUING = 4,
    };
    enum class Synchronized { kNo, kYes };
    enum class Notified { kNo, kYes };

    CThread(std::string name, Synchronized synchronized, Notified notified);
    virtual ~CThread();
    CThread(const CThread&) = delete;
    CThread& operator=(const CThread&) = delete;

    // Starts the thread, which runs ThreadHandler, and posts the initialise command (2); the
    // handlers answer it with the class's initialisation and a run request, so Start also runs
    // the work once. Throws CThreadException (kAlreadyStarted "Thread is already started!"
    // while the thread is alive; kCreateFailed when no thread can be made).
    void Start();

    // Ends the worker (see above) and waits for its thread. When no thread exists it only
    // resets the fields. Throws kEndFailed when called from the worker's own thread, unless
    // `quiet` (then the stop is only marked and the handler ends at its next test).
    void Stop(bool quiet = false);

    // Appends `command` (unless it is the initialise command and the last one queued is the
    // same) and signals the event. False when the worker is not notified; `error` says why.
    bool PostCommand(unsigned command, std::string* error = nullptr);

    // True while the thread runs its handler.
    bool IsAlive() const;
    State GetState() const;
    // The handler's result after the thread ended; -2 after construction.
    int GetExitCode() const;
    const std::string& GetName() const { return m_name; }

    // How many live synchronised workers use the lock-table entry `name` (0 = no entry).
    static int LockTableCount(std::string_view name);

protected:
    // The work, on the new thread; its result becomes the exit code. Typically RunCommandLoop.
    virtual int ThreadHandler() = 0;
    // Clean-up hook, run by Stop after the thread has ended (owner's thread).
    virtual void OnKill() {}
    // Called by Stop before it waits: cut a transfer short (cancel flags). Caller's thread.
    virtual void OnStopRequested() {}

    // The common handler loop: takes commands (waiting on the event without a time limit),
    // answers 2 with OnInitialize() and a run request, 3 (unless paused) with RunWork(), 4 and
    // 5 with pausing and continuing, 7 by ending with 0. Ends after one RunWork. Worker thread.
    int RunCommandLoop();
    virtual void OnInitialize() {}
    // The class's work; its result becomes the handler's result.
    virtual int RunWork() = 0;

    // Takes the next command: the first queued one, else waits on the event. A stop request
    // gives CMD_STOP; a worker that is not notified gets CMD_NONE. Worker thread.
    unsigned NextCommand();
    // Puts the run command at the front of the queue.
    void RequestRun();

    // True once Stop was called; work tests it between steps. Any thread.
    bool IsStopRequested() const { return m_stopRequested.load(std::memory_order_acquire); }

    // Every message to a window goes through here: SendMessage, unless a stop was asked for
    // (then nothing is sent and 0 returned). Worker thread.
    platform::LRESULT SendToWindow(platform::HWND hwnd, platform::UINT message, platform::WPARAM wParam = 0,
                                   platform::LPARAM lParam = 0);

    // The name-keyed lock shared by the live synchronised workers of this name. Only for a
    // synchronised worker between Start and the end of its thread.
    std::unique_lock<std::recursive_mutex> SyncLock();

    void SetState(State state);

private:
    void threadMain();
    void waitForEnd();
    void leaveLockTable();

    const std::string m_name;
    const bool m_synchronized;
    const bool m_notified;

    // Guarded by the process-wide worker mutex.
    std::thread m_thread;
    bool m_running = false;  // the thread runs its handler
    std::thread::id m_threadId;
    std::shared_ptr<ThreadLockEntry> m_syncEntry;
    std::deque<unsigned> m_queue;
    bool m_eventSignalled = false;
    State m_state = THREAD_STOPPED;
    int m_exitCode = -2;

    std::condition_variable_any m_event;
    std::atomic<bool> m_stopRequested{false};
};

}  // namespace clientcommon
