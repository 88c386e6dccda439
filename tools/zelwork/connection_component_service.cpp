#include "tools/zelwork/connection_component_service.h"

#include <QDBusObjectPath>
#include <climits>
#include <cstdio>

#include "platform/suite/suite_bus.h"
#include "tools/zelwork/attached_phones.h"
#include "tools/zelwork/suite_objects.h"

namespace zelwork {

using namespace platform::suite;

namespace {

// A class id's 16 bytes (a GUID: three little-endian fields, then eight bytes) as text.
std::string classIdText(const QByteArray& id) {
    const auto b = [&](int i) { return static_cast<unsigned>(static_cast<uint8_t>(id[i])); };
    char text[40];
    std::snprintf(text, sizeof text, "{%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X}", b(3),
                  b(2), b(1), b(0), b(5), b(4), b(7), b(6), b(8), b(9), b(10), b(11), b(12), b(13), b(14), b(15));
    return text;
}

}  // namespace

SuiteHandlerTables ConnectionComponentService::handlers() {
    return {{QLatin1String(SuiteBus::kComponentInterface),
             {{QStringLiteral("GetConnection"), HandlerOf(this, &ConnectionComponentService::getConnection)},
              {QStringLiteral("Announce"), HandlerOf(this, &ConnectionComponentService::announce)}}},
            {QLatin1String(SuiteBus::kConnectionInterface),
             {{QStringLiteral("HandOver"), HandlerOf(this, &ConnectionComponentService::handOver)},
              {QStringLiteral("Release"), m_objects.releaseHandler()}}}};
}

void ConnectionComponentService::getConnection(const SuiteCall& call) {
    const QVariantList a = call.msg.arguments();
    const uint32_t number = a[0].toUInt();
    if (m_phones.find(static_cast<int32_t>(number)) == nullptr || number > INT32_MAX) {
        m_log("no connection " + std::to_string(number) + " for pid " + std::to_string(a[1].toUInt()));
        return call.answer(kSuiteNoConnection);
    }
    SuiteObject connection;
    connection.connection = static_cast<int32_t>(number);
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
    const QByteArray id = a[0].toByteArray();
    if (id.size() != 16)
        return call.answer(kSuiteRefused);
    const SuiteObject& connection = *call.object;
    HandedOverObject handed{static_cast<uint32_t>(connection.connection), connection.owner.toStdString(),
                            qvariant_cast<QDBusObjectPath>(a[1]).path().toStdString(), classIdText(id)};
    m_log("connection " + std::to_string(handed.connection) + " took object " + handed.classId + " at " +
          handed.owner + " " + handed.path);
    m_handedOver.push_back(std::move(handed));
    call.answer(kSuiteOk);
}

}  // namespace zelwork
