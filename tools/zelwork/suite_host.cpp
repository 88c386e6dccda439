#include "tools/zelwork/suite_host.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusServiceWatcher>
#include <QDBusVirtualObject>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <climits>
#include <cstdio>
#include <map>
#include <set>

#include "platform/suite/suite_bus.h"
#include "platform/suite/suite_types.h"

namespace zelwork {

using namespace platform::suite;

namespace {

constexpr const char* kErrorBadMessage = "org.orvane.Zelwork.Error.BadMessage";

// A default value for each out argument after the result, so a failure still answers the
// declared signature.
QVariantList defaultsFor(const QString& outSignature) {
    QVariantList out;
    for (qsizetype i = 1; i < outSignature.size(); ++i) {  // [0] is the result
        const QChar c = outSignature[i];
        if (c == QLatin1Char('a')) {
            const QChar element = i + 1 < outSignature.size() ? outSignature[++i] : QLatin1Char('y');
            out << (element == QLatin1Char('y') ? QVariant(QByteArray()) : QVariant::fromValue(QList<int>()));
        } else if (c == QLatin1Char('o')) {
            out << QVariant::fromValue(QDBusObjectPath(QStringLiteral("/")));
        } else if (c == QLatin1Char('s')) {
            out << QString();
        } else if (c == QLatin1Char('u')) {
            out << 0u;
        } else {
            out << 0;
        }
    }
    return out;
}

std::string classIdText(const QByteArray& id) {
    const auto b = [&](int i) { return static_cast<unsigned>(static_cast<uint8_t>(id[i])); };
    char text[40];
    std::snprintf(text, sizeof text, "{%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X}", b(3),
                  b(2), b(1), b(0), b(5), b(4), b(7), b(6), b(8), b(9), b(10), b(11), b(12), b(13), b(14), b(15));
    return text;
}

int clampMs(uint32_t ms) {
    return ms > INT_MAX ? INT_MAX : static_cast<int>(ms);
}

}  // namespace

// Lives in the host's thread; Qt hands it every call under SuiteBus::kRootPath there.
class SuiteServer : public QDBusVirtualObject {
public:
    SuiteServer(QDBusConnection conn, SuiteHostOptions options)
        : m_conn(std::move(conn)), m_options(std::move(options)) {}

    QString introspect(const QString& path) const override {
        const char* interface = interfaceOf(kindOf(path));
        return interface == nullptr ? QString() : SuiteBus::InterfaceXml(QLatin1String(interface));
    }

    // Qt calls this on its bus thread: the call is taken over to the host's thread, where all
    // of the host's state lives.
    bool handleMessage(const QDBusMessage& msg, const QDBusConnection&) override {
        if (msg.type() != QDBusMessage::MethodCallMessage || kindOf(msg.path()) == Kind::kNone)
            return false;
        if (!msg.interface().isEmpty() && msg.interface() != QLatin1String(interfaceOf(kindOf(msg.path()))))
            return false;  // Introspectable, Peer, ... are Qt's
        QMetaObject::invokeMethod(
            this, [this, msg] { handle(msg); }, Qt::QueuedConnection);
        return true;
    }

private:
    void handle(const QDBusMessage& msg) {
        const Kind kind = kindOf(msg.path());
        const char* interface = interfaceOf(kind);
        const auto& methods = SuiteBus::Interfaces().at(QLatin1String(interface));
        const auto method = methods.find(msg.member());
        if (method == methods.end())
            return refuse(msg, QStringLiteral("org.freedesktop.DBus.Error.UnknownMethod"), "unknown method");
        if (msg.signature() != method->second.in)
            return refuse(msg, QLatin1String(kErrorBadMessage),
                          "arguments \"" + msg.signature().toStdString() + "\" instead of \"" +
                              method->second.in.toStdString() + "\"");
        Call call{msg, method->second.out};
        if (kind != Kind::kManager && kind != Kind::kDeviceList && kind != Kind::kCatalogue &&
            kind != Kind::kComponent) {
            const auto owned = m_objects.find(msg.path());
            if (owned == m_objects.end()) {
                if (msg.member() == QLatin1String("Release"))
                    return;  // freed already, with its program's connection or by a detach
                return refuse(msg, QStringLiteral("org.freedesktop.DBus.Error.UnknownObject"), "no such object");
            }
            if (owned->second.owner != msg.service()) {
                answer(call, kSuiteRefused);
                return;  // another caller's object: never touched
            }
            return dispatchObject(call, owned->second);
        }
        dispatchRoot(call, kind);
    }

public:
    // Host thread.
    platform::Status attach(PhoneConfig config, int32_t* id) {
        const int32_t next = m_nextConnection;
        std::unique_ptr<Phone> phone;
        if (platform::Status s = Phone::Attach(next, std::move(config), &phone); !s)
            return s;
        ++m_nextConnection;
        m_phones[next] = std::move(phone);
        *id = next;
        return platform::Status::Ok();
    }

    bool detach(int32_t id) {
        const auto it = m_phones.find(id);
        if (it == m_phones.end())
            return false;
        std::unique_ptr<Phone> phone = std::move(it->second);
        m_phones.erase(it);
        phone.reset();  // ends waits with "timed out", transfers with "line failed"
        return true;
    }

    std::vector<PhoneSummary> phones() const {
        std::vector<PhoneSummary> out;
        for (const auto& [id, phone] : m_phones) {
            PhoneSummary s;
            s.connectionId = id;
            s.line = phone->config().line.path;
            s.model = phone->property("Model Name") ? *phone->property("Model Name") : "";
            s.imei = phone->property("IMEI") ? *phone->property("IMEI") : "";
            s.held = phone->lock().holder() != 0;
            out.push_back(std::move(s));
        }
        return out;
    }

    std::vector<HandedOverObject> handedOver() const { return m_handedOver; }
    std::vector<uint32_t> announced() const { return m_announced; }

    void shutdown() {
        m_phones.clear();
        m_objects.clear();
        delete m_watcher;
        m_watcher = nullptr;
    }

private:
    enum class Kind {
        kNone,
        kManager,
        kDeviceList,
        kCatalogue,
        kComponent,
        kClient,
        kPort,
        kDevice,
        kModel,
        kConnection
    };

    struct Object {
        Kind kind = Kind::kNone;
        QString owner;           // the caller's unique bus name
        int32_t connection = 0;  // client: none; port, device: the phone; connection: the number
        PortId port = 0;         // a port's id in its phone's lock
        std::string model;       // a model record's name
        bool waiting = false;    // a port's Acquire is under way
    };

    struct Call {
        QDBusMessage msg;
        QString out;  // the declared out signature
    };

    static Kind kindOf(const QString& path) {
        static const std::pair<const char*, Kind> roots[] = {{SuiteBus::kManagerPath, Kind::kManager},
                                                             {SuiteBus::kDeviceListPath, Kind::kDeviceList},
                                                             {SuiteBus::kCataloguePath, Kind::kCatalogue},
                                                             {SuiteBus::kComponentPath, Kind::kComponent}};
        for (const auto& [p, k] : roots) {
            if (path == QLatin1String(p))
                return k;
        }
        static const std::pair<const char*, Kind> objects[] = {{"/Client_", Kind::kClient},
                                                               {"/Port_", Kind::kPort},
                                                               {"/Device_", Kind::kDevice},
                                                               {"/Model_", Kind::kModel},
                                                               {"/Connection_", Kind::kConnection}};
        const QString root = QLatin1String(SuiteBus::kRootPath);
        for (const auto& [prefix, k] : objects) {
            if (path.startsWith(root + QLatin1String(prefix)))
                return k;
        }
        return Kind::kNone;
    }

    static const char* interfaceOf(Kind kind) {
        switch (kind) {
            case Kind::kManager:
                return SuiteBus::kManagerInterface;
            case Kind::kDeviceList:
                return SuiteBus::kDeviceListInterface;
            case Kind::kCatalogue:
                return SuiteBus::kCatalogueInterface;
            case Kind::kComponent:
                return SuiteBus::kComponentInterface;
            case Kind::kClient:
                return SuiteBus::kClientInterface;
            case Kind::kPort:
                return SuiteBus::kPortInterface;
            case Kind::kDevice:
                return SuiteBus::kDeviceInterface;
            case Kind::kModel:
                return SuiteBus::kModelInterface;
            case Kind::kConnection:
                return SuiteBus::kConnectionInterface;
            case Kind::kNone:
                break;
        }
        return nullptr;
    }

    void log(const std::string& line) const {
        if (m_options.log)
            m_options.log(line);
    }

    // Answers `call` with `result` and the values after it (defaults fill what is missing).
    void answer(const Call& call, SuiteResult result, QVariantList values = {}) const {
        if (!call.msg.isReplyRequired())
            return;
        QVariantList args = defaultsFor(call.out);
        for (qsizetype i = 0; i < values.size() && i < args.size(); ++i)
            args[i] = values[i];
        args.prepend(result);
        m_conn.send(call.msg.createReply(args));
    }

    void refuse(const QDBusMessage& msg, const QString& error, const std::string& reason) const {
        log("refused " + msg.member().toStdString() + " from " + msg.service().toStdString() + ": " + reason);
        if (msg.isReplyRequired())
            m_conn.send(msg.createErrorReply(error, QString::fromStdString(reason)));
    }

    // A new object of `kind` for the caller; its path.
    QString add(Kind kind, const QString& owner, Object object) {
        static const char* names[] = {"", "", "", "", "", "Client_", "Port_", "Device_", "Model_", "Connection_"};
        const QString path = QLatin1String(SuiteBus::kRootPath) + QLatin1Char('/') +
                             QLatin1String(names[static_cast<int>(kind)]) + QString::number(++m_nextObject);
        object.kind = kind;
        object.owner = owner;
        if (kind == Kind::kPort)
            object.port = m_nextObject;
        m_objects[path] = std::move(object);
        watch(owner);
        return path;
    }

    // Everything a caller holds goes with its bus connection.
    void watch(const QString& owner) {
        if (m_watcher == nullptr) {
            m_watcher = new QDBusServiceWatcher(this);
            m_watcher->setConnection(m_conn);
            m_watcher->setWatchMode(QDBusServiceWatcher::WatchForUnregistration);
            QObject::connect(m_watcher, &QDBusServiceWatcher::serviceUnregistered, this,
                             [this](const QString& gone) { dropOwner(gone); });
        }
        if (m_owners.insert(owner).second)
            m_watcher->addWatchedService(owner);
    }

    void dropOwner(const QString& owner) {
        int dropped = 0;
        for (auto it = m_objects.begin(); it != m_objects.end();) {
            if (it->second.owner == owner) {
                release(it->second);
                it = m_objects.erase(it);
                ++dropped;
            } else {
                ++it;
            }
        }
        m_owners.erase(owner);
        m_watcher->removeWatchedService(owner);
        if (dropped > 0)
            log("the program at " + owner.toStdString() + " left the bus: " + std::to_string(dropped) +
                " of its objects freed");
    }

    // What an object holds is given back.
    void release(Object& object) {
        if (object.kind != Kind::kPort)
            return;
        if (Phone* phone = phoneOf(object.connection))
            phone->lock().Drop(object.port);
    }

    Phone* phoneOf(int32_t id) const {
        const auto it = m_phones.find(id);
        return it == m_phones.end() ? nullptr : it->second.get();
    }

    void dispatchRoot(const Call& call, Kind kind) {
        const QString member = call.msg.member();
        const QVariantList a = call.msg.arguments();
        const QString caller = call.msg.service();
        if (kind == Kind::kManager) {  // CreateClient
            const QString path = add(Kind::kClient, caller, {});
            log("client " + path.section(QLatin1Char('_'), -1).toStdString() + " for pid " +
                std::to_string(a[0].toUInt()));
            answer(call, kSuiteOk, {QVariant::fromValue(QDBusObjectPath(path))});
        } else if (kind == Kind::kDeviceList) {
            if (member == QLatin1String("GetDevices")) {
                answer(call, kSuiteOk, {QVariant::fromValue(connectionIds())});
            } else if (member == QLatin1String("GetConnectionType")) {
                // Every phone here sits on its USB modem port (a socket stands in for one).
                answer(call, phoneOf(a[0].toInt()) ? kSuiteOk : kSuiteNotFound, {kConnectionTypeUsb});
            } else {  // GetDevice
                if (phoneOf(a[0].toInt()) == nullptr)
                    return answer(call, kSuiteNotFound);
                Object device;
                device.connection = a[0].toInt();
                answer(call, kSuiteOk, {QVariant::fromValue(QDBusObjectPath(add(Kind::kDevice, caller, device)))});
            }
        } else if (kind == Kind::kCatalogue) {  // LookupModel
            const std::string name = a[0].toString().toStdString();
            if (m_options.catalogue.Find(name) == nullptr) {
                log("model \"" + name + "\" is not in the catalogue");
                return answer(call, kSuiteNotFound);
            }
            Object model;
            model.model = name;
            answer(call, kSuiteOk, {QVariant::fromValue(QDBusObjectPath(add(Kind::kModel, caller, model)))});
        } else if (member == QLatin1String("Announce")) {
            m_announced.push_back(a[0].toUInt());
            log("connection object host pid " + std::to_string(a[0].toUInt()) + " announced");
            answer(call, kSuiteOk);
        } else {  // GetConnection
            const uint32_t number = a[0].toUInt();
            if (phoneOf(static_cast<int32_t>(number)) == nullptr || number > INT32_MAX) {
                log("no connection " + std::to_string(number) + " for pid " + std::to_string(a[1].toUInt()));
                return answer(call, kSuiteNoConnection);
            }
            Object connection;
            connection.connection = static_cast<int32_t>(number);
            answer(call, kSuiteOk, {QVariant::fromValue(QDBusObjectPath(add(Kind::kConnection, caller, connection)))});
        }
    }

    QList<int> connectionIds() const {
        QList<int> ids;
        for (const auto& entry : m_phones)
            ids << entry.first;
        return ids;
    }

    void dispatchObject(const Call& call, Object& object) {
        const QString member = call.msg.member();
        if (member == QLatin1String("Release")) {
            release(object);
            m_objects.erase(call.msg.path());
            return answer(call, kSuiteOk);
        }
        const QVariantList a = call.msg.arguments();
        switch (object.kind) {
            case Kind::kClient:
                return clientCall(call, member, a);
            case Kind::kPort:
                return portCall(call, object, member, a);
            case Kind::kDevice: {
                Phone* phone = phoneOf(object.connection);
                if (phone == nullptr)
                    return answer(call, kSuiteNoConnection);
                if (member == QLatin1String("GetStatus"))
                    return answer(call, kSuiteOk, {0});
                const std::string* value = phone->property(a[0].toString().toStdString());
                return answer(call, value ? kSuiteOk : kSuiteNotFound, {QString::fromStdString(value ? *value : "")});
            }
            case Kind::kModel: {
                const ModelCatalogue::Attributes* model = m_options.catalogue.Find(object.model);
                const auto it =
                    model ? model->find(a[0].toString().toStdString()) : ModelCatalogue::Attributes::const_iterator{};
                const bool found = model != nullptr && it != model->end();
                return answer(call, found ? kSuiteOk : kSuiteNotFound,
                              {found ? QString::fromStdString(it->second) : QString()});
            }
            case Kind::kConnection: {  // HandOver
                const QByteArray id = a[0].toByteArray();
                if (id.size() != 16)
                    return answer(call, kSuiteRefused);
                HandedOverObject handed{static_cast<uint32_t>(object.connection), object.owner.toStdString(),
                                        qvariant_cast<QDBusObjectPath>(a[1]).path().toStdString(), classIdText(id)};
                log("connection " + std::to_string(handed.connection) + " took object " + handed.classId + " at " +
                    handed.owner + " " + handed.path);
                m_handedOver.push_back(std::move(handed));
                return answer(call, kSuiteOk);
            }
            default:
                return answer(call, kSuiteRefused);
        }
    }

    void clientCall(const Call& call, const QString& member, const QVariantList& a) {
        if (member == QLatin1String("GetConnectionIds"))
            return answer(call, kSuiteOk, {QVariant::fromValue(connectionIds())});
        Phone* phone = phoneOf(a[0].toInt());
        if (phone == nullptr)
            return answer(call, kSuiteNoConnection);
        if (member == QLatin1String("GetIdentity"))
            return answer(call, kSuiteOk, {QString::fromStdString(phone->config().identity)});
        Object port;  // GetPort
        port.connection = phone->connectionId();
        const QString path = add(Kind::kPort, call.msg.service(), port);
        log("port " + path.section(QLatin1Char('_'), -1).toStdString() + " on phone " +
            std::to_string(port.connection) + " for pid " + std::to_string(a[1].toUInt()));
        answer(call, kSuiteOk, {QVariant::fromValue(QDBusObjectPath(path))});
    }

    void portCall(const Call& call, Object& port, const QString& member, const QVariantList& a) {
        Phone* phone = phoneOf(port.connection);
        if (phone == nullptr)
            return answer(call, kSuiteNoConnection);
        PortLock& lock = phone->lock();
        if (member == QLatin1String("GetProperty")) {
            const std::string* value = phone->property(a[0].toString().toStdString());
            return answer(call, value ? kSuiteOk : kSuiteNotFound, {QString::fromStdString(value ? *value : "")});
        }
        if (member == QLatin1String("Acquire"))
            return acquire(call, port, lock, a[0].toUInt());
        if (member == QLatin1String("Unacquire"))
            return answer(call, lock.Give(port.port) ? kSuiteOk : kSuiteNotAcquired);
        if (lock.holder() != port.port)
            return answer(call, kSuiteNotAcquired);
        const QDBusConnection conn = m_conn;
        const QDBusMessage msg = call.msg;
        if (member == QLatin1String("Write")) {
            const QByteArray data = a[0].toByteArray();
            const int timeout = clampMs(a[1].toUInt());
            if (static_cast<uint32_t>(data.size()) > SuiteBus::kMaxTransfer)
                return answer(call, kSuiteRefused);
            phone->Submit([conn, msg, data, timeout](PhoneLine& line) {
                const platform::Status s = line.Write(reinterpret_cast<const uint8_t*>(data.constData()),
                                                      static_cast<size_t>(data.size()), timeout);
                conn.send(msg.createReply(QVariantList{s ? kSuiteOk : kSuiteLineFailed}));
            });
            return;
        }
        // Read
        const uint32_t length = std::min<uint32_t>(a[0].toUInt(), SuiteBus::kMaxTransfer);
        const int timeout = clampMs(a[1].toUInt());
        phone->Submit([conn, msg, length, timeout](PhoneLine& line) {
            std::vector<uint8_t> bytes;
            const PhoneLine::ReadEnd end = line.Read(length, timeout, &bytes);
            const SuiteResult r = end == PhoneLine::ReadEnd::kData       ? kSuiteOk
                                  : end == PhoneLine::ReadEnd::kTimedOut ? kSuiteTimedOut
                                                                         : kSuiteLineFailed;
            const QByteArray data(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size()));
            conn.send(msg.createReply(QVariantList{r, data}));
        });
    }

    void acquire(const Call& call, Object& port, PortLock& lock, uint32_t timeoutMs) {
        if (lock.TryTake(port.port))
            return answer(call, kSuiteOk);
        if (lock.waiting(port.port))
            return answer(call, kSuiteRefused);  // one wait per port at a time
        if (timeoutMs == 0)
            return answer(call, kSuiteTimedOut);
        auto done = std::make_shared<bool>(false);
        lock.Wait(port.port, [this, call, done](bool acquired) {
            *done = true;
            answer(call, acquired ? kSuiteOk : kSuiteTimedOut);
        });
        const PortId id = port.port;
        const int32_t connection = port.connection;
        QTimer::singleShot(clampMs(timeoutMs), this, [this, done, id, connection] {
            if (*done)
                return;
            if (Phone* phone = phoneOf(connection))
                phone->lock().Cancel(id);
        });
    }

    QDBusConnection m_conn;
    SuiteHostOptions m_options;
    std::map<int32_t, std::unique_ptr<Phone>> m_phones;
    int32_t m_nextConnection = 1;
    std::map<QString, Object> m_objects;
    uint64_t m_nextObject = 0;
    std::set<QString> m_owners;
    QDBusServiceWatcher* m_watcher = nullptr;  // child of this object
    std::vector<HandedOverObject> m_handedOver;
    std::vector<uint32_t> m_announced;
};

template <typename F>
void SuiteHost::onHostThread(F&& f) {
    QMetaObject::invokeMethod(m_server, std::forward<F>(f), Qt::BlockingQueuedConnection);
}

platform::Status SuiteHost::Start(SuiteHostOptions options, std::unique_ptr<SuiteHost>* out) {
    if (QCoreApplication::instance() == nullptr)
        return platform::Status::Error("the host needs a QCoreApplication");
    std::unique_ptr<SuiteHost> host(new SuiteHost);
    QDBusConnection conn = QDBusConnection::sessionBus();
    if (options.ownConnection) {
        static std::atomic<int> serial{0};
        host->m_connectionName = "zelwork-host-" + std::to_string(++serial);
        conn =
            QDBusConnection::connectToBus(QDBusConnection::SessionBus, QString::fromStdString(host->m_connectionName));
    }
    if (!conn.isConnected())
        return platform::Status::Error("no session bus: " + conn.lastError().message().toStdString());
    const QString service = QString::fromStdString(options.service);
    if (conn.interface()
            ->registerService(service, QDBusConnectionInterface::DontQueueService,
                              QDBusConnectionInterface::DontAllowReplacement)
            .value() != QDBusConnectionInterface::ServiceRegistered)
        return platform::Status::Error("the bus name " + options.service + " is taken: another host runs");
    host->m_thread = new QThread;
    host->m_thread->setObjectName(QStringLiteral("zelwork-suite"));
    host->m_server = new SuiteServer(conn, std::move(options));
    // Registered before it moves: what Qt attaches to it moves along to the host's thread.
    const bool registered =
        conn.registerVirtualObject(QLatin1String(SuiteBus::kRootPath), host->m_server, QDBusConnection::SubPath);
    host->m_server->moveToThread(host->m_thread);
    host->m_thread->start();
    if (!registered) {
        conn.unregisterService(service);
        return platform::Status::Error("cannot serve " + std::string(SuiteBus::kRootPath) + " on the bus");
    }
    *out = std::move(host);
    return platform::Status::Ok();
}

SuiteHost::~SuiteHost() {
    if (m_server == nullptr)
        return;
    QDBusConnection conn = m_connectionName.empty() ? QDBusConnection::sessionBus()
                                                    : QDBusConnection(QString::fromStdString(m_connectionName));
    conn.unregisterObject(QLatin1String(SuiteBus::kRootPath), QDBusConnection::UnregisterTree);
    onHostThread([this] { m_server->shutdown(); });
    m_thread->quit();
    m_thread->wait();
    delete m_server;
    delete m_thread;
    if (!m_connectionName.empty())
        QDBusConnection::disconnectFromBus(QString::fromStdString(m_connectionName));
}

platform::Status SuiteHost::Attach(PhoneConfig config, int32_t* connectionId) {
    platform::Status status = platform::Status::Ok();
    onHostThread([&] { status = m_server->attach(std::move(config), connectionId); });
    return status;
}

bool SuiteHost::Detach(int32_t connectionId) {
    bool detached = false;
    onHostThread([&] { detached = m_server->detach(connectionId); });
    return detached;
}

std::vector<PhoneSummary> SuiteHost::Phones() {
    std::vector<PhoneSummary> out;
    onHostThread([&] { out = m_server->phones(); });
    return out;
}

std::vector<HandedOverObject> SuiteHost::HandedOver() {
    std::vector<HandedOverObject> out;
    onHostThread([&] { out = m_server->handedOver(); });
    return out;
}

std::vector<uint32_t> SuiteHost::AnnouncedProcesses() {
    std::vector<uint32_t> out;
    onHostThread([&] { out = m_server->announced(); });
    return out;
}

}  // namespace zelwork
