/*
 * Sends the programs' method calls to one D-Bus peer and waits for each answer. Every call and
 * Release first passes declared(), which checks it against the description and writes any mismatch
 * to the debugger output. call() builds a method call that does not start the service, sends it
 * asynchronously, and blocks in WaitHandlingSentMessages until the watcher's finished signal sets
 * a flag. The answer's first argument is taken as the SuiteResult and the rest go to the caller.
 * release() sends without waiting, and present() asks the bus daemon whether the service name has
 * an owner.
 */
#include "platform/suite/host_link.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>

#include "platform/suite/suite_bus.h"
#include "platform/win/debug_out.h"
#include "platform/win/window_messages.h"

namespace platform::suite {

// Whether the description declares the call; a call it does not is a fault of this program,
// said in the debugger output.
bool HostLink::declared(const char* interface, const char* method, const QVariantList& args) const {
    // CheckCall's Status carries the reason, so the debugger line says which interface, member or
    // signature differed.
    const platform::Status s =
        SuiteBus::CheckCall(m_description, QLatin1String(interface), QLatin1String(method), args);
    if (!s)
        DebugOutF("[suite] not sent: %s\n", s.reason().c_str());
    return s.ok();
}

QDBusConnection HostLink::bus() const {
    // An empty name picks the session bus; any other name refers to a connection this process
    // already opened under that Qt name.
    return m_connection.isEmpty() ? QDBusConnection::sessionBus() : QDBusConnection(m_connection);
}

SuiteResult HostLink::call(const QString& path, const char* interface, const char* method, const QVariantList& args,
                           int timeoutMs, QVariantList* out) const {
    if (!declared(interface, method, args))
        return kSuiteRefused;
    // Checked before any bus object is touched, so a call made with no QCoreApplication gives
    // kSuiteBusFailed.
    if (QCoreApplication::instance() == nullptr)
        return kSuiteBusFailed;
    QDBusConnection conn = bus();
    if (!conn.isConnected())
        return kSuiteBusFailed;
    QDBusMessage msg = QDBusMessage::createMethodCall(m_service, path, QLatin1String(interface), QLatin1String(method));
    // With auto-start off, a host that is not running makes the call fail instead of being
    // launched by the bus daemon.
    msg.setAutoStartService(false);
    msg.setArguments(args);
    bool done = false;
    QDBusMessage answer;
    // If no reply comes within timeoutMs, the pending call finishes with an error reply, so
    // finished still fires and the wait below ends.
    QDBusPendingCallWatcher watcher(conn.asyncCall(msg, timeoutMs));
    // The lambda writes answer and done by reference; both live in this frame, which stays alive
    // until the wait returns.
    QObject::connect(&watcher, &QDBusPendingCallWatcher::finished, [&](QDBusPendingCallWatcher* w) {
        answer = w->reply();
        done = true;
    });
    // Like a window message send: messages sent to this thread's windows are handled meanwhile.
    WaitHandlingSentMessages([&done] { return done; });
    // An error reply, or a reply with no arguments, lacks the result code, so the call counts as a
    // bus failure.
    if (answer.type() != QDBusMessage::ReplyMessage || answer.arguments().isEmpty()) {
        DebugOutF("[suite] %s.%s on %s: %s\n", interface, method, path.toUtf8().constData(),
                  answer.errorMessage().toUtf8().constData());
        return kSuiteBusFailed;
    }
    QVariantList all = answer.arguments();
    const SuiteResult result = all.takeFirst().toInt();
    // After takeFirst, only the out-arguments remain; for example, an answer (0, path) leaves *out
    // holding just [path].
    if (out != nullptr)
        *out = std::move(all);
    return result;
}

void HostLink::release(const QString& path, const char* interface) const {
    // A Release that the description does not declare is dropped, apart from the debugger line
    // written by declared().
    if (!declared(interface, "Release", {}) || QCoreApplication::instance() == nullptr)
        return;
    QDBusConnection conn = bus();
    QDBusMessage msg = QDBusMessage::createMethodCall(m_service, path, QLatin1String(interface), QStringLiteral("Release"));
    msg.setAutoStartService(false);
    (void)conn.send(msg);  // a host that is gone has freed everything already
}

bool HostLink::present() const {
    if (QCoreApplication::instance() == nullptr)
        return false;
    QDBusConnection conn = bus();
    // The connection test runs first, so the daemon is queried only on a connected bus; value()
    // blocks until the daemon answers.
    return conn.isConnected() && conn.interface()->isServiceRegistered(m_service).value();
}

}  // namespace platform::suite
