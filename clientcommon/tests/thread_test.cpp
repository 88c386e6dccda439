// The worker thread: start and stop, the command queue, the lock table, and the guarantee that
// nothing reaches a window once Stop has returned; message strings and their manager.
#include "clientcommon/thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <vector>

#include "clientcommon/message_string.h"
#include "clientcommon/tests/pump.h"
#include "platform/win/window.h"
#include "platform/win/window_messages.h"

namespace clientcommon {
namespace {

using testing::PumpUntil;

// A worker that records its commands' effects and works until released or stopped.
class Recorder : public CThread {
public:
    // Unsynchronised by default; the lock-table test passes Synchronized::kYes.
    explicit Recorder(std::string name = "Recorder", Synchronized sync = Synchronized::kNo)
        : CThread(std::move(name), sync, Notified::kYes) {}
    // The destructor stops the worker, so no test leaves a thread running.
    ~Recorder() override { Stop(true); }

    std::atomic<int> initialised{0};
    std::atomic<int> worked{0};
    std::atomic<bool> release{false};
    std::atomic<bool> inWork{false};
    platform::HWND target = 0;  // when set, the work sends to it until stopped
    std::atomic<int> sent{0};
    bool stopFromInside = false;
    std::atomic<int> insideStopType{0};

protected:
    // RunCommandLoop calls OnInitialize and RunWork once per Start, as the counters in the first
    // test show.
    int ThreadHandler() override { return RunCommandLoop(); }
    void OnInitialize() override { ++initialised; }
    int RunWork() override {
        ++worked;
        inWork = true;
        if (stopFromInside) {
            try {
                // Stop called from the worker's own thread throws kEndFailed; the type is stored
                // so the test thread can check it.
                Stop(false);
            } catch (const CThreadException& e) {
                insideStopType = e.GetType();
            }
            return 5;
        }
        // Spins until the test releases it or Stop is requested; a released run's exit code is 42,
        // but a stopped run ends with 0, as the first test shows.
        while (!release && !IsStopRequested()) {
            if (target != 0) {
                SendToWindow(target, platform::WM_APP + 1);
                ++sent;
            } else {
                std::this_thread::yield();
            }
        }
        return 42;
    }
};

// The exit code is -2 before any run; a second Start while working throws kAlreadyStarted naming
// the worker, and a Start after the end begins a new run.
TEST(CThread, RunsTheWorkOnceAndRefusesASecondStartWhileWorking) {
    Recorder worker;
    EXPECT_EQ(worker.GetExitCode(), -2);
    EXPECT_EQ(worker.GetState(), CThread::THREAD_STOPPED);
    worker.Start();
    ASSERT_TRUE(PumpUntil([&] { return worker.inWork.load(); }));
    EXPECT_EQ(worker.GetState(), CThread::THREAD_RUNNING);
    try {
        worker.Start();
        ADD_FAILURE() << "second Start did not throw";
    } catch (const CThreadException& e) {
        EXPECT_EQ(e.GetType(), CThreadException::kAlreadyStarted);
        EXPECT_EQ(e.GetErrorMsg(), "Thread is already started!");
        EXPECT_EQ(e.GetThread(), &worker);
    }
    worker.release = true;
    ASSERT_TRUE(PumpUntil([&] { return !worker.IsAlive(); }));
    EXPECT_EQ(worker.GetExitCode(), 42);
    EXPECT_EQ(worker.initialised, 1);
    EXPECT_EQ(worker.worked, 1);
    // Started again after the end: a new run.
    worker.release = false;
    worker.Start();
    ASSERT_TRUE(PumpUntil([&] { return worker.worked == 2; }));
    worker.Stop();
    EXPECT_FALSE(worker.IsAlive());
    EXPECT_EQ(worker.GetExitCode(), 0);
    EXPECT_EQ(worker.GetState(), CThread::THREAD_STOPPED);
}

// Stop on a worker that never started only resets the exit code to 0.
TEST(CThread, StopWithoutThreadOnlyResetsAndStopFromInsideIsRefused) {
    Recorder idle;
    idle.Stop();
    EXPECT_EQ(idle.GetExitCode(), 0);
    Recorder self;
    self.stopFromInside = true;
    self.Start();
    ASSERT_TRUE(PumpUntil([&] { return !self.IsAlive(); }));
    EXPECT_EQ(self.insideStopType, CThreadException::kEndFailed);
}

// Synchronised workers share one lock-table entry per name, counted while each runs and removed
// when the last ends.
TEST(CThread, WorkersOfOneNameShareALockTableEntryUntilBothEnd) {
    EXPECT_EQ(CThread::LockTableCount("CHttpUploader"), 0);
    Recorder a("CHttpUploader", CThread::Synchronized::kYes);
    Recorder b("CHttpUploader", CThread::Synchronized::kYes);
    Recorder c("CHttpUploader", CThread::Synchronized::kNo);
    a.Start();
    b.Start();
    c.Start();
    ASSERT_TRUE(PumpUntil([&] { return a.inWork && b.inWork && c.inWork; }));
    EXPECT_EQ(CThread::LockTableCount("CHttpUploader"), 2) << "the unsynchronised worker takes no part";
    a.release = true;
    ASSERT_TRUE(PumpUntil([&] { return !a.IsAlive(); }));
    EXPECT_EQ(CThread::LockTableCount("CHttpUploader"), 1);
    b.Stop();
    EXPECT_EQ(CThread::LockTableCount("CHttpUploader"), 0);
    c.Stop();
}

// Counts WM_APP + 1 from the worker and flags WM_APP + 2, which the test posts as a sentinel.
class Owner : public platform::Window {
public:
    Owner() : Window("ZelClientCommonOwner", {}, Kind::kChild) {
        OnMessage(platform::WM_APP + 1, [this](platform::WPARAM, platform::LPARAM) {
            ++received;
            return platform::LRESULT{0};
        });
        OnMessage(platform::WM_APP + 2, [this](platform::WPARAM, platform::LPARAM) {
            sentinel = true;
            return platform::LRESULT{0};
        });
    }
    ~Owner() override { DestroyWindow(); }
    int received = 0;
    bool sentinel = false;
};

TEST(CThread, StopWhileTheWorkerSendsToTheCallerEndsAndNothingArrivesAfterwards) {
    Owner owner;
    Recorder worker;
    worker.target = owner.handle();
    worker.Start();
    ASSERT_TRUE(PumpUntil([&] { return owner.received >= 3; }));
    // The worker is now sending to this thread, which does not pump while it calls Stop.
    worker.Stop();
    EXPECT_FALSE(worker.IsAlive());
    const int atStop = owner.received;
    // A send that was delivered but not yet counted when the worker stopped puts received one
    // ahead of sent.
    EXPECT_GE(worker.sent.load(), atStop - 1);
    // Pumping until the sentinel is handled gives any late message from the worker the chance to
    // arrive before the count is compared.
    ASSERT_TRUE(platform::PostMessage(owner.handle(), platform::WM_APP + 2));
    ASSERT_TRUE(PumpUntil([&] { return owner.sentinel; }));
    EXPECT_EQ(owner.received, atStop) << "a message arrived after Stop returned";
}

class CountedString : public CMessageString {
public:
    // Each destructor run adds one to the caller's counter, so the test can see how often each
    // string was deleted.
    CountedString(const char* text, CMessageStringManager& m, int& deaths)
        : CMessageString(text, m), m_deaths(deaths) {}
    ~CountedString() override { ++m_deaths; }

private:
    int& m_deaths;
};

// Strings join the manager when they are built and leave it when destroyed; when the manager ends
// it deletes each string still registered, exactly once.
TEST(CMessageString, UnreleasedStringsAreDeletedOnceWhenTheManagerEnds) {
    int deaths = 0;
    {
        CMessageStringManager manager;
        new CountedString("never released", manager, deaths);
        auto* released = new CountedString("released", manager, deaths);
        {
            CountedString onStack("stack", manager, deaths);
            EXPECT_EQ(manager.size(), 3u);
            EXPECT_EQ(onStack.text(), "stack");
        }
        EXPECT_EQ(deaths, 1);
        EXPECT_TRUE(manager.contains(released));
        delete released;
        EXPECT_FALSE(manager.contains(released));
        EXPECT_EQ(manager.size(), 1u);
        EXPECT_EQ(deaths, 2);
    }
    EXPECT_EQ(deaths, 3) << "the forgotten string is deleted once, by the manager";
}

}  // namespace
}  // namespace clientcommon
