/*
 * Serves DeviceList1 on the list object and Device1 on the device objects it hands out. List calls
 * treat their argument as a connection id and check it with find. GetDevice registers a device
 * object bound to that id, and device calls resolve it through phoneOfCalled, which answers
 * kSuiteNoConnection itself once the phone is gone.
 */
#include "tools/zelwork/device_list_service.h"

#include "platform/suite/suite_bus.h"
#include "tools/zelwork/attached_phones.h"
#include "tools/zelwork/suite_objects.h"

namespace zelwork {

using namespace platform::suite;

SuiteHandlerTables DeviceListService::handlers() {
    return {{QLatin1String(SuiteBus::kDeviceListInterface),
             {{QStringLiteral("GetDevices"), HandlerOf(this, &DeviceListService::getDevices)},
              {QStringLiteral("GetConnectionType"), HandlerOf(this, &DeviceListService::getConnectionType)},
              {QStringLiteral("GetDevice"), HandlerOf(this, &DeviceListService::getDevice)}}},
            {QLatin1String(SuiteBus::kDeviceInterface),
             {{QStringLiteral("GetStatus"), HandlerOf(this, &DeviceListService::getStatus)},
              {QStringLiteral("GetProperty"), HandlerOf(this, &DeviceListService::getProperty)},
              {QStringLiteral("Release"), m_objects.releaseHandler()}}}};
}

void DeviceListService::getDevices(const SuiteCall& call) {
    call.answer(kSuiteOk, {QVariant::fromValue(m_phones.ids())});
}

void DeviceListService::getConnectionType(const SuiteCall& call) {
    // Every phone here sits on its USB modem port (a socket stands in for one).
    const bool known = m_phones.find(call.msg.arguments()[0].toInt()) != nullptr;
    // An unknown id still carries the connection type, with kSuiteNotFound, so the reply keeps its
    // shape.
    call.answer(known ? kSuiteOk : kSuiteNotFound, {kConnectionTypeUsb});
}

void DeviceListService::getDevice(const SuiteCall& call) {
    const int32_t index = call.msg.arguments()[0].toInt();
    // The index is a connection id, not a position: with phones 1 and 3 attached, GetDevice(2) is
    // answered kSuiteNotFound.
    if (m_phones.find(index) == nullptr)
        return call.answer(kSuiteNotFound);
    SuiteObject device;
    device.connection = index;
    call.answerObject(m_objects.add(SuiteObjectKind::kDevice, call.msg.service(), device));
}

void DeviceListService::getStatus(const SuiteCall& call) {
    if (m_phones.phoneOfCalled(call) != nullptr)
        call.answer(kSuiteOk, {0});
}

void DeviceListService::getProperty(const SuiteCall& call) {
    if (const Phone* phone = m_phones.phoneOfCalled(call))
        AnswerPhoneProperty(call, *phone);
}

}  // namespace zelwork
