/*
 * Routes each bus method call to the host's services by path. A path maps to one interface: either
 * an exact root path, or an object handed out and recognised by SuiteObjects. The mapping is
 * worked out again on the host thread instead of being carried over from the bus thread. Create
 * merges every service's handler tables and builds the dispatch from them, so a server only exists
 * once its handlers match the description. handleMessage only filters calls and queues them,
 * handle matches each call and checks who owns its object, and refuse logs and answers errors.
 */
#include "tools/zelwork/suite_server.h"

#include "platform/suite/suite_bus.h"

namespace zelwork {

using namespace platform::suite;

namespace {

struct Route {
    const char* interface = nullptr;  // null: nothing is served at the path
    bool object = false;              // a handed-out object rather than a root
};

// Root paths are matched exactly first, and any other path is asked of SuiteObjects. A path that
// is neither gives a Route with a null interface, which introspect and handleMessage treat as
// nothing served.
Route routeOf(const QString& path) {
    static const std::pair<const char*, const char*> roots[] = {
        {SuiteBus::kManagerPath, SuiteBus::kManagerInterface},
        {SuiteBus::kDeviceListPath, SuiteBus::kDeviceListInterface},
        {SuiteBus::kCataloguePath, SuiteBus::kCatalogueInterface},
        {SuiteBus::kComponentPath, SuiteBus::kComponentInterface}};
    for (const auto& [root, interface] : roots) {
        if (path == QLatin1String(root))
            return {interface, false};
    }
    if (const auto kind = SuiteObjects::KindAt(path))
        return {SuiteObjects::InterfaceOf(*kind), true};
    return {};
}

}  // namespace

// Members are built in declaration order, so m_phones and m_objects exist before the services that
// are handed references to them.
SuiteServer::SuiteServer(QDBusConnection conn, SuiteHostOptions options)
    : m_conn(std::move(conn)),
      m_options(std::move(options)),
      m_log(m_options.log ? m_options.log : SuiteLog([](const std::string&) {})),
      m_objects(m_conn, m_phones, this, m_log),
      m_manager(m_phones, m_objects, m_log),
      m_ports(m_phones, m_objects, this),
      m_devices(m_phones, m_objects),
      m_catalogue(m_options.catalogue, m_objects, m_log),
      m_component(m_objects, m_log) {
    // Passes each owner-gone notice from SuiteObjects on to the connection component.
    m_objects.onOwnerGone([this](const QString& owner) { m_component.ownerGone(owner); });
}

platform::Status SuiteServer::Create(QDBusConnection conn, SuiteHostOptions options,
                                     std::unique_ptr<SuiteServer>* out) {
    // The constructor is private, so std::make_unique cannot reach it and new is called here
    // directly.
    std::unique_ptr<SuiteServer> server(new SuiteServer(std::move(conn), std::move(options)));
    SuiteHandlerTables handlers;
    for (const SuiteHandlerTables& served : {server->m_manager.handlers(), server->m_ports.handlers(),
                                             server->m_devices.handlers(), server->m_catalogue.handlers(),
                                             server->m_component.handlers()}) {
        for (const auto& [interface, members] : served) {
            // emplace reports false when the interface is already present, so two services serving
            // one interface fail Create instead of one table silently winning.
            if (!handlers.emplace(interface, members).second)
                return platform::Status::Error("two of the host's services serve " + interface.toStdString());
        }
    }
    // On failure *out is left untouched and the unfinished server is destroyed with its
    // unique_ptr.
    if (platform::Status s = SuiteDispatch::Build(SuiteBus::Interfaces(), std::move(handlers), &server->m_dispatch);
        !s)
        return platform::Status::Error("the host's handlers do not match the suite's description: " + s.reason());
    *out = std::move(server);
    return platform::Status::Ok();
}

QString SuiteServer::introspect(const QString& path) const {
    const Route route = routeOf(path);
    return route.interface == nullptr ? QString() : SuiteBus::InterfaceXml(QLatin1String(route.interface));
}

// Qt calls this on its bus thread.
bool SuiteServer::handleMessage(const QDBusMessage& msg, const QDBusConnection&) {
    // Returning false leaves the message to Qt; true claims it.
    const Route route = routeOf(msg.path());
    if (msg.type() != QDBusMessage::MethodCallMessage || route.interface == nullptr)
        return false;
    // An empty interface is let through, because a call may omit it and is then matched on path
    // and member alone.
    if (!msg.interface().isEmpty() && msg.interface() != QLatin1String(route.interface))
        return false;  // Introspectable, Peer, ... are Qt's
    // The message is copied into the lambda and queued to this object's thread, so handleMessage
    // returns before any handler runs.
    QMetaObject::invokeMethod(
        this, [this, msg] { handle(msg); }, Qt::QueuedConnection);
    return true;
}

void SuiteServer::handle(const QDBusMessage& msg) {
    const Route route = routeOf(msg.path());
    SuiteDispatch::Refusal refusal;
    // On a miss, refusal carries the bus error name, such as UnknownMethod or InvalidArgs,
    // together with a reason.
    const SuiteDispatch::Method* method =
        m_dispatch.find(QLatin1String(route.interface), msg.member(), msg.signature(), &refusal);
    if (method == nullptr)
        return refuse(msg, refusal.error, refusal.reason);
    // The call carries the declared out signature for its answer.
    SuiteCall call{m_conn, msg, method->signature.out};
    if (route.object) {
        call.object = m_objects.find(msg.path());
        if (call.object == nullptr) {
            // A Release whose object is already gone returns without sending anything.
            if (msg.member() == QLatin1String("Release"))
                return;  // freed already, with its program's connection or by a detach
            return refuse(msg, QStringLiteral("org.freedesktop.DBus.Error.UnknownObject"), "no such object");
        }
        // The object's recorded owner is compared with the caller's bus name. A mismatch is
        // answered with kSuiteRefused as an ordinary result, not as a bus error.
        if (call.object->owner != msg.service())
            return call.answer(kSuiteRefused);  // another caller's object: never touched
    }
    method->handler(call);
}

std::vector<PhoneSummary> SuiteServer::phones() const {
    std::vector<PhoneSummary> out;
    for (const auto& [id, phone] : m_phones.all()) {
        PhoneSummary s;
        s.connectionId = id;
        s.line = phone->config().line.path;
        // Model and IMEI become empty strings when the phone lacks those properties.
        s.model = phone->property("Model Name") ? *phone->property("Model Name") : "";
        s.imei = phone->property("IMEI") ? *phone->property("IMEI") : "";
        // A phone counts as held whenever its lock's holder is nonzero.
        s.held = phone->lock().holder() != 0;
        out.push_back(std::move(s));
    }
    return out;
}

void SuiteServer::shutdown() {
    m_phones.clear();
    m_objects.clear();
}

void SuiteServer::refuse(const QDBusMessage& msg, const QString& error, const std::string& reason) const {
    m_log("refused " + msg.member().toStdString() + " from " + msg.service().toStdString() + ": " + reason);
    // Every refusal is logged, but an error reply goes out only when the caller asked for one.
    if (msg.isReplyRequired())
        m_conn.send(msg.createErrorReply(error, QString::fromStdString(reason)));
}

}  // namespace zelwork
