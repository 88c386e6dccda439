// Window messages inside one process: handles, registered messages, sends within and between
// threads, posts, timers and the quit message.
#include "platform/win/window_messages.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QTimer>
#include <future>
#include <set>
#include <thread>
#include <vector>

#include "platform/win/suite_messages.h"
#include "platform/win/window.h"

namespace platform {
namespace {

// Ends a test's message loop after 20 s if the awaited event never comes, so a fault shows as a
// failed expectation instead of a hung test. Nothing is asserted about time.
class LoopWatchdog {
public:
    // QTimer fires only while its thread processes events; it then posts WM_CLOSE, and the
    // window's handler ends the loop with a code the test can tell apart from the one it expects.
    explicit LoopWatchdog(HWND quitter) {
        m_timer.setSingleShot(true);
        QObject::connect(&m_timer, &QTimer::timeout, [quitter] { PostMessage(quitter, WM_CLOSE); });
        m_timer.start(20000);
    }

private:
    QTimer m_timer;
};

// A window whose WM_CLOSE ends the thread's loop.
class LoopWindow : public Window {
public:
    // Kind chooses a top-level or child window; FindWindow sees only top-level ones, as a later
    // test checks.
    explicit LoopWindow(std::string cls = "ZelLoop", Kind kind = Kind::kTopLevel) : Window(std::move(cls), {}, kind) {
        OnMessage(WM_CLOSE, [](WPARAM, LPARAM) {
            // Quit code 99 lets a test tell an ending by WM_CLOSE from a PostQuitMessage the test
            // made itself.
            PostQuitMessage(99);
            return LRESULT{0};
        });
    }
    ~LoopWindow() override { DestroyWindow(); }
};

TEST(RegisteredMessage, OneNumberPerNameWhateverTheCase) {
    // Registration folds case: the three spellings of ZELM_CANCLOSE share its number, while a
    // trailing space or another name gets a different one.
    const UINT canClose = RegisterWindowMessage("ZELM_CANCLOSE");
    struct Case {
        const char* name;
        bool sameAsCanClose;
    };
    const Case cases[] = {
        {"ZELM_CANCLOSE", true},   {"zelm_canclose", true},  {"Zelm_CanClose", true},
        {"ZELM_CANCLOSE ", false}, {"ZELM_APPCLOSE", false},
    };
    // Every registered number falls inside the range bounded by kFirstRegisteredMessage and
    // kLastRegisteredMessage.
    EXPECT_GE(canClose, kFirstRegisteredMessage);
    EXPECT_LE(canClose, kLastRegisteredMessage);
    for (const auto& c : cases) {
        const UINT n = RegisterWindowMessage(c.name);
        EXPECT_GE(n, kFirstRegisteredMessage) << c.name;
        EXPECT_EQ(n == canClose, c.sameAsCanClose) << c.name;
    }
    EXPECT_EQ(RegisteredMessageName(canClose), "ZELM_CANCLOSE") << "the first spelling names it";
    // An empty name is refused with 0, and numbers never registered, such as WM_APP or
    // kLastRegisteredMessage here, have an empty name.
    EXPECT_EQ(RegisterWindowMessage(""), 0u);
    EXPECT_EQ(RegisteredMessageName(WM_APP), "");
    EXPECT_EQ(RegisteredMessageName(kLastRegisteredMessage), "");
}

TEST(RegisteredMessage, TheSuitesNamesAllGetTheirOwnNumbers) {
    // Registering each name again must return its existing number, and a set with one entry per
    // name shows that no two names share a number.
    ASSERT_TRUE(RegisterSuiteMessages());
    std::set<UINT> numbers;
    for (std::string_view name : kSuiteMessageNames) {
        const UINT n = RegisterWindowMessage(name);
        EXPECT_GE(n, kFirstRegisteredMessage) << name;
        EXPECT_EQ(RegisteredMessageName(n), name);
        numbers.insert(n);
    }
    EXPECT_EQ(numbers.size(), kSuiteMessageNames.size());
}

TEST(Window, HandlesCarryThePidAndOnlyLiveTopLevelWindowsAreFound) {
    // top lives on the heap so it can be destroyed mid-test; other has the same class but is
    // created later, so FindWindow returns top until top is destroyed.
    auto top = std::make_unique<LoopWindow>("SALTMARSH_V1.0");
    LoopWindow child("SALTMARSH_V1.0_CHILD", Window::Kind::kChild);
    LoopWindow other("SALTMARSH_V1.0");
    const HWND hwnd = top->handle();
    // The owning pid is packed into the handle, next to a nonzero index.
    EXPECT_EQ(HandlePid(hwnd), static_cast<uint32_t>(::getpid()));
    EXPECT_NE(HandleIndex(hwnd), 0u);
    EXPECT_NE(hwnd, other.handle());
    EXPECT_EQ(FindWindow("SALTMARSH_V1.0"), hwnd) << "the older of two windows of a class";
    EXPECT_EQ(FindWindow("saltmarsh_v1.0"), 0u) << "class names are compared exactly";
    EXPECT_EQ(FindWindow("SALTMARSH_V1.0_CHILD"), 0u) << "child windows are not top-level";
    top->setWindowText("E-mailSync");
    EXPECT_EQ(GetWindowText(hwnd), "E-mailSync");
    EXPECT_EQ(GetClassName(hwnd), "SALTMARSH_V1.0");
    EXPECT_TRUE(IsWindow(hwnd));

    // Destroying top unregisters its handle: queries on it fail or come back empty, and FindWindow
    // then returns other.
    top.reset();
    EXPECT_FALSE(IsWindow(hwnd));
    EXPECT_EQ(GetWindowText(hwnd), "");
    EXPECT_EQ(FindWindow("SALTMARSH_V1.0"), other.handle());
    EXPECT_FALSE(SendMessageEx(hwnd, WM_APP).delivered);
    EXPECT_FALSE(PostMessage(hwnd, WM_APP));
    // Handle 0 is not a window, and a send to it is not delivered.
    EXPECT_FALSE(IsWindow(0));
    EXPECT_FALSE(SendMessageEx(0, WM_APP).delivered);
}

TEST(Messages, SameThreadSendIsADirectCallAndPostsComeInOrderThenQuit) {
    LoopWindow window;
    std::vector<LPARAM> seen;
    window.OnMessage(WM_APP, [&](WPARAM w, LPARAM l) {
        seen.push_back(l);
        return static_cast<LRESULT>(w * 10);
    });
    // On the window's own thread, SendMessage calls the handler directly and returns its result, 4
    // * 10 = 40, without any loop running.
    EXPECT_EQ(SendMessage(window.handle(), WM_APP, 4, -1), 40);
    ASSERT_EQ(seen, std::vector<LPARAM>{-1}) << "handled before SendMessage returned";
    for (LPARAM i = 1; i <= 3; ++i) {
        // Posts only queue; the handler sees them once RunMessageLoop runs.
        EXPECT_TRUE(PostMessage(window.handle(), WM_APP, 0, i));
    }
    PostQuitMessage(7);
    // As on Windows, WM_QUIT comes only once nothing else is queued.
    EXPECT_TRUE(PostMessage(window.handle(), WM_APP, 0, 4));
    EXPECT_EQ(seen.size(), 1u) << "posts wait for the loop";
    // The watchdog is created only after the synchronous part. If the loop hangs, it ends the loop
    // with 99, which fails the check for 7.
    LoopWatchdog watchdog(window.handle());
    EXPECT_EQ(RunMessageLoop(), 7);
    EXPECT_EQ(seen, (std::vector<LPARAM>{-1, 1, 2, 3, 4}));
    PostQuitMessage(8);
    EXPECT_EQ(RunMessageLoop(), 8) << "a quit posted while no loop runs ends the next one at once";
}

TEST(Messages, CrossThreadSendRunsOnTheOwnerAndAnswersSendsBackWhileWaiting) {
    LoopWindow mainWindow("ZelMain");
    const auto mainThread = std::this_thread::get_id();
    std::promise<HWND> workerWindow;
    std::thread::id handledOn;
    // This runs on the main thread while the worker is blocked in its own send. The nested send
    // back must be handled by the waiting worker: 5 * 2 = 10, plus 100 gives 110.
    mainWindow.OnMessage(WM_APP, [&](WPARAM w, LPARAM) {
        handledOn = std::this_thread::get_id();
        // The worker is waiting on this very send; its window must still take our send.
        const HWND back = static_cast<HWND>(w);
        return SendMessage(back, WM_APP + 2, 5) + 100;
    });
    // The worker never runs a loop: its window can take the send back only because its thread
    // handles sent messages while waiting in SendMessageEx.
    std::thread worker([&] {
        Window w("ZelWorker");
        std::thread::id backOn;
        w.OnMessage(WM_APP + 2, [&](WPARAM v, LPARAM) {
            backOn = std::this_thread::get_id();
            return static_cast<LRESULT>(v * 2);
        });
        workerWindow.set_value(w.handle());
        const SendOutcome r = SendMessageEx(mainWindow.handle(), WM_APP, w.handle());
        EXPECT_TRUE(r.delivered);
        EXPECT_EQ(r.result, 110);
        EXPECT_EQ(backOn, std::this_thread::get_id());
        // After its send completes, the worker closes the main window, which ends the main loop
        // with 99, and then destroys its own window.
        PostMessage(mainWindow.handle(), WM_CLOSE);
        w.DestroyWindow();
    });
    LoopWatchdog watchdog(mainWindow.handle());
    EXPECT_EQ(RunMessageLoop(), 99);
    worker.join();
    EXPECT_EQ(handledOn, mainThread);
}

// While the main thread waits in its own send, two posts, a send and a due timer arrive; only the
// send may run during the wait, and the rest run later in queue order.
TEST(Messages, PostsAndTimersWaitWhileTheThreadWaitsOnItsOwnSend) {
    LoopWindow mainWindow("ZelMain");
    std::vector<std::string> order;
    mainWindow.OnMessage(WM_APP + 1, [&](WPARAM, LPARAM) {
        order.push_back("posted");
        return LRESULT{0};
    });
    mainWindow.OnMessage(WM_APP + 2, [&](WPARAM, LPARAM) {
        order.push_back("sent");
        return LRESULT{0};
    });
    mainWindow.OnMessage(WM_TIMER, [&](WPARAM id, LPARAM) {
        // The handler kills the timer at its first tick, so exactly one "timer" entry can appear.
        KillTimer(mainWindow.handle(), id);
        order.push_back("timer");
        return LRESULT{0};
    });
    // Fires on the main thread during its send, after the window's 10 ms timer came due.
    std::promise<void> timerDue;
    QTimer later;
    later.setSingleShot(true);
    // The worker blocks on this promise, so the test needs this QTimer to fire on the main thread
    // during its SendMessage wait, while the window's due WM_TIMER must not.
    QObject::connect(&later, &QTimer::timeout, [&] { timerDue.set_value(); });

    std::promise<HWND> ready;
    std::thread worker([&] {
        Window w("ZelWorker");
        w.OnMessage(WM_APP, [&](WPARAM, LPARAM) {
            timerDue.get_future().wait();
            PostMessage(mainWindow.handle(), WM_APP + 1);
            PostMessage(mainWindow.handle(), WM_APP + 1);
            SendMessage(mainWindow.handle(), WM_APP + 2);
            return LRESULT{1};
        });
        w.OnMessage(WM_CLOSE, [](WPARAM, LPARAM) {
            PostQuitMessage(0);
            return LRESULT{0};
        });
        ready.set_value(w.handle());
        RunMessageLoop();
        w.DestroyWindow();
    });
    const HWND workerWindow = ready.get_future().get();
    // SetTimer returns the id it was given, and the 10 ms timer is due well before the 30 ms
    // QTimer fires.
    ASSERT_EQ(SetTimer(mainWindow.handle(), 1, 10), 1u);
    later.start(30);
    // The worker answers 1 after its two posts and its send; of these, only the send has run when
    // this call returns.
    EXPECT_EQ(SendMessage(workerWindow, WM_APP), 1);
    EXPECT_EQ(order, std::vector<std::string>{"sent"}) << "only sent messages while waiting";
    PostMessage(workerWindow, WM_CLOSE);
    worker.join();
    // The worker has finished, so this loop drains the queue: the two posts, then the timer that
    // came due before them, and then the quit.
    PostQuitMessage(0);
    RunMessageLoop();
    EXPECT_EQ(order, (std::vector<std::string>{"sent", "posted", "posted", "timer"}));
}

// A wait on something other than a window (a bus call) is a send's wait: the thread's windows
// take sends meanwhile, and its posts wait for the loop.
TEST(Messages, AnOutsideWaitHandlesSentMessagesAndHoldsPostedOnes) {
    LoopWindow mainWindow("ZelMain");
    std::vector<std::string> order;
    bool answered = false;
    mainWindow.OnMessage(WM_APP + 1, [&](WPARAM, LPARAM) {
        order.push_back("posted");
        return LRESULT{0};
    });
    mainWindow.OnMessage(WM_APP + 2, [&](WPARAM, LPARAM) {
        order.push_back("sent");
        answered = true;  // what the wait waits for arrives with the send
        return LRESULT{0};
    });
    ASSERT_TRUE(PostMessage(mainWindow.handle(), WM_APP + 1));
    LRESULT sendResult = -1;
    // The worker's send is the only thing that sets answered, so the wait below ends exactly when
    // the send is handled.
    std::thread worker([&] { sendResult = SendMessageEx(mainWindow.handle(), WM_APP + 2).result; });
    // WaitHandlingSentMessages blocks until the predicate holds and runs sent messages meanwhile;
    // the post queued before it stays queued.
    WaitHandlingSentMessages([&] { return answered; });
    worker.join();
    EXPECT_EQ(sendResult, 0);
    EXPECT_EQ(order, std::vector<std::string>{"sent"}) << "the post waits for the loop";
    PostQuitMessage(0);
    LoopWatchdog watchdog(mainWindow.handle());
    RunMessageLoop();
    EXPECT_EQ(order, (std::vector<std::string>{"sent", "posted"}));
}

TEST(Timers, FireOnTheirOwnThreadUntilKilled) {
    LoopWindow mainWindow("ZelMain");
    std::thread::id firedOn;
    int ticks = 0;
    // Starts at 1 so the final check shows that SetTimer from another thread actually returned 0.
    UINT_PTR refusedFromOtherThread = 1;
    std::thread worker([&] {
        LoopWindow w("ZelTimerOwner");
        w.OnMessage(WM_TIMER, [&](WPARAM id, LPARAM) {
            EXPECT_EQ(id, 42u);
            firedOn = std::this_thread::get_id();
            if (++ticks == 3) {
                EXPECT_TRUE(KillTimer(w.handle(), 42));
                PostQuitMessage(3);
            }
            return LRESULT{0};
        });
        // SetTimer returns the caller's id on success and refuses id 0 by returning 0.
        EXPECT_EQ(SetTimer(w.handle(), 42, 10), 42u);
        EXPECT_EQ(SetTimer(w.handle(), 0, 10), 0u) << "id 0 is refused";
        // A thread that does not own the window is refused a timer on it.
        std::thread other([&] { refusedFromOtherThread = SetTimer(w.handle(), 43, 10); });
        other.join();
        LoopWatchdog watchdog(w.handle());
        EXPECT_EQ(RunMessageLoop(), 3);
        EXPECT_FALSE(KillTimer(w.handle(), 42)) << "already gone";
        EXPECT_EQ(firedOn, std::this_thread::get_id());
        w.DestroyWindow();
        EXPECT_EQ(SetTimer(w.handle(), 44, 10), 0u) << "a destroyed window has no timers";
    });
    worker.join();
    // Exactly three ticks, because the third one kills the timer and ends the loop.
    EXPECT_EQ(ticks, 3);
    EXPECT_EQ(refusedFromOtherThread, 0u) << "a timer belongs to the window's own thread";
}

TEST(Messages, SendToAWindowWhoseThreadEndsFailsInsteadOfHanging) {
    std::promise<HWND> created;
    std::promise<void> letGo;
    std::unique_ptr<Window> leaked;
    std::thread owner([&] {
        // Owns a window but never runs a loop, then ends without destroying it (a bug in a
        // program): senders must not wait forever.
        leaked = std::make_unique<Window>("ZelLeaked");
        created.set_value(leaked->handle());
        // The owner ends once let go, without a loop and without destroying its window; the sender
        // may already be waiting on it or may find it gone, and either way its send must fail.
        letGo.get_future().wait();
    });
    const HWND hwnd = created.get_future().get();
    std::promise<SendOutcome> outcome;
    // The send starts before the owner is let go, so it may block on a thread that then ends.
    std::thread sender([&] { outcome.set_value(SendMessageEx(hwnd, WM_APP)); });
    letGo.set_value();
    owner.join();
    const SendOutcome r = outcome.get_future().get();
    sender.join();
    EXPECT_FALSE(r.delivered);
    EXPECT_FALSE(SendMessageEx(hwnd, WM_APP).delivered) << "and so does every later send";
    EXPECT_FALSE(PostMessage(hwnd, WM_APP));
    leaked.reset();  // off its thread, which is gone: only unregisters it
    EXPECT_FALSE(IsWindow(hwnd));
}

}  // namespace
}  // namespace platform
