// Window messages between processes over the (private) session bus: a peer process
// (winmsg_test_peer) with one window, random class names, bounded waits.
#include "platform/win/window_bus.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QTimer>
#include <cstdlib>
#include <memory>
#include <random>
#include <thread>
#include <vector>

#include "platform/win/testing/child_process.h"
#include "platform/win/window.h"
#include "platform/win/window_messages.h"

namespace platform {
namespace {

using detail::WindowBus;

// A random suffix keeps this peer's class name apart from other peers, so FindWindow by class
// finds only this one.
std::string randomClass() {
    std::random_device rd;
    return "ZelPeer_" + std::to_string(rd());
}

// The peer process and its window's handle.
class Peer {
public:
    // The peer prints "hwnd N" once its window exists; if the first line differs or is absent,
    // m_hwnd stays 0 and each test's ASSERT_NE stops it.
    explicit Peer(const std::string& cls) : m_process(WINMSG_TEST_PEER, {cls}) {
        if (auto line = m_process.readLine(); line && line->rfind("hwnd ", 0) == 0) {
            // substr(5) skips the five characters of "hwnd "; stoul throws if no digits follow.
            m_hwnd = static_cast<HWND>(std::stoul(line->substr(5)));
        }
    }
    HWND hwnd() const { return m_hwnd; }
    testing::ChildProcess& process() { return m_process; }

private:
    testing::ChildProcess m_process;
    HWND m_hwnd = 0;
};

// Our side: a window that collects acknowledgements and ends the loop on WM_CLOSE.
class HomeWindow : public Window {
public:
    HomeWindow() : Window("ZelHome") {
        // WM_CLOSE posts the quit, so the last acknowledgement and the watchdog both end runLoop
        // through this one handler.
        OnMessage(WM_CLOSE, [](WPARAM, LPARAM) {
            PostQuitMessage(0);
            return LRESULT{0};
        });
        m_watchdog.setSingleShot(true);
        // The watchdog posts WM_CLOSE instead of stopping the loop itself, so a timeout also ends
        // the loop through the handler above.
        QObject::connect(&m_watchdog, &QTimer::timeout, [this] { PostMessage(handle(), WM_CLOSE); });
    }
    ~HomeWindow() override { DestroyWindow(); }
    // Runs the loop until WM_CLOSE, or 20 s at most (a fault then shows in the expectations).
    void runLoop() {
        m_watchdog.start(20000);
        RunMessageLoop();
        // Stopping the watchdog keeps a late timeout from closing a loop run afterwards.
        m_watchdog.stop();
    }

private:
    QTimer m_watchdog;
};

TEST(WindowBus, SentAndPostedMessagesTravelByNameAndNumber) {
    const std::string cls = randomClass();
    Peer peer(cls);
    ASSERT_NE(peer.hwnd(), 0u);
    // HandlePid reads the owning process id out of the handle itself, so it must equal the peer's
    // pid.
    EXPECT_EQ(HandlePid(peer.hwnd()), static_cast<uint32_t>(peer.process().pid()));

    // A registered message travels by name: our number for it need not be the peer's.
    RegisterWindowMessage("ZELM_TEST_SOMETHING_ONLY_WE_KNOW");
    // The unrelated name registered just before shifts this process's numbering, so delivery of
    // echo works only if the bus carries the name.
    const UINT echo = RegisterWindowMessage("ZELM_TEST_ECHO");
    struct Case {
        WPARAM w;
        LPARAM l;
    };
    // The cases reach the edges of both parameters: a value above 32 bits, a negative one, all
    // bits set, and a large negative one. The echo answers w + 2*l, for example 1 + 2*2 = 5.
    const Case cases[] = {{1, 2}, {0x100000001ull, -5}, {~WPARAM{0}, 0}, {0, INTPTR_MIN / 4}};
    for (const auto& c : cases) {
        const SendOutcome r = SendMessageEx(peer.hwnd(), echo, c.w, c.l);
        EXPECT_TRUE(r.delivered) << c.w;
        EXPECT_EQ(r.result, static_cast<LRESULT>(c.w) + 2 * c.l) << c.w;
    }
    // An unregistered number travels as it is, and the peer's handler answers it with 0x1234.
    EXPECT_EQ(SendMessage(peer.hwnd(), WM_APP + 1), 0x1234) << "a plain number travels as a number";
    EXPECT_FALSE(SendMessageEx(peer.hwnd(), 0xFFF0).delivered) << "an unregistered high number has no name";

    EXPECT_TRUE(IsWindow(peer.hwnd()));
    EXPECT_EQ(GetWindowText(peer.hwnd()), "peer window text");
    EXPECT_EQ(GetClassName(peer.hwnd()), cls);
    EXPECT_FALSE(IsIconic(peer.hwnd()));
    EXPECT_EQ(FindWindow(cls), peer.hwnd());
    // A handle built from the peer's pid with the next index names no window, so IsWindow checks
    // the index and not just the process.
    EXPECT_FALSE(IsWindow(MakeHandle(HandlePid(peer.hwnd()), HandleIndex(peer.hwnd()) + 1)));

    // Posts arrive, all and in order; the peer posts each one back.
    HomeWindow home;
    constexpr int kPosts = 500;
    std::vector<LPARAM> acks;
    home.OnMessage(RegisterWindowMessage("ZELM_TEST_ACK"), [&](WPARAM, LPARAM l) {
        acks.push_back(l);
        // Closing from inside the handler at the 500th acknowledgement ends the loop without
        // waiting for the watchdog.
        if (acks.size() == kPosts) {
            PostMessage(home.handle(), WM_CLOSE);
        }
        return LRESULT{0};
    });
    const UINT post = RegisterWindowMessage("ZELM_TEST_POST");
    for (int i = 0; i < kPosts; ++i) {
        // A post returns once it is queued; home.handle() goes as WPARAM so the peer knows where
        // to send the acknowledgement, and i goes as LPARAM so order can be checked.
        ASSERT_TRUE(PostMessage(peer.hwnd(), post, home.handle(), i));
    }
    home.runLoop();
    // ASSERT rather than EXPECT, so a short list stops the test before the loop below indexes past
    // its end.
    ASSERT_EQ(acks.size(), static_cast<size_t>(kPosts));
    for (int i = 0; i < kPosts; ++i) {
        ASSERT_EQ(acks[i], i);
    }
}

TEST(WindowBus, APeerThatAnswersWithASendBackDoesNotDeadlock) {
    Peer peer(randomClass());
    ASSERT_NE(peer.hwnd(), 0u);
    // Our frame asks the "main program" which window rules phone access; it answers by sending
    // "ZELM_GETAPPHWND" to the frame before its own handler returns.
    HomeWindow frame;
    const UINT getAppHwnd = RegisterWindowMessage("ZELM_GETAPPHWND");
    HWND accessWindow = 0;
    // This handler runs in our process while our thread is still blocked in SendMessageEx to the
    // peer; the waiting send must run it, or each side would wait on the other.
    frame.OnMessage(getAppHwnd, [&](WPARAM, LPARAM l) {
        accessWindow = static_cast<HWND>(l);
        return LRESULT{0};
    });
    // The frame's handle as LPARAM tells the peer where to send back; result 1 and the stored
    // handle show the nested send arrived before the outer send returned.
    const SendOutcome r = SendMessageEx(peer.hwnd(), getAppHwnd, 7, frame.handle());
    EXPECT_TRUE(r.delivered);
    EXPECT_EQ(r.result, 1) << "the peer's send back was delivered";
    EXPECT_EQ(accessWindow, peer.hwnd());
}

TEST(WindowBus, AKilledPeerFailsSendsAtOnceAndAHungOneWithinItsBound) {
    {
        Peer peer(randomClass());
        ASSERT_NE(peer.hwnd(), 0u);
        // Dies while handling our send.
        EXPECT_FALSE(SendMessageEx(peer.hwnd(), RegisterWindowMessage("ZELM_TEST_KILLME")).delivered);
        // Waiting for the exit means the checks below meet a process that has certainly ended.
        peer.process().wait();
        const UINT echo = RegisterWindowMessage("ZELM_TEST_ECHO");
        // Once the process has ended, sends and posts to its window fail, and queries return false
        // or an empty string.
        EXPECT_FALSE(SendMessageEx(peer.hwnd(), echo, 1, 1).delivered);
        EXPECT_FALSE(PostMessage(peer.hwnd(), echo));
        EXPECT_FALSE(IsWindow(peer.hwnd()));
        EXPECT_EQ(GetWindowText(peer.hwnd()), "");
    }
    {
        Peer peer(randomClass());
        ASSERT_NE(peer.hwnd(), 0u);
        // The peer is killed before any send, so it has no handler to die in; the send must still
        // come back undelivered.
        peer.process().kill(SIGKILL);
        peer.process().wait();
        EXPECT_FALSE(SendMessageEx(peer.hwnd(), WM_APP + 1).delivered) << "killed before the send";
    }
    {
        // The peer's window thread stops handling messages; its process lives on.
        Peer peer(randomClass());
        ASSERT_NE(peer.hwnd(), 0u);
        // The peer prints "hanging" once its window thread has stopped taking messages, so reading
        // that line first guarantees the send meets a stuck thread.
        ASSERT_TRUE(PostMessage(peer.hwnd(), RegisterWindowMessage("ZELM_TEST_HANG")));
        ASSERT_EQ(peer.process().readLine(), "hanging");
        SendOptions options;
        // hangBound limits how long a send waits on a window whose thread does not answer; 300 ms
        // keeps the test short.
        options.hangBound = std::chrono::milliseconds(300);
        EXPECT_FALSE(SendMessageEx(peer.hwnd(), WM_APP + 1, 0, 0, options).delivered);
        EXPECT_TRUE(IsWindow(peer.hwnd())) << "its router still answers questions";
        // The same from a thread Qt did not start.
        SendOutcome fromWorker{true, 0};
        // The same bounded failure is required from a plain std::thread, not only from the test's
        // main thread.
        std::thread worker([&] { fromWorker = SendMessageEx(peer.hwnd(), WM_APP + 1, 0, 0, options); });
        worker.join();
        EXPECT_FALSE(fromWorker.delivered);
    }
    {
        // The whole process is stopped.
        Peer peer(randomClass());
        ASSERT_NE(peer.hwnd(), 0u);
        // SIGSTOP freezes the whole process, including whatever answers bus calls, so only the
        // bounds can end these sends.
        peer.process().kill(SIGSTOP);
        SendOptions options;
        options.hangBound = std::chrono::milliseconds(300);
        EXPECT_FALSE(SendMessageEx(peer.hwnd(), WM_APP + 1, 0, 0, options).delivered);
        SendOptions total;
        // timeout bounds the whole send and is tested here apart from hangBound.
        total.timeout = std::chrono::milliseconds(200);
        EXPECT_FALSE(SendMessageEx(peer.hwnd(), WM_APP + 1, 0, 0, total).delivered);
    }
}

TEST(WindowBus, FindWindowSeesOnlyLiveWindows) {
    const std::string cls = randomClass();
    Peer first(cls);
    ASSERT_NE(first.hwnd(), 0u);
    EXPECT_EQ(FindWindow(cls), first.hwnd());
    // The peer's handler destroys its window; "destroyed" on its output confirms this before the
    // checks below.
    EXPECT_EQ(SendMessage(first.hwnd(), RegisterWindowMessage("ZELM_TEST_DESTROY")), 0);
    EXPECT_EQ(first.process().readLine(), "destroyed");
    EXPECT_EQ(FindWindow(cls), 0u) << "its process lives, its window does not";
    EXPECT_FALSE(IsWindow(first.hwnd()));
    EXPECT_FALSE(SendMessageEx(first.hwnd(), WM_APP + 1).delivered);

    // A second peer with the same class is found once the first window is gone, and is lost again
    // when its process is killed.
    Peer second(cls);
    ASSERT_NE(second.hwnd(), 0u);
    EXPECT_EQ(FindWindow(cls), second.hwnd());
    second.process().kill(SIGKILL);
    second.process().wait();
    EXPECT_EQ(FindWindow(cls), 0u);
}

TEST(WindowBus, TheInterfaceIsTheDeclaredOneAndBreakingItIsRefused) {
    Peer peer(randomClass());
    ASSERT_NE(peer.hwnd(), 0u);
    QDBusConnection bus = QDBusConnection::sessionBus();
    // The peer's bus service name is derived from its pid, which HandlePid extracts from the
    // window handle.
    const QString service = WindowBus::ServiceName(HandlePid(peer.hwnd()));

    QDBusMessage introspect = QDBusMessage::createMethodCall(
        service, WindowBus::kPath, QStringLiteral("org.freedesktop.DBus.Introspectable"), QStringLiteral("Introspect"));
    // Waits at most 5000 ms for the standard introspection reply, whose XML must name the
    // interface and each declared method.
    const QDBusMessage xml = bus.call(introspect, QDBus::Block, 5000);
    ASSERT_EQ(xml.type(), QDBusMessage::ReplyMessage) << xml.errorMessage().toStdString();
    const QString text = xml.arguments().value(0).toString();
    EXPECT_TRUE(text.contains(QLatin1String(WindowBus::kInterface)));
    ASSERT_FALSE(WindowBus::Methods().empty());
    for (const auto& [method, signature] : WindowBus::Methods()) {
        EXPECT_TRUE(text.contains("\"" + method + "\"")) << method.toStdString();
    }
    // In D-Bus type codes the in-signature reads u, s, u, t, x, matching the argument order in the
    // cases below: window, message name, number, then an unsigned and a signed 64-bit parameter;
    // the answer is one signed 64-bit value.
    EXPECT_EQ(WindowBus::Methods().at("SendMessage").in, "usutx");
    EXPECT_EQ(WindowBus::Methods().at("SendMessage").out, "x");

    struct Case {
        const char* label;
        const char* method;
        QVariantList args;
        const char* error;
    };
    // Each case breaks one rule of the interface and expects the named error: too few arguments, a
    // registered-range number with an empty name, a handle offset by 1 << 22, and an undeclared
    // method.
    const Case cases[] = {
        {"wrong arguments",
         "SendMessage",
         {QVariant::fromValue(peer.hwnd()), QStringLiteral("ZELM_TEST_ECHO")},
         WindowBus::kErrorBadMessage},
        {"registered number without its name",
         "SendMessage",
         {QVariant::fromValue(peer.hwnd()), QString(), QVariant::fromValue(0xC001u), QVariant::fromValue(0ull),
          QVariant::fromValue(0ll)},
         WindowBus::kErrorBadMessage},
        {"no such window",
         "SendMessage",
         {QVariant::fromValue(peer.hwnd() + (1u << 22)), QString(), QVariant::fromValue(0x8001u),
          QVariant::fromValue(0ull), QVariant::fromValue(0ll)},
         WindowBus::kErrorNoWindow},
        {"undeclared method", "Explode", {}, "org.freedesktop.DBus.Error.UnknownMethod"},
    };
    for (const auto& c : cases) {
        QDBusMessage call = QDBusMessage::createMethodCall(service, WindowBus::kPath, WindowBus::kInterface, c.method);
        call.setArguments(c.args);
        const QDBusMessage answer = bus.call(call, QDBus::Block, 5000);
        EXPECT_EQ(answer.type(), QDBusMessage::ErrorMessage) << c.label;
        EXPECT_EQ(answer.errorName().toStdString(), c.error) << c.label;
    }
    EXPECT_EQ(SendMessage(peer.hwnd(), WM_APP + 1), 0x1234) << "the peer is unharmed";
}

TEST(WindowBus, DbusMonitorShowsTheMessagesByName) {
    Peer peer(randomClass());
    ASSERT_NE(peer.hwnd(), 0u);
    const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    // dbus-monitor must watch the same session bus that the test and the peer use.
    ASSERT_NE(address, nullptr);
    testing::ChildProcess monitor("/usr/bin/dbus-monitor",
                                  {"--address", address, std::string("interface=") + WindowBus::kInterface});
    ASSERT_GT(monitor.pid(), 0);
    const UINT echo = RegisterWindowMessage("ZELM_TEST_ECHO");
    bool seen = false;
    // The monitor needs a moment to attach; each round sends once and reads what it printed.
    for (int round = 0; round < 100 && !seen; ++round) {
        // Each send makes the echo answer 1 + 2*1 = 3. Reads with a 100 ms limit then drain what
        // the monitor printed, for at most 100 rounds.
        ASSERT_EQ(SendMessage(peer.hwnd(), echo, 1, 1), 3);
        while (auto line = monitor.readLine(std::chrono::milliseconds(100))) {
            // Finding the quoted registered name in the monitor's output shows that the message
            // crossed the bus by name.
            if (line->find("\"ZELM_TEST_ECHO\"") != std::string::npos) {
                seen = true;
                break;
            }
        }
    }
    EXPECT_TRUE(seen);
}

}  // namespace
}  // namespace platform
