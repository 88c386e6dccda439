/*
 * Serves ConnectionManager1 and CmClient1. CreateClient registers a client object under the
 * caller's bus name. Client calls take a connection id as their first argument and look the phone
 * up with find, not phoneOfCalled, because a client object is bound to no phone. GetPort registers
 * a port object bound to that phone, which CmPortService then serves.
 */
#include "tools/zelwork/connection_manager_service.h"

#include "platform/suite/suite_bus.h"
#include "tools/zelwork/attached_phones.h"
#include "tools/zelwork/suite_objects.h"

namespace zelwork {

using namespace platform::suite;

SuiteHandlerTables ConnectionManagerService::handlers() {
    return {{QLatin1String(SuiteBus::kManagerInterface),
             {{QStringLiteral("CreateClient"), HandlerOf(this, &ConnectionManagerService::createClient)}}},
            {QLatin1String(SuiteBus::kClientInterface),
             {{QStringLiteral("GetConnectionIds"), HandlerOf(this, &ConnectionManagerService::getConnectionIds)},
              {QStringLiteral("GetPort"), HandlerOf(this, &ConnectionManagerService::getPort)},
              {QStringLiteral("GetIdentity"), HandlerOf(this, &ConnectionManagerService::getIdentity)},
              {QStringLiteral("Release"), m_objects.releaseHandler()}}}};
}

void ConnectionManagerService::createClient(const SuiteCall& call) {
    const QString path = m_objects.add(SuiteObjectKind::kClient, call.msg.service(), {});
    // section('_', -1) logs the text after the last underscore of the path: ".../client_7" logs
    // "7".
    m_log("client " + path.section(QLatin1Char('_'), -1).toStdString() + " for pid " +
          std::to_string(call.msg.arguments()[0].toUInt()));
    call.answerObject(path);
}

void ConnectionManagerService::getConnectionIds(const SuiteCall& call) {
    call.answer(kSuiteOk, {QVariant::fromValue(m_phones.ids())});
}

void ConnectionManagerService::getPort(const SuiteCall& call) {
    const QVariantList a = call.msg.arguments();
    // a[0] is the connection id; a[1], the caller's pid, is only logged.
    const Phone* phone = m_phones.find(a[0].toInt());
    if (phone == nullptr)
        return call.answer(kSuiteNoConnection);
    SuiteObject port;
    // The port is bound to the id the phone reports about itself.
    port.connection = phone->connectionId();
    const QString path = m_objects.add(SuiteObjectKind::kPort, call.msg.service(), port);
    m_log("port " + path.section(QLatin1Char('_'), -1).toStdString() + " on phone " +
          std::to_string(port.connection) + " for pid " + std::to_string(a[1].toUInt()));
    call.answerObject(path);
}

void ConnectionManagerService::getIdentity(const SuiteCall& call) {
    const Phone* phone = m_phones.find(call.msg.arguments()[0].toInt());
    if (phone == nullptr)
        return call.answer(kSuiteNoConnection);
    call.answer(kSuiteOk, {QString::fromStdString(phone->config().identity)});
}

}  // namespace zelwork
