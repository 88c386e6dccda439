/*
 * Serves one borrowed hosted object on a D-Bus connection at one path, with its class interface
 * and the object-host interface. publish records the path, the component's current unique bus name
 * and the object, then registers this server as a virtual object. handleMessage runs on Qt's bus
 * thread and queues each method call of a declared interface to the owner's thread. There, handle
 * checks the caller, interface, member and both signatures before calling the object. withdraw
 * undoes publish and also runs from the destructor.
 */
#include "connhost/core/object_server.h"

#include <QDBusConnectionInterface>

#include "platform/suite/suite_bus.h"
#include "platform/suite/suite_types.h"
#include "platform/win/debug_out.h"

namespace linkwell {

using platform::Status;
using platform::suite::SuiteBus;

namespace {

const char* const kAccessDenied = "org.freedesktop.DBus.Error.AccessDenied";

// Only the object-host interface and the object's own class interface count as served; other
// interfaces in the description do not.
bool served(const QString& interface, const HostedObject& object) {
    return interface == QLatin1String(SuiteBus::kObjectHostInterface) ||
           interface == QLatin1String(object.interfaceName());
}

}  // namespace

ObjectServer::ObjectServer(QDBusConnection conn, QString componentService, std::function<void()> onQuit)
    : m_conn(std::move(conn)), m_componentService(std::move(componentService)), m_onQuit(std::move(onQuit)) {}

ObjectServer::~ObjectServer() {
    withdraw();
}

Status ObjectServer::publish(const std::string& path, HostedObject& object) {
    // One object at a time: a second publish fails and leaves the first one served.
    if (m_object != nullptr)
        return Status::Error("an object is served already at " + m_path.toStdString());
    if (SuiteBus::ConnectionObjectInterfaces().count(QLatin1String(object.interfaceName())) == 0)
        return Status::Error(std::string("the description declares no ") + object.interfaceName());
    if (!m_conn.isConnected())
        return Status::Error("no session bus");
    // The owner's unique name is read once here. If the component's name later passes to another
    // connection, that connection's calls are refused with AccessDenied.
    const QString component = m_conn.interface()->serviceOwner(m_componentService).value();
    if (component.isEmpty())
        return Status::Error("the connection component " + m_componentService.toStdString() + " is not on the bus");
    const QString where = QString::fromStdString(path);
    // These fields are set before registering so that a call queued right after registration finds
    // them. m_path and m_object are cleared again if registration fails.
    m_path = where;
    m_component = component;
    m_object = &object;
    if (!m_conn.registerVirtualObject(where, this, QDBusConnection::SingleNode)) {
        m_path.clear();
        m_object = nullptr;
        return Status::Error("cannot serve " + path + " on the bus");
    }
    return Status::Ok();
}

void ObjectServer::withdraw() {
    if (m_object == nullptr)
        return;
    m_conn.unregisterObject(m_path);
    m_path.clear();
    m_component.clear();
    // A null m_object is the marker for nothing being served; publish, withdraw and handle all
    // test it.
    m_object = nullptr;
}

QString ObjectServer::introspect(const QString&) const {
    // The object-host interface comes first, then every other interface the description declares,
    // whatever the served object's class is.
    QString xml = SuiteBus::InterfaceXml(QLatin1String(SuiteBus::kObjectHostInterface));
    for (const auto& entry : SuiteBus::ConnectionObjectInterfaces()) {
        if (entry.first != QLatin1String(SuiteBus::kObjectHostInterface))
            xml += SuiteBus::InterfaceXml(entry.first);
    }
    return xml;
}

// Qt calls this on its bus thread: everything the answer needs lives on the owner's.
bool ObjectServer::handleMessage(const QDBusMessage& msg, const QDBusConnection&) {
    // Returning false leaves signals, replies and errors to Qt.
    if (msg.type() != QDBusMessage::MethodCallMessage)
        return false;
    // A call with no interface is accepted here and resolved to an interface in handle.
    if (!msg.interface().isEmpty() && SuiteBus::ConnectionObjectInterfaces().count(msg.interface()) == 0)
        return false;  // Introspectable, Peer, ... are Qt's
    // msg is copied into the lambda and the call is queued to this object's thread, so handle and
    // every reply run on the owner's thread after handleMessage has returned.
    QMetaObject::invokeMethod(
        this, [this, msg] { handle(msg); }, Qt::QueuedConnection);
    return true;
}

void ObjectServer::handle(const QDBusMessage& msg) {
    // Checked again on the owner's thread because withdraw may have run between queuing and
    // handling.
    if (m_object == nullptr || msg.path() != m_path)
        return refuse(msg, "org.freedesktop.DBus.Error.UnknownObject", QStringLiteral("nothing is served here"));
    // msg.service() is the sender's unique name; only the connection recorded at publish passes.
    if (msg.service() != m_component)
        return refuse(msg, kAccessDenied, QStringLiteral("only the connection component may call"));
    // A call without an interface names a member of either served interface.
    QString interface = msg.interface();
    const SuiteBus::Description& description = SuiteBus::ConnectionObjectInterfaces();
    if (interface.isEmpty()) {
        // If both served interfaces declare the member, the later one in the description's
        // iteration wins. If neither does, interface stays empty and the lookup below refuses the
        // call as UnknownInterface.
        for (const auto& [name, members] : description) {
            if (served(name, *m_object) && members.count(msg.member()) == 1)
                interface = name;
        }
    }
    const auto declared = description.find(interface);
    if (declared == description.end() || !served(interface, *m_object))
        return refuse(msg, "org.freedesktop.DBus.Error.UnknownInterface", QStringLiteral("not served here"));
    const auto method = declared->second.find(msg.member());
    if (method == declared->second.end())
        return refuse(msg, "org.freedesktop.DBus.Error.UnknownMethod", QStringLiteral("unknown method"));
    // The signature must match the declared one exactly: a call carrying "u" to a member declared
    // with "" is refused.
    if (msg.signature() != method->second.in)
        return refuse(msg, "org.freedesktop.DBus.Error.InvalidArgs",
                      QStringLiteral("arguments \"%1\" instead of \"%2\"").arg(msg.signature(), method->second.in));

    if (interface == QLatin1String(SuiteBus::kObjectHostInterface)) {  // Quit, the one member
        // The reply goes out before m_onQuit runs, so the component gets its answer before the
        // quit ends the message loop.
        if (msg.isReplyRequired())
            m_conn.send(msg.createReply(QVariantList{platform::suite::kSuiteOk}));
        if (m_onQuit)
            m_onQuit();
        return;
    }
    const QVariantList answer = m_object->call(msg.member(), msg.arguments());
    // An answer with another signature is replaced by an error reply, so the component never gets
    // arguments that do not fit the declared out signature.
    if (SuiteBus::SignatureOf(answer) != method->second.out) {
        return refuse(msg, "org.freedesktop.DBus.Error.Failed",
                      QStringLiteral("the object answered \"%1\" instead of \"%2\"")
                          .arg(SuiteBus::SignatureOf(answer), method->second.out));
    }
    // A call that wants no reply still runs the object; only the reply is skipped.
    if (msg.isReplyRequired())
        m_conn.send(msg.createReply(answer));
}

void ObjectServer::refuse(const QDBusMessage& msg, const char* error, const QString& reason) const {
    // Every refusal is logged, whether or not the caller wants a reply.
    platform::DebugOutF("[linkwell] refused %s.%s from %s: %s\n", msg.interface().toUtf8().constData(),
                        msg.member().toUtf8().constData(), msg.service().toUtf8().constData(),
                        reason.toUtf8().constData());
    if (msg.isReplyRequired())
        m_conn.send(msg.createErrorReply(QLatin1String(error), reason));
}

}  // namespace linkwell
