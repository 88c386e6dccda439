/*
 * Carries window calls between processes over the session bus. Outgoing, send, post, findWindow
 * and ask turn a handle into the owning pid's bus name and call its router; send waits on this
 * thread's event loop while periodic Ping probes check that the target thread still handles
 * messages. Incoming, WindowRouter checks each call against the signatures parsed from the
 * compiled-in interface XML, answers questions from the window table and queues messages or
 * requests on the target window's thread queue, whose thread replies later. serve publishes the
 * process once under a mutex-guarded state, and StopServing undoes it when QCoreApplication goes
 * away.
 */
#include "platform/win/window_bus.h"

#include <signal.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVirtualObject>
#include <QThread>
#include <QTimer>
#include <QXmlStreamReader>
#include <algorithm>
#include <cerrno>
#include <climits>
#include <memory>
#include <vector>

#include "platform/win/debug_out.h"
#include "platform/win/registered_message.h"
#include "platform/win/window_bus_xml.h"
#include "platform/win/window_table.h"

namespace platform::detail {
namespace {

// libdbus's "no timeout": a send waits as long as the target pumps (the probes watch that).
constexpr int kNoTimeout = INT_MAX;
// Questions to a router thread, and the bus daemon's name list.
constexpr int kQueryTimeoutMs = 1000;
// How often a waiting sender asks whether the target's thread still handles messages.
constexpr int kProbeIntervalMs = 1000;

// The bus name of a handle's process; the last one is kept per thread, as programs mostly talk
// to one peer (the main program).
QString serviceOf(HWND hwnd) {
    // The cache is per thread, so no locking is needed; for example, repeated calls for handles of
    // pid 4242 build the name once and rebuild it only when a handle of another pid comes along.
    thread_local uint32_t lastPid = 0;
    thread_local QString lastService;
    const uint32_t pid = HandlePid(hwnd);
    if (pid != lastPid) {
        lastService = WindowBus::ServiceName(pid);
        lastPid = pid;
    }
    return lastService;
}

QDBusMessage methodCall(HWND hwnd, const char* method) {
    static const QString path = QLatin1String(WindowBus::kPath);
    static const QString interface = QLatin1String(WindowBus::kInterface);
    QDBusMessage call = QDBusMessage::createMethodCall(serviceOf(hwnd), path, interface, QLatin1String(method));
    // With auto-start off, a name that nobody owns fails the call instead of having the bus daemon
    // try to start a service for it.
    call.setAutoStartService(false);
    return call;
}

// A message as it travels: a registered message by its name, any other by its number.
bool toWire(UINT message, QString& name, uint& number) {
    // Registered numbers are handed out per process, so the same number can mean different
    // messages in two processes; such a message travels by its name with number 0, and the
    // receiver maps the name to its own number.
    if (message >= kFirstRegisteredMessage) {
        const std::string n = RegisteredMessageName(message);
        if (n.empty()) {
            return false;  // a number nobody registered here has no meaning elsewhere either
        }
        name = QString::fromStdString(n);
        number = 0;
        return true;
    }
    name.clear();
    number = message;
    return true;
}

bool fromWire(const QString& name, uint number, UINT& message) {
    if (!name.isEmpty()) {
        // Registering the name in the receiver yields this process's number for it, whether or not
        // it was registered here before.
        message = RegisterWindowMessage(name.toStdString());
        return message != 0;
    }
    message = number;
    // A bare number in the registered range is refused: without its name it cannot be mapped to a
    // message here.
    return number < kFirstRegisteredMessage;
}

bool processAlive(uint32_t pid) {
    // Signal 0 only checks for the process; EPERM means it exists but belongs to another user, so
    // it still counts as alive.
    return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

std::string describe(const QDBusError& e) {
    return (e.name() + ": " + e.message()).toStdString();
}

}  // namespace

// Lives in the bus's own router thread; Qt hands it every call to our object path there.
class WindowRouter : public QDBusVirtualObject {
public:
    QString introspect(const QString&) const override { return WindowBus::InterfaceXml(); }

    bool handleMessage(const QDBusMessage& msg, const QDBusConnection& conn) override {
        // Returning false leaves a call to Qt; returning true means it was answered here, with a
        // reply or an error.
        if (msg.type() != QDBusMessage::MethodCallMessage) {
            return false;
        }
        if (!msg.interface().isEmpty() && msg.interface() != QLatin1String(WindowBus::kInterface)) {
            return false;  // Introspectable, Peer, ... are Qt's
        }
        const auto& methods = WindowBus::Methods();
        const auto method = methods.find(msg.member());
        if (method == methods.end()) {
            return refuse(msg, conn, QStringLiteral("org.freedesktop.DBus.Error.UnknownMethod"), "unknown method");
        }
        // After this check the argument list matches the declared types, so the positional args[]
        // reads below are safe to index.
        if (msg.signature() != method->second.in) {
            return refuse(msg, conn, WindowBus::kErrorBadMessage,
                          "arguments \"" + msg.signature().toStdString() + "\" instead of \"" +
                              method->second.in.toStdString() + "\"");
        }
        const QVariantList args = msg.arguments();
        const QString member = msg.member();
        if (member == QLatin1String("FindWindow")) {
            // Answers only from this process's table; the asking process collects answers from
            // every published process.
            const HWND found = WindowTable::Instance().findTopLevel(args[0].toString().toStdString());
            conn.send(msg.createReply(QVariant::fromValue(static_cast<uint>(found))));
            return true;
        }
        // Every method past FindWindow takes the target handle as its first argument.
        const HWND hwnd = args[0].toUInt();
        if (member == QLatin1String("SendMessage") || member == QLatin1String("PostMessage")) {
            UINT message = 0;
            if (!fromWire(args[1].toString(), args[2].toUInt(), message)) {
                return refuse(msg, conn, WindowBus::kErrorBadMessage, "message neither named nor below 0xC000");
            }
            const WPARAM wParam = static_cast<WPARAM>(args[3].toULongLong());
            const LPARAM lParam = static_cast<LPARAM>(args[4].toLongLong());
            auto queue = WindowTable::Instance().queueOf(hwnd);
            if (member == QLatin1String("PostMessage")) {
                // A post's reply, sent only when the caller wants one, tells whether the message
                // was queued, not whether it was handled.
                const bool queued = queue && queue->postPosted(hwnd, message, wParam, lParam);
                if (msg.isReplyRequired()) {
                    conn.send(queued ? msg.createReply() : noWindow(msg));
                }
                return true;
            }
            // conn and msg are captured by value because the reply runs later on the target
            // window's thread, after its WindowProc returns; the router thread itself never waits.
            auto reply = [conn, msg](SendResult r) {
                conn.send(r.delivered ? msg.createReply(QVariant::fromValue(static_cast<qlonglong>(r.result)))
                                      : noWindow(msg));
            };
            // No queue for the handle, or a queue that refuses the message, answers at once with
            // the no-window error.
            if (!queue || !queue->postSent(hwnd, message, wParam, lParam, reply)) {
                conn.send(noWindow(msg));
            }
            return true;
        }
        if (member == QLatin1String("Ping")) {
            auto queue = WindowTable::Instance().queueOf(hwnd);
            // The probe is queued behind the thread's pending messages and replied to only when
            // that thread reaches it, so a Ping that times out tells the sender the thread is not
            // handling messages.
            if (!queue || !queue->postProbe([conn, msg](SendResult) { conn.send(msg.createReply()); })) {
                conn.send(noWindow(msg));
            }
            return true;
        }
        // One snapshot of the window's entry serves all the questions below; a missing entry gives
        // false or empty answers rather than an error.
        const auto info = WindowTable::Instance().info(hwnd);
        if (member == QLatin1String("IsWindow")) {
            conn.send(msg.createReply(info.has_value()));
        } else if (member == QLatin1String("GetWindowText")) {
            conn.send(msg.createReply(QString::fromStdString(info ? info->text : std::string())));
        } else if (member == QLatin1String("GetClassName")) {
            conn.send(msg.createReply(QString::fromStdString(info ? info->className : std::string())));
        } else if (member == QLatin1String("IsIconic")) {
            conn.send(msg.createReply(info.has_value() && info->iconic));
        } else if (member == QLatin1String("ShowWindow") || member == QLatin1String("SetForegroundWindow")) {
            const bool show = member == QLatin1String("ShowWindow");
            const int command = show ? args[1].toInt() : 0;
            auto queue = WindowTable::Instance().queueOf(hwnd);
            // The request runs on the window's own thread and looks the window up again there, so
            // a window destroyed in between is skipped.
            const bool queued = queue && queue->postCall([hwnd, show, command] {
                if (Window* w = WindowTable::Instance().localWindow(hwnd, ThreadQueue::CurrentIfAny())) {
                    show ? w->OnShowCommand(command) : w->OnSetForeground();
                }
            });
            // The request is only queued, so ShowWindow answers with the visibility recorded
            // before the command runs; SetForegroundWindow answers whether it was queued.
            conn.send(msg.createReply(show ? (queued && info && info->visible) : queued));
        } else {
            // Reached by methods that the interface XML declares but no branch above handles.
            return refuse(msg, conn, QStringLiteral("org.freedesktop.DBus.Error.UnknownMethod"),
                          "declared but not served");
        }
        return true;
    }

private:
    static QDBusMessage noWindow(const QDBusMessage& msg) {
        return msg.createErrorReply(WindowBus::kErrorNoWindow, QStringLiteral("no such window"));
    }

    // A peer that breaks the protocol gets an error and a line in the debugger output; its call
    // does nothing.
    static bool refuse(const QDBusMessage& msg, const QDBusConnection& conn, const QString& error,
                       const std::string& reason) {
        // Every refused call is logged, even when no reply is required; returning true keeps Qt
        // from answering it as well.
        DebugOutF("[winmsg] refused %s.%s from %s: %s\n", msg.interface().toUtf8().constData(),
                  msg.member().toUtf8().constData(), msg.service().toUtf8().constData(), reason.c_str());
        if (msg.isReplyRequired()) {
            conn.send(msg.createErrorReply(error, QString::fromStdString(reason)));
        }
        return true;
    }
};

WindowBus& WindowBus::Instance() {
    static WindowBus* bus = new WindowBus;  // never destroyed: its thread may outlive main()
    return *bus;
}

QString WindowBus::ServiceName(uint32_t pid) {
    return QLatin1String(kServicePrefix) + QString::number(pid);
}

QString WindowBus::InterfaceXml() {
    // Cut from the first "<interface" to the end of the first "</interface>"; if either is missing
    // the description is empty.
    static const QString xml = [] {
        const QString all = QString::fromUtf8(kWindowsInterfaceXml);
        const qsizetype from = all.indexOf(QLatin1String("<interface"));
        const QLatin1String end("</interface>");
        const qsizetype to = all.indexOf(end);
        return from < 0 || to < 0 ? QString() : all.mid(from, to + end.size() - from);
    }();
    return xml;
}

const std::map<QString, WindowBus::Signature>& WindowBus::Methods() {
    // Walks the XML once, concatenating each method's argument types in order; an arg without
    // direction="out" counts as in. For a method with an in arg of type "u" followed by one of
    // type "s", the entry gets in "us" and out empty.
    static const std::map<QString, Signature> methods = [] {
        std::map<QString, Signature> out;
        QXmlStreamReader xml(kWindowsInterfaceXml);
        QString method;
        while (!xml.atEnd()) {
            xml.readNext();
            if (xml.isStartElement() && xml.name() == QLatin1String("method")) {
                method = xml.attributes().value(QLatin1String("name")).toString();
                // Creating the entry here keeps a method without arguments in the map, with empty
                // signatures.
                out[method];
            } else if (xml.isStartElement() && xml.name() == QLatin1String("arg") && !method.isEmpty()) {
                const auto a = xml.attributes();
                const bool in = a.value(QLatin1String("direction")) != QLatin1String("out");
                (in ? out[method].in : out[method].out) += a.value(QLatin1String("type")).toString();
            } else if (xml.isEndElement() && xml.name() == QLatin1String("method")) {
                method.clear();
            }
        }
        return out;
    }();
    return methods;
}

void WindowBus::serve() {
    std::lock_guard lock(m_mutex);
    // Without a QCoreApplication the state stays kIdle, so a later window retries; kNoBus and
    // kServing end all further attempts.
    if (m_state != State::kIdle || QCoreApplication::instance() == nullptr) {
        return;
    }
    QDBusConnection conn = QDBusConnection::sessionBus();
    if (!conn.isConnected()) {
        m_state = State::kNoBus;
        DebugOutF("[winmsg] no session bus (%s): windows are reachable only inside this process\n",
                  describe(conn.lastError()).c_str());
        return;
    }
    // The router is moved to its thread and the thread started before registration, so the first
    // incoming call already finds it there.
    m_thread = new QThread;
    m_thread->setObjectName(QStringLiteral("zel-window-bus"));
    m_router = new WindowRouter;
    m_router->moveToThread(m_thread);
    m_thread->start();
    // Failures here are only logged; the state still becomes kServing, so later windows do not try
    // again.
    if (!conn.registerVirtualObject(QLatin1String(kPath), m_router, QDBusConnection::SingleNode)) {
        DebugOutF("[winmsg] cannot serve %s on the session bus\n", kPath);
    }
    const QString service = ServiceName(static_cast<uint32_t>(::getpid()));
    if (!conn.registerService(service)) {
        DebugOutF("[winmsg] cannot own %s: %s\n", service.toUtf8().constData(), describe(conn.lastError()).c_str());
    }
    m_state = State::kServing;
    // Runs StopServing when QCoreApplication is destroyed.
    qAddPostRoutine(&WindowBus::StopServing);
}

bool WindowBus::serving() const {
    std::lock_guard lock(m_mutex);
    return m_state == State::kServing;
}

void WindowBus::StopServing() {
    WindowBus& bus = Instance();
    std::lock_guard lock(bus.m_mutex);
    // Called when not serving, it only resets the state to kIdle.
    if (bus.m_state != State::kServing) {
        bus.m_state = State::kIdle;
        return;
    }
    QDBusConnection conn = QDBusConnection::sessionBus();
    // Unregistering first stops new calls; then the thread is stopped and joined before the router
    // that lives on it is deleted.
    conn.unregisterObject(QLatin1String(kPath));
    conn.unregisterService(ServiceName(static_cast<uint32_t>(::getpid())));
    bus.m_thread->quit();
    bus.m_thread->wait();
    delete bus.m_router;
    delete bus.m_thread;
    bus.m_router = nullptr;
    bus.m_thread = nullptr;
    bus.m_state = State::kIdle;
}

// Waits on this thread's event loop until the reply, a failed probe or the deadline, whichever
// comes first; an undelivered result keeps its default, delivered false.
SendResult WindowBus::send(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, const SendOptions& options) {
    if (QCoreApplication::instance() == nullptr) {
        return {};
    }
    QString name;
    uint number = 0;
    if (!toWire(message, name, number)) {
        DebugOutF("[winmsg] message 0x%X is not registered here: cannot send it to %u\n", message, hwnd);
        return {};
    }
    QDBusConnection conn = QDBusConnection::sessionBus();
    if (!conn.isConnected()) {
        return {};
    }
    QDBusMessage call = methodCall(hwnd, "SendMessage");
    // The order matches what the router reads: handle, name, number, wParam as unsigned 64 bits,
    // lParam as signed 64 bits.
    call << static_cast<uint>(hwnd) << name << number << static_cast<qulonglong>(wParam)
         << static_cast<qlonglong>(lParam);
    ThreadQueue::EnsureEventDispatcher();  // the probe and deadline timers need one

    // Everything below lives on this thread's stack and is only touched by this thread's event
    // loop, which runs inside waitUntil.
    struct Wait {
        bool done = false;
        bool probing = false;
        SendResult result;
        std::string failure;
    } wait;
    // No bus timeout: the wait ends through the reply, a failed probe or the optional deadline
    // below.
    QDBusPendingCallWatcher reply(conn.asyncCall(call, kNoTimeout));
    QObject::connect(&reply, &QDBusPendingCallWatcher::finished, [&wait](QDBusPendingCallWatcher* w) {
        QDBusPendingReply<qlonglong> r = *w;
        if (r.isError()) {
            wait.failure = describe(r.error());
        } else {
            wait.result = {true, static_cast<LRESULT>(r.value())};
        }
        wait.done = true;
    });
    std::unique_ptr<QDBusPendingCallWatcher> ping;
    QTimer prober;
    prober.setInterval(kProbeIntervalMs);
    // The probe timeout is hangBound clamped to 1..INT_MAX ms, so zero or a negative bound becomes
    // 1 ms and a huge one still fits an int.
    const int hangMs = static_cast<int>(std::clamp<long long>(options.hangBound.count(), 1, INT_MAX));
    QObject::connect(&prober, &QTimer::timeout, [&] {
        // At most one probe is in flight; a tick during an outstanding probe or after completion
        // does nothing.
        if (wait.done || wait.probing) {
            return;
        }
        QDBusMessage probe = methodCall(hwnd, "Ping");
        probe << static_cast<uint>(hwnd);
        // The previous watcher, already finished since probing is false, is destroyed when the new
        // one replaces it.
        ping = std::make_unique<QDBusPendingCallWatcher>(conn.asyncCall(probe, hangMs));
        wait.probing = true;
        QObject::connect(ping.get(), &QDBusPendingCallWatcher::finished, [&wait](QDBusPendingCallWatcher* w) {
            wait.probing = false;
            // For example, with hangBound 5 s a Ping goes out each second while none is pending;
            // if the target thread does not reach it within 5 s, the send fails as not responding.
            if (w->isError() && !wait.done) {
                wait.failure = "not responding (" + describe(w->error()) + ")";
                wait.done = true;
            }
        });
    });
    prober.start();
    QTimer deadline;
    // A zero or negative timeout means no deadline; larger ones are capped at INT_MAX ms.
    if (options.timeout.count() > 0) {
        deadline.setSingleShot(true);
        QObject::connect(&deadline, &QTimer::timeout, [&wait] {
            wait.failure = "timed out";
            wait.done = true;
        });
        deadline.start(static_cast<int>(std::min<long long>(options.timeout.count(), INT_MAX)));
    }
    // While waiting, this thread's loop keeps running, so the watcher, probe and deadline
    // callbacks fire in here.
    ThreadQueue::Current()->waitUntil([&wait] { return wait.done; });
    if (!wait.result.delivered) {
        DebugOutF("[winmsg] SendMessage(%u, 0x%X \"%s\") failed: %s\n", hwnd, message, name.toUtf8().constData(),
                  wait.failure.c_str());
    }
    return wait.result;
}

bool WindowBus::post(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    // A dead pid fails at once, without a round trip to the bus.
    if (QCoreApplication::instance() == nullptr || !processAlive(HandlePid(hwnd))) {
        return false;
    }
    QString name;
    uint number = 0;
    if (!toWire(message, name, number)) {
        DebugOutF("[winmsg] message 0x%X is not registered here: cannot post it to %u\n", message, hwnd);
        return false;
    }
    QDBusConnection conn = QDBusConnection::sessionBus();
    QDBusMessage call = methodCall(hwnd, "PostMessage");
    call << static_cast<uint>(hwnd) << name << number << static_cast<qulonglong>(wParam)
         << static_cast<qlonglong>(lParam);
    // send() queues the call and returns without waiting for the router's reply.
    if (!conn.isConnected() || !conn.send(call)) {
        return false;
    }
    // Qt writes queued messages from its bus thread; a program that posts and then ends (a
    // second instance handing over) must not lose the post on its way out.
    static std::once_flag once;
    // The flush is registered once per process, on the first post that left.
    std::call_once(once, [] { qAddPostRoutine(&WindowBus::FlushPosts); });
    return true;
}

void WindowBus::FlushPosts() {
    // One round trip to the bus daemon on the same connection: its answer comes after the
    // daemon has taken every message this process sent before it.
    QDBusConnection conn = QDBusConnection::sessionBus();
    if (conn.isConnected()) {
        conn.call(QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"),
                                                 QStringLiteral("/org/freedesktop/DBus"),
                                                 QStringLiteral("org.freedesktop.DBus"), QStringLiteral("GetId")),
                  QDBus::Block, kQueryTimeoutMs);
    }
}

HWND WindowBus::findWindow(std::string_view className) {
    if (QCoreApplication::instance() == nullptr) {
        return 0;
    }
    QDBusConnection conn = QDBusConnection::sessionBus();
    if (!conn.isConnected()) {
        return 0;
    }
    // The bus daemon and other processes' router threads answer; none of them ever waits on
    // this thread, so blocking here cannot deadlock.
    const QDBusMessage list = conn.call(
        QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                                       QStringLiteral("org.freedesktop.DBus"), QStringLiteral("ListNames")),
        QDBus::Block, kQueryTimeoutMs);
    // An unanswered or empty ListNames means no window is found.
    if (list.type() != QDBusMessage::ReplyMessage || list.arguments().isEmpty()) {
        return 0;
    }
    const uint32_t self = static_cast<uint32_t>(::getpid());
    std::vector<uint32_t> pids;
    for (const QString& n : list.arguments().first().toStringList()) {
        if (!n.startsWith(QLatin1String(kServicePrefix))) {
            continue;
        }
        bool ok = false;
        // The pid is the suffix after the prefix; names with a non-numeric suffix, this process
        // (already searched locally) and pids too large for a handle are skipped.
        const uint pid = n.mid(static_cast<qsizetype>(std::char_traits<char>::length(kServicePrefix))).toUInt(&ok);
        if (ok && pid != self && pid <= kHandlePidMask) {
            pids.push_back(pid);
        }
    }
    // In ascending pid order the lowest pid with a match wins.
    std::sort(pids.begin(), pids.end());
    const QString cls = QString::fromUtf8(className.data(), static_cast<qsizetype>(className.size()));
    std::vector<QDBusPendingCall> asked;
    for (uint32_t pid : pids) {
        // Index 0 is never a window; the handle only routes the call to that pid's bus name.
        QDBusMessage q = methodCall(MakeHandle(pid, 0), "FindWindow");
        q << cls;
        // All questions go out before any answer is awaited, so slow processes cost about one
        // timeout in all, not one each.
        asked.push_back(conn.asyncCall(q, kQueryTimeoutMs));
    }
    for (QDBusPendingCall& a : asked) {
        QDBusPendingReply<uint> r = a;
        r.waitForFinished();
        // A failed or timed-out answer is invalid and skipped, as is 0 for no match.
        if (r.isValid() && r.value() != 0) {
            return r.value();
        }
    }
    return 0;
}

std::optional<QVariant> WindowBus::ask(HWND hwnd, const char* method, const QVariantList& extraArgs) {
    if (QCoreApplication::instance() == nullptr || !processAlive(HandlePid(hwnd))) {
        return std::nullopt;
    }
    QDBusConnection conn = QDBusConnection::sessionBus();
    if (!conn.isConnected()) {
        return std::nullopt;
    }
    QDBusMessage q = methodCall(hwnd, method);
    q << static_cast<uint>(hwnd);
    for (const QVariant& v : extraArgs) {
        q << v;
    }
    // Blocks up to kQueryTimeoutMs; an error or a reply without arguments gives nullopt.
    const QDBusMessage answer = conn.call(q, QDBus::Block, kQueryTimeoutMs);
    if (answer.type() != QDBusMessage::ReplyMessage || answer.arguments().isEmpty()) {
        return std::nullopt;
    }
    return answer.arguments().first();
}

}  // namespace platform::detail
