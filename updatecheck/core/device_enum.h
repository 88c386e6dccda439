// The phones whose software the main program can update: the devices the suite's device list
// reports for this process, kept when they sit on a cable (USB or serial connection), are
// ready (status 0, 5 or 8), are of type "PHONE", and their model's catalogue record names a
// device-update component ("DCAProgID" contains "ZELDCADU").
//
// Threads: the caller's; the components' calls wait for the host with a bound while the
// calling thread keeps handling messages sent to its windows (platform/suite/suite_client.h).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/suite/device_list.h"

namespace watchtower {

struct UpdatableDevice {
    int32_t index = 0;  // the device list's index: what "ZEL_RUN_BINARYUPDATE" carries
    std::string name;
    std::string modelName;
    std::string imei;

    bool operator==(const UpdatableDevice&) const = default;
};

struct DeviceEnumeration {
    // False when a component could not be reached or failed outright (the host is gone, a call
    // broke): the program tells the user "_com_error". A device that went away meanwhile or a
    // model the catalogue does not know only leaves that device out.
    bool ok = false;
    std::vector<UpdatableDevice> devices;  // in the device list's order
};

// Asks `devices` and `catalogue` (borrowed for the call) for the devices of process `pid`.
DeviceEnumeration EnumerateUpdatableDevices(platform::suite::IDeviceList& devices,
                                            platform::suite::IModelCatalogue& catalogue, uint32_t pid);

// The same over the host's components on the session bus, for this process; not ok when the
// host does not serve them.
DeviceEnumeration EnumerateUpdatableDevices();

inline constexpr std::string_view kDeviceUpdateComponent = "ZELDCADU";

}  // namespace watchtower
