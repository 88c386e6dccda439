// SuiteObjects: the objects the host's components hand out (clients, ports, devices, model
// records, connections), each at its own path under /org/orvane/Zelwork/Suite/ and owned by the
// caller's bus connection. An object is freed by its Release, or with everything else its owner
// holds when the owner's connection leaves the bus, however its process ended; a port freed
// gives back the phone it held.
//
// Ownership: owns the objects; a SuiteObject* handed out is borrowed until the object is freed.
// `phones` must outlive this. The watcher of owners is a child of `parent`.
// Threads: the host's thread only (`parent` lives there).
#pragma once

#include <QDBusConnection>
#include <QString>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>

#include "tools/zelwork/port_lock.h"
#include "tools/zelwork/suite_dispatch.h"

class QDBusServiceWatcher;
class QObject;

namespace zelwork {

class AttachedPhones;

enum class SuiteObjectKind { kClient, kPort, kDevice, kModel, kConnection };

struct SuiteObject {
    SuiteObjectKind kind = SuiteObjectKind::kClient;
    QString owner;           // the caller's unique bus name
    int32_t connection = 0;  // client: none; port, device: the phone; connection: the number
    PortId port = 0;         // a port's id in its phone's lock
    std::string model;       // a model record's name
};

class SuiteObjects {
public:
    SuiteObjects(QDBusConnection conn, AttachedPhones& phones, QObject* parent, SuiteLog log);
    ~SuiteObjects();
    SuiteObjects(const SuiteObjects&) = delete;
    SuiteObjects& operator=(const SuiteObjects&) = delete;

    // The interface objects of `kind` serve.
    static const char* InterfaceOf(SuiteObjectKind kind);
    // The kind of object at `path` (by its name), or nullopt when no object could live there.
    static std::optional<SuiteObjectKind> KindAt(const QString& path);

    // A new object of `kind` for `owner` (its other fields from `object`); its path.
    QString add(SuiteObjectKind kind, const QString& owner, SuiteObject object);
    // The object at `path`, or null when there is none (never made, or freed).
    SuiteObject* find(const QString& path);
    // The handler of every object interface's Release: frees the called object.
    SuiteHandler releaseHandler();
    // `listener` hears of every owner whose connection left the bus, after its objects are
    // freed. An owner is watched from its first object on, whether it still holds one or not.
    void onOwnerGone(std::function<void(const QString& owner)> listener) { m_ownerGone = std::move(listener); }
    // Forgets every object and owner, giving back nothing (the phones are gone already).
    void clear();

private:
    void release(SuiteObject& object);
    void watch(const QString& owner);
    void dropOwner(const QString& owner);

    QDBusConnection m_conn;
    AttachedPhones& m_phones;
    QObject* m_parent;  // the host's server
    SuiteLog m_log;
    std::map<QString, SuiteObject> m_objects;
    uint64_t m_nextObject = 0;
    std::set<QString> m_owners;
    QDBusServiceWatcher* m_watcher = nullptr;  // child of m_parent, made on first use
    std::function<void(const QString&)> m_ownerGone;
};

}  // namespace zelwork
