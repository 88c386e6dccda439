/*
 * Builds the list of phones the device-update component can serve. For each device index it checks
 * the connection type, the device's status, its TYPE and model name properties, and then the model
 * catalogue's DCAProgID; a device that fails any check is skipped. A kSuiteBusFailed from any call
 * stops the walk and returns an empty list with ok false. The result is ok only when every index
 * was examined. The overload without arguments connects to both components itself and passes this
 * process's id.
 */
#include "updatecheck/core/device_enum.h"

#include <unistd.h>

#include "platform/suite/suite_client.h"
#include "platform/win/debug_out.h"

namespace watchtower {
namespace {

using platform::suite::kSuiteBusFailed;
using platform::suite::kSuiteOk;
using platform::suite::SuiteResult;

bool kept(uint32_t connectionType) {
    return connectionType == platform::suite::kConnectionTypeUsb ||
           connectionType == platform::suite::kConnectionTypeSerial;
}

bool ready(int32_t status) {
    return status == 0 || status == 5 || status == 8;
}

// Whether the catalogue's record of `model` names the device-update component. A model the
// catalogue does not know is not updatable; a broken call is the enumeration's failure.
SuiteResult servesDeviceUpdate(platform::suite::IModelCatalogue& catalogue, const std::string& model, bool* serves) {
    *serves = false;
    std::unique_ptr<platform::suite::IModelRecord> record;
    SuiteResult r = catalogue.LookupModel(model, &record);
    if (r != kSuiteOk || !record) {
        // Any result but a bus failure, such as a model the catalogue lacks, counts as not serving
        // and lets the walk continue.
        return r == kSuiteBusFailed ? r : kSuiteOk;
    }
    std::string progId;
    r = record->GetAttribute("DCAProgID", &progId);
    if (r == kSuiteBusFailed) {
        return r;
    }
    *serves = r == kSuiteOk && progId.find(kDeviceUpdateComponent) != std::string::npos;
    return kSuiteOk;
}

}  // namespace

DeviceEnumeration EnumerateUpdatableDevices(platform::suite::IDeviceList& devices,
                                            platform::suite::IModelCatalogue& catalogue, uint32_t pid) {
    DeviceEnumeration result;
    std::vector<int32_t> indexes;
    // Without the list there is nothing to walk, so ok stays false and devices stays empty.
    if (devices.GetDevices(pid, &indexes) != kSuiteOk) {
        platform::DebugOut("Watchtower: the device list did not answer\r\n");
        return result;
    }
    // Reports a bus failure and empties any devices already kept, so a partial list is not
    // returned.
    auto broken = [&](SuiteResult r) {
        if (r == kSuiteBusFailed) {
            platform::DebugOut("Watchtower: the device components went away\r\n");
            result.devices.clear();
            return true;
        }
        return false;
    };
    for (int32_t index : indexes) {
        uint32_t type = 0;
        SuiteResult r = devices.GetConnectionType(index, &type);
        if (broken(r)) {
            return result;
        }
        if (r != kSuiteOk || !kept(type)) {
            continue;
        }
        std::unique_ptr<platform::suite::IDevice> device;
        r = devices.GetDevice(index, pid, &device);
        if (broken(r)) {
            return result;
        }
        if (r != kSuiteOk || !device) {
            continue;  // gone since the list was made
        }
        int32_t status = -1;
        r = device->GetStatus(&status);
        if (broken(r)) {
            return result;
        }
        if (r != kSuiteOk || !ready(status)) {
            continue;
        }
        UpdatableDevice entry;
        entry.index = index;
        std::string deviceType;
        // A missing property reads as empty. An empty TYPE or model name then drops the device,
        // but an empty Name or IMEI does not.
        const std::pair<const char*, std::string*> properties[] = {
            {"Model Name", &entry.modelName}, {"TYPE", &deviceType}, {"Name", &entry.name}, {"IMEI", &entry.imei}};
        for (const auto& [name, value] : properties) {
            r = device->GetProperty(name, value);
            if (broken(r)) {
                return result;
            }
            if (r != kSuiteOk) {
                value->clear();  // a device without the property: read as empty
            }
        }
        if (deviceType != "PHONE" || entry.modelName.empty()) {
            continue;
        }
        bool serves = false;
        if (broken(servesDeviceUpdate(catalogue, entry.modelName, &serves))) {
            return result;
        }
        if (serves) {
            result.devices.push_back(std::move(entry));
        }
    }
    // Reached only when no call hit a bus failure; the list may still be empty.
    result.ok = true;
    return result;
}

DeviceEnumeration EnumerateUpdatableDevices() {
    std::unique_ptr<platform::suite::IDeviceList> devices = platform::suite::ConnectDeviceList();
    std::unique_ptr<platform::suite::IModelCatalogue> catalogue = platform::suite::ConnectModelCatalogue();
    if (!devices || !catalogue) {
        platform::DebugOut("Watchtower: the device components are not served\r\n");
        return {};
    }
    // This process's own id is passed as the pid of every device request.
    return EnumerateUpdatableDevices(*devices, *catalogue, static_cast<uint32_t>(::getpid()));
}

}  // namespace watchtower
