/*
 * Implements the suite interfaces as D-Bus proxies that share one HostLink per peer. Each Connect
 * function first checks that the peer owns its bus name and returns null if not. The root object
 * it returns calls a fixed path. Each object path that a call returns becomes a child proxy
 * holding the same shared_ptr, so the link outlives every object made from it. Child proxies
 * derive from BusObject, which sends Release for its path on destruction, while root objects at
 * fixed paths send none. A success answer that carries no object path is reported as
 * kSuiteBusFailed.
 */
#include "platform/suite/suite_client.h"

#include <unistd.h>

#include <QDBusArgument>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <algorithm>
#include <climits>

#include "platform/suite/host_link.h"
#include "platform/suite/suite_bus.h"
#include "platform/win/debug_out.h"

namespace platform::suite {
namespace {

// The bus wait is the method's own timeout plus kAnswerMarginMs, so the host's timeout answers
// first. For example, 30000 gives 35000, and 4294967295 plus 5000 is capped at INT_MAX because Qt
// takes an int.
int boundFor(uint32_t timeoutMs) {
    return static_cast<int>(std::min<int64_t>(int64_t{timeoutMs} + SuiteBus::kAnswerMarginMs, INT_MAX));
}

// One host on the bus, shared by the objects it handed out.
using Link = std::shared_ptr<const HostLink>;

// The object path in an answer; empty when it is not one.
QString pathOf(const QVariantList& out) {
    // A first argument that is not an object path converts to an empty path, which the callers
    // treat as no object.
    return out.isEmpty() ? QString() : qvariant_cast<QDBusObjectPath>(out.first()).path();
}

QList<int> intsOf(const QVariantList& out) {
    if (out.isEmpty())
        return {};
    const QVariant& v = out.first();
    // An array can arrive still marshalled as a QDBusArgument; qdbus_cast demarshals it, and
    // otherwise the variant converts directly.
    if (v.canConvert<QDBusArgument>())
        return qdbus_cast<QList<int>>(v.value<QDBusArgument>());
    return v.value<QList<int>>();
}

std::string textOf(const QVariantList& out) {
    return out.isEmpty() ? std::string() : out.first().toString().toStdString();
}

class BusObject {
public:
    BusObject(Link link, QString path, const char* interface)
        : m_link(std::move(link)), m_path(std::move(path)), m_interface(interface) {}
    // Each proxy releases its host-side object when destroyed; copying is deleted so that a path
    // is released only once.
    ~BusObject() { m_link->release(m_path, m_interface); }
    BusObject(const BusObject&) = delete;
    BusObject& operator=(const BusObject&) = delete;

protected:
    SuiteResult call(const char* method, const QVariantList& args, int timeoutMs, QVariantList* out = nullptr) const {
        return m_link->call(m_path, m_interface, method, args, timeoutMs, out);
    }
    Link m_link;
    QString m_path;
    const char* m_interface;
};

class BusPort final : public ICmPort, BusObject {
public:
    BusPort(Link link, QString path) : BusObject(std::move(link), std::move(path), SuiteBus::kPortInterface) {}

    SuiteResult Write(const uint8_t* data, uint32_t length, uint32_t timeoutMs) override {
        // QByteArray copies the bytes, so data only has to stay valid during this call; with the
        // timeout, the arguments travel as "ayu".
        const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(length));
        return call("Write", {bytes, timeoutMs}, boundFor(timeoutMs));
    }
    SuiteResult Read(std::vector<uint8_t>* chunk, uint32_t length, uint32_t timeoutMs) override {
        QVariantList out;
        // length and timeoutMs travel as "uu"; the same timeout also sets the bus wait through
        // boundFor.
        const SuiteResult r = call("Read", {length, timeoutMs}, boundFor(timeoutMs), &out);
        const QByteArray bytes = out.isEmpty() ? QByteArray() : out.first().toByteArray();
        // *chunk is replaced even when the call fails, and is left empty when the answer carried
        // no bytes.
        chunk->assign(bytes.begin(), bytes.end());
        return r;
    }
    SuiteResult Acquire(uint32_t timeoutMs) override { return call("Acquire", {timeoutMs}, boundFor(timeoutMs)); }
    // Unacquire has no timeout argument, so the fixed kCallTimeoutMs wait applies.
    SuiteResult Unacquire() override { return call("Unacquire", {}, SuiteBus::kCallTimeoutMs); }
    SuiteResult GetProperty(const std::string& name, std::string* value) override {
        QVariantList out;
        const SuiteResult r = call("GetProperty", {QString::fromStdString(name)}, SuiteBus::kCallTimeoutMs, &out);
        *value = r == kSuiteOk ? textOf(out) : std::string();
        return r;
    }
};

class BusClient final : public ICmClient, BusObject {
public:
    BusClient(Link link, QString path) : BusObject(std::move(link), std::move(path), SuiteBus::kClientInterface) {}

    SuiteResult GetConnectionIds(std::vector<int32_t>* ids) override {
        QVariantList out;
        const SuiteResult r = call("GetConnectionIds", {}, SuiteBus::kCallTimeoutMs, &out);
        const QList<int> list = intsOf(out);
        // *ids is replaced by whatever list came back, which is empty when the answer had no
        // arguments.
        ids->assign(list.begin(), list.end());
        return r;
    }
    SuiteResult GetPort(int32_t connectionId, uint32_t pid, std::unique_ptr<ICmPort>* port) override {
        QVariantList out;
        // The connection id (int32) and pid (uint32) travel as "iu".
        const SuiteResult r = call("GetPort", {connectionId, pid}, SuiteBus::kCallTimeoutMs, &out);
        if (r == kSuiteOk && !pathOf(out).isEmpty())
            *port = std::make_unique<BusPort>(m_link, pathOf(out));
        // When the host reports success but sent no usable path, the call is turned into
        // kSuiteBusFailed.
        return r == kSuiteOk && *port == nullptr ? kSuiteBusFailed : r;
    }
    SuiteResult GetIdentity(int32_t connectionId, std::string* identity) override {
        QVariantList out;
        const SuiteResult r = call("GetIdentity", {connectionId}, SuiteBus::kCallTimeoutMs, &out);
        *identity = r == kSuiteOk ? textOf(out) : std::string();
        return r;
    }
};

class BusManager final : public IConnectionManager {
public:
    explicit BusManager(Link link) : m_link(std::move(link)) {}
    SuiteResult CreateClient(uint32_t pid, std::unique_ptr<ICmClient>* client) override {
        QVariantList out;
        // The manager lives at a fixed path; the client it creates lives at the path the answer
        // returns.
        const SuiteResult r = m_link->call(QLatin1String(SuiteBus::kManagerPath), SuiteBus::kManagerInterface,
                                           "CreateClient", {pid}, SuiteBus::kCallTimeoutMs, &out);
        if (r == kSuiteOk && !pathOf(out).isEmpty())
            *client = std::make_unique<BusClient>(m_link, pathOf(out));
        return r == kSuiteOk && *client == nullptr ? kSuiteBusFailed : r;
    }

private:
    Link m_link;
};

class BusDevice final : public IDevice, BusObject {
public:
    BusDevice(Link link, QString path) : BusObject(std::move(link), std::move(path), SuiteBus::kDeviceInterface) {}
    SuiteResult GetStatus(int32_t* status) override {
        QVariantList out;
        const SuiteResult r = call("GetStatus", {}, SuiteBus::kCallTimeoutMs, &out);
        *status = out.isEmpty() ? -1 : out.first().toInt();
        return r;
    }
    SuiteResult GetProperty(const std::string& name, std::string* value) override {
        QVariantList out;
        const SuiteResult r = call("GetProperty", {QString::fromStdString(name)}, SuiteBus::kCallTimeoutMs, &out);
        *value = r == kSuiteOk ? textOf(out) : std::string();
        return r;
    }
};

class BusDeviceList final : public IDeviceList {
public:
    explicit BusDeviceList(Link link) : m_link(std::move(link)) {}
    SuiteResult GetDevices(uint32_t pid, std::vector<int32_t>* indexes) override {
        QVariantList out;
        // The device list is a root object at a fixed path and is never released; the private call
        // below supplies its path, interface and wait.
        const SuiteResult r = call("GetDevices", {pid}, &out);
        const QList<int> list = intsOf(out);
        indexes->assign(list.begin(), list.end());
        return r;
    }
    SuiteResult GetConnectionType(int32_t index, uint32_t* type) override {
        QVariantList out;
        const SuiteResult r = call("GetConnectionType", {index}, &out);
        *type = out.isEmpty() ? 0 : out.first().toUInt();
        return r;
    }
    SuiteResult GetDevice(int32_t index, uint32_t pid, std::unique_ptr<IDevice>* device) override {
        QVariantList out;
        const SuiteResult r = call("GetDevice", {index, pid}, &out);
        if (r == kSuiteOk && !pathOf(out).isEmpty())
            *device = std::make_unique<BusDevice>(m_link, pathOf(out));
        return r == kSuiteOk && *device == nullptr ? kSuiteBusFailed : r;
    }

private:
    // Every device-list method uses the fixed kCallTimeoutMs wait, since none takes a timeout
    // argument.
    SuiteResult call(const char* method, const QVariantList& args, QVariantList* out) {
        return m_link->call(QLatin1String(SuiteBus::kDeviceListPath), SuiteBus::kDeviceListInterface, method, args,
                            SuiteBus::kCallTimeoutMs, out);
    }
    Link m_link;
};

class BusModel final : public IModelRecord, BusObject {
public:
    BusModel(Link link, QString path) : BusObject(std::move(link), std::move(path), SuiteBus::kModelInterface) {}
    SuiteResult GetAttribute(const std::string& name, std::string* value) override {
        QVariantList out;
        const SuiteResult r = call("GetAttribute", {QString::fromStdString(name)}, SuiteBus::kCallTimeoutMs, &out);
        *value = r == kSuiteOk ? textOf(out) : std::string();
        return r;
    }
};

class BusCatalogue final : public IModelCatalogue {
public:
    explicit BusCatalogue(Link link) : m_link(std::move(link)) {}
    SuiteResult LookupModel(const std::string& name, std::unique_ptr<IModelRecord>* record) override {
        QVariantList out;
        const SuiteResult r =
            m_link->call(QLatin1String(SuiteBus::kCataloguePath), SuiteBus::kCatalogueInterface, "LookupModel",
                         {QString::fromStdString(name)}, SuiteBus::kCallTimeoutMs, &out);
        if (r == kSuiteOk && !pathOf(out).isEmpty())
            *record = std::make_unique<BusModel>(m_link, pathOf(out));
        return r == kSuiteOk && *record == nullptr ? kSuiteBusFailed : r;
    }

private:
    Link m_link;
};

class BusConnection final : public IConnectionObject, BusObject {
public:
    BusConnection(Link link, QString path)
        : BusObject(std::move(link), std::move(path), SuiteBus::kConnectionInterface) {}
    SuiteResult HandOver(const ClassId& classId, const std::string& objectPath) override {
        // The class id's bytes travel as a D-Bus byte array ("ay").
        const QByteArray id(reinterpret_cast<const char*>(classId.data()), static_cast<qsizetype>(classId.size()));
        // This test keeps a string that is not an object path, such as "abc", from being sent; the
        // call then gives kSuiteRefused.
        if (!QDBusObjectPath(QString::fromStdString(objectPath)).path().startsWith(QLatin1Char('/')))
            return kSuiteRefused;  // not an object path: the bus would refuse the whole message
        return call("HandOver", {id, QVariant::fromValue(QDBusObjectPath(QString::fromStdString(objectPath)))},
                    SuiteBus::kCallTimeoutMs);
    }
};

class BusComponent final : public IConnectionComponent {
public:
    explicit BusComponent(Link link) : m_link(std::move(link)) {}
    SuiteResult Announce(uint32_t pid) override {
        // The component is a root object at a fixed path, so destroying this proxy sends no
        // Release.
        return m_link->call(QLatin1String(SuiteBus::kComponentPath), SuiteBus::kComponentInterface, "Announce", {pid},
                            SuiteBus::kCallTimeoutMs);
    }
    SuiteResult GetConnection(uint32_t connection, uint32_t pid, std::unique_ptr<IConnectionObject>* object) override {
        QVariantList out;
        const SuiteResult r = m_link->call(QLatin1String(SuiteBus::kComponentPath), SuiteBus::kComponentInterface,
                                           "GetConnection", {connection, pid}, SuiteBus::kCallTimeoutMs, &out);
        if (r == kSuiteOk && !pathOf(out).isEmpty())
            *object = std::make_unique<BusConnection>(m_link, pathOf(out));
        return r == kSuiteOk && *object == nullptr ? kSuiteBusFailed : r;
    }

private:
    Link m_link;
};

class BusHandedOverObject final : public IHandedOverObject {
public:
    BusHandedOverObject(Link link, QString path) : m_link(std::move(link)), m_path(std::move(path)) {}
    // The host answers Quit before it ends, so a success result arrives before the process goes
    // away.
    SuiteResult Quit() override {
        return m_link->call(m_path, SuiteBus::kObjectHostInterface, "Quit", {}, SuiteBus::kCallTimeoutMs);
    }
    SuiteResult Describe(ProbeDescription* out) override {
        QVariantList values;
        const SuiteResult r =
            m_link->call(m_path, SuiteBus::kProbeInterface, "Describe", {}, SuiteBus::kCallTimeoutMs, &values);
        // Describe must return exactly the connection, the pid and the class id. Any other count
        // gives kSuiteBusFailed and leaves *out untouched.
        if (r == kSuiteOk && values.size() == 3)
            *out = {values[0].toUInt(), values[1].toUInt(), values[2].toString().toStdString()};
        return r == kSuiteOk && values.size() != 3 ? kSuiteBusFailed : r;
    }

private:
    Link m_link;
    QString m_path;
};

// The link to `endpoint.service`, serving what `description` declares; null when the peer is
// not on the bus.
Link peerLink(const SuiteEndpoint& endpoint, const SuiteBus::Description& description) {
    // An empty endpoint.connection makes the link use the session bus.
    auto link = std::make_shared<const HostLink>(QString::fromStdString(endpoint.service), description,
                                                 QString::fromStdString(endpoint.connection));
    // Presence is checked only here; a host that leaves later shows up as kSuiteBusFailed on the
    // proxies' calls.
    if (!link->present()) {
        DebugOutF("[suite] %s is not on the session bus\n", endpoint.service.c_str());
        return nullptr;
    }
    return link;
}

Link hostLink(const SuiteEndpoint& endpoint) {
    // Host objects are checked against the Suite1 description, while handed-over objects use the
    // ConnectionObject1 description.
    return peerLink(endpoint, SuiteBus::Interfaces());
}

}  // namespace

std::unique_ptr<IConnectionManager> ConnectConnectionManager(const SuiteEndpoint& endpoint) {
    Link link = hostLink(endpoint);
    return link ? std::make_unique<BusManager>(std::move(link)) : nullptr;
}

std::unique_ptr<IDeviceList> ConnectDeviceList(const SuiteEndpoint& endpoint) {
    Link link = hostLink(endpoint);
    return link ? std::make_unique<BusDeviceList>(std::move(link)) : nullptr;
}

std::unique_ptr<IModelCatalogue> ConnectModelCatalogue(const SuiteEndpoint& endpoint) {
    Link link = hostLink(endpoint);
    return link ? std::make_unique<BusCatalogue>(std::move(link)) : nullptr;
}

std::unique_ptr<IConnectionComponent> ConnectConnectionComponent(const SuiteEndpoint& endpoint) {
    Link link = hostLink(endpoint);
    return link ? std::make_unique<BusComponent>(std::move(link)) : nullptr;
}

std::unique_ptr<IHandedOverObject> ConnectHandedOverObject(const SuiteEndpoint& endpoint, const std::string& path) {
    // Quit and Describe are sent only as the ConnectionObject1 description declares them; any
    // other call gives kSuiteRefused.
    Link link = peerLink(endpoint, SuiteBus::ConnectionObjectInterfaces());
    return link ? std::make_unique<BusHandedOverObject>(std::move(link), QString::fromStdString(path)) : nullptr;
}

}  // namespace platform::suite
