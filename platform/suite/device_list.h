// The main program's device list and model catalogue as the programs see them: the connected
// devices by index with their connection type, status and string properties ("Model Name",
// "TYPE", "Name", "IMEI"); the catalogue's record of a model with its attributes ("Approval",
// "Supply ModeChange", "DCAProgID").
//
// Implementations: the bus client of the host (suite_client.h). Ownership: objects handed out
// belong to the caller. Threads: an object is used by one thread at a time.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/suite/suite_types.h"

namespace platform::suite {

class IDevice {
public:
    virtual ~IDevice() = default;
    // The device's status (0 ready; the programs also keep 5 and 8).
    virtual SuiteResult GetStatus(int32_t* status) = 0;
    // A string property by name; kSuiteNotFound when the device has none of that name.
    virtual SuiteResult GetProperty(const std::string& name, std::string* value) = 0;
};

class IDeviceList {
public:
    virtual ~IDeviceList() = default;
    // The indexes of the devices connected for process `pid`.
    virtual SuiteResult GetDevices(uint32_t pid, std::vector<int32_t>* indexes) = 0;
    // The connection type of device `index` (kConnectionTypeUsb, kConnectionTypeSerial, ...).
    virtual SuiteResult GetConnectionType(int32_t index, uint32_t* type) = 0;
    // The device object of `index` for process `pid`, owned by the caller.
    virtual SuiteResult GetDevice(int32_t index, uint32_t pid, std::unique_ptr<IDevice>* device) = 0;
};

class IModelRecord {
public:
    virtual ~IModelRecord() = default;
    // An attribute by name; kSuiteNotFound when the model has none of that name.
    virtual SuiteResult GetAttribute(const std::string& name, std::string* value) = 0;
};

class IModelCatalogue {
public:
    virtual ~IModelCatalogue() = default;
    // The record of the model named exactly `name`; kSuiteNotFound when the catalogue has none.
    virtual SuiteResult LookupModel(const std::string& name, std::unique_ptr<IModelRecord>* record) = 0;
};

}  // namespace platform::suite
