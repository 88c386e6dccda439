/*
 * Keeps the table of handed-out objects by path and frees them when their owners leave the bus.
 * Each add builds a path from a per-kind prefix and a shared counter, records the owner and starts
 * watching it. When that owner unregisters from the bus, dropOwner releases and erases every
 * object it held, whereas a Release through releaseHandler frees one object. Releasing matters
 * only for ports, whose phone lock is dropped.
 */
#include "tools/zelwork/suite_objects.h"

#include <QDBusServiceWatcher>

#include "platform/suite/suite_bus.h"
#include "tools/zelwork/attached_phones.h"

namespace zelwork {

using namespace platform::suite;

namespace {

struct KindNames {
    SuiteObjectKind kind;
    const char* prefix;  // of the path's last element; a number follows
    const char* interface;
};
// No prefix may start another, since KindAt takes the first entry whose prefix begins the path's
// last element.
constexpr KindNames kKinds[] = {{SuiteObjectKind::kClient, "Client_", SuiteBus::kClientInterface},
                                {SuiteObjectKind::kPort, "Port_", SuiteBus::kPortInterface},
                                {SuiteObjectKind::kDevice, "Device_", SuiteBus::kDeviceInterface},
                                {SuiteObjectKind::kModel, "Model_", SuiteBus::kModelInterface},
                                {SuiteObjectKind::kConnection, "Connection_", SuiteBus::kConnectionInterface}};

const KindNames& namesOf(SuiteObjectKind kind) {
    for (const KindNames& names : kKinds) {
        if (names.kind == kind)
            return names;
    }
    return kKinds[0];  // unreachable: every kind is listed
}

}  // namespace

SuiteObjects::SuiteObjects(QDBusConnection conn, AttachedPhones& phones, QObject* parent, SuiteLog log)
    : m_conn(std::move(conn)), m_phones(phones), m_parent(parent), m_log(std::move(log)) {}

SuiteObjects::~SuiteObjects() {
    clear();
}

const char* SuiteObjects::InterfaceOf(SuiteObjectKind kind) {
    return namesOf(kind).interface;
}

std::optional<SuiteObjectKind> SuiteObjects::KindAt(const QString& path) {
    const QString root = QLatin1String(SuiteBus::kRootPath) + QLatin1Char('/');
    for (const KindNames& names : kKinds) {
        // Only the prefix is checked, not the number after it.
        if (path.startsWith(root + QLatin1String(names.prefix)))
            return names.kind;
    }
    return std::nullopt;
}

QString SuiteObjects::add(SuiteObjectKind kind, const QString& owner, SuiteObject object) {
    const QString path = QLatin1String(SuiteBus::kRootPath) + QLatin1Char('/') +
                         QLatin1String(namesOf(kind).prefix) + QString::number(++m_nextObject);
    object.kind = kind;
    object.owner = owner;
    if (kind == SuiteObjectKind::kPort)
        object.port = m_nextObject;
    m_objects[path] = std::move(object);
    watch(owner);
    return path;
}

SuiteObject* SuiteObjects::find(const QString& path) {
    const auto it = m_objects.find(path);
    return it == m_objects.end() ? nullptr : &it->second;
}

SuiteHandler SuiteObjects::releaseHandler() {
    return [this](const SuiteCall& call) {
        // The object is released before it is erased because release reads its connection and
        // port. call.object is dereferenced unchecked, so this handler suits only calls made on
        // object paths.
        release(*call.object);
        m_objects.erase(call.msg.path());
        call.answer(kSuiteOk);
    };
}

void SuiteObjects::clear() {
    m_objects.clear();
    m_owners.clear();
    delete m_watcher;
    m_watcher = nullptr;
}

// What an object holds is given back.
void SuiteObjects::release(SuiteObject& object) {
    if (object.kind != SuiteObjectKind::kPort)
        return;
    if (Phone* phone = m_phones.find(object.connection))
        phone->lock().Drop(object.port);
}

// Everything a caller holds goes with its bus connection.
void SuiteObjects::watch(const QString& owner) {
    if (m_watcher == nullptr) {
        m_watcher = new QDBusServiceWatcher(m_parent);
        m_watcher->setConnection(m_conn);
        m_watcher->setWatchMode(QDBusServiceWatcher::WatchForUnregistration);
        // With m_parent as the context object, the lambda runs on the host's thread and is
        // disconnected when the server goes. Deleting the watcher in clear also ends it.
        QObject::connect(m_watcher, &QDBusServiceWatcher::serviceUnregistered, m_parent,
                         [this](const QString& gone) { dropOwner(gone); });
    }
    // The owner set keeps each name watched only once.
    if (m_owners.insert(owner).second)
        m_watcher->addWatchedService(owner);
}

void SuiteObjects::dropOwner(const QString& owner) {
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
    // The owner is forgotten, so a later object for the same name starts watching it again.
    m_owners.erase(owner);
    m_watcher->removeWatchedService(owner);
    if (dropped > 0)
        m_log("the program at " + owner.toStdString() + " left the bus: " + std::to_string(dropped) +
              " of its objects freed");
    if (m_ownerGone)
        m_ownerGone(owner);
}

}  // namespace zelwork
