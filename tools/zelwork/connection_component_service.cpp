/*
 * Serves ConnectionComponent1 on the component object and Connection1 on the connection objects it
 * hands out. The host opens a connection number with open; GetConnection then hands out a
 * connection object for that number, and HandOver on that object records the object a process
 * serves, one per connection. ownerGone drops the records whose server left the bus. Announce only
 * records pids and logs them.
 */
#include "tools/zelwork/connection_component_service.h"

#include <QDBusObjectPath>
#include <algorithm>

#include "platform/suite/class_id.h"
#include "platform/suite/suite_bus.h"
#include "tools/zelwork/suite_objects.h"

namespace zelwork {

using namespace platform::suite;

SuiteHandlerTables ConnectionComponentService::handlers() {
    return {{QLatin1String(SuiteBus::kComponentInterface),
             {{QStringLiteral("GetConnection"), HandlerOf(this, &ConnectionComponentService::getConnection)},
              {QStringLiteral("Announce"), HandlerOf(this, &ConnectionComponentService::announce)}}},
            {QLatin1String(SuiteBus::kConnectionInterface),
             {{QStringLiteral("HandOver"), HandlerOf(this, &ConnectionComponentService::handOver)},
              {QStringLiteral("Release"), m_objects.releaseHandler()}}}};
}

void ConnectionComponentService::open(uint32_t connection) {
    // A set, so opening a number twice changes nothing.
    m_open.insert(connection);
    m_log("connection " + std::to_string(connection) + " open for a connection object host");
}

void ConnectionComponentService::ownerGone(const QString& owner) {
    const std::string gone = owner.toStdString();
    // One predicate drives both the logging and the erase, so every record that is logged as lost
    // is the one removed.
    const auto served = [&gone](const HandedOverObject& o) { return o.owner == gone; };
    for (const HandedOverObject& o : m_handedOver) {
        if (served(o))
            m_log("connection " + std::to_string(o.connection) + " lost its object: " + gone + " left the bus");
    }
    // remove_if keeps the remaining records in the order they came.
    m_handedOver.erase(std::remove_if(m_handedOver.begin(), m_handedOver.end(), served), m_handedOver.end());
}

// A linear scan; handOver refuses a second object, so there is at most one match.
std::optional<HandedOverObject> ConnectionComponentService::handedOverFor(uint32_t connection) const {
    for (const HandedOverObject& o : m_handedOver) {
        if (o.connection == connection)
            return o;
    }
    return std::nullopt;
}

void ConnectionComponentService::getConnection(const SuiteCall& call) {
    const QVariantList a = call.msg.arguments();
    const uint32_t number = a[0].toUInt();
    // A number the host never opened is refused; the pid in the second argument is only used in
    // the log.
    if (m_open.count(number) == 0) {
        m_log("no connection " + std::to_string(number) + " for pid " + std::to_string(a[1].toUInt()));
        return call.answer(kSuiteNoConnection);
    }
    SuiteObject connection;
    connection.connection = static_cast<int32_t>(number);
    // The connection object is registered under the caller's bus name.
    call.answerObject(m_objects.add(SuiteObjectKind::kConnection, call.msg.service(), connection));
}

void ConnectionComponentService::announce(const SuiteCall& call) {
    const uint32_t pid = call.msg.arguments()[0].toUInt();
    m_announced.push_back(pid);
    m_log("connection object host pid " + std::to_string(pid) + " announced");
    call.answer(kSuiteOk);
}

void ConnectionComponentService::handOver(const SuiteCall& call) {
    const QVariantList a = call.msg.arguments();
    const QByteArray bytes = a[0].toByteArray();
    ClassId id{};
    // The bytes must be exactly the length of a ClassId; any shorter or longer array is refused
    // before anything is copied.
    if (static_cast<size_t>(bytes.size()) != id.size())
        return call.answer(kSuiteRefused);
    std::copy(bytes.begin(), bytes.end(), id.begin());
    const auto number = static_cast<uint32_t>(call.object->connection);
    // This check runs before anything is recorded, and it refuses a second object even from the
    // process that gave the first.
    if (const std::optional<HandedOverObject> held = handedOverFor(number)) {
        m_log("connection " + std::to_string(number) + " refused an object from " + call.msg.service().toStdString() +
              ": it has one from " + held->owner);
        return call.answer(kSuiteRefused);
    }
    // The record's owner is the owner of the connection object, the name ownerGone later matches,
    // and the object path comes from the second argument.
    HandedOverObject handed{number, call.object->owner.toStdString(),
                            qvariant_cast<QDBusObjectPath>(a[1]).path().toStdString(), ClassIdText(id)};
    m_log("connection " + std::to_string(handed.connection) + " took object " + handed.classId + " at " +
          handed.owner + " " + handed.path);
    m_handedOver.push_back(std::move(handed));
    call.answer(kSuiteOk);
}

}  // namespace zelwork
