// DeviceListService: the device list (org.orvane.Zelwork.DeviceList1) over the attached phones,
// by connection id, and the devices it hands out (org.orvane.Zelwork.Device1), which answer a
// phone's status and its connection properties.
//
// Ownership: `phones` and `objects` must outlive this and the handlers it gives.
// Threads: the host's thread only.
#pragma once

#include "tools/zelwork/suite_dispatch.h"

namespace zelwork {

class AttachedPhones;
class SuiteObjects;

class DeviceListService {
public:
    DeviceListService(AttachedPhones& phones, SuiteObjects& objects) : m_phones(phones), m_objects(objects) {}

    // The handlers of DeviceList1 and Device1.
    SuiteHandlerTables handlers();

private:
    void getDevices(const SuiteCall& call);
    void getConnectionType(const SuiteCall& call);
    void getDevice(const SuiteCall& call);
    void getStatus(const SuiteCall& call);
    void getProperty(const SuiteCall& call);

    AttachedPhones& m_phones;
    SuiteObjects& m_objects;
};

}  // namespace zelwork
