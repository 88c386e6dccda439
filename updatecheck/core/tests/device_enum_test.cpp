// Which of the host's devices the device tab offers, over fake components.
#include "updatecheck/core/device_enum.h"

#include <gtest/gtest.h>

#include <map>

namespace watchtower {
namespace {

using namespace platform::suite;

// One device as the fake list reports it. The defaults make a ready USB device, so each case
// changes only what it tests.
struct FakeDevice {
    uint32_t connectionType = kConnectionTypeUsb;
    int32_t status = 0;
    std::map<std::string, std::string> properties;
    bool gone = false;  // GetDevice fails: unplugged after the list was made
};

class Devices : public IDeviceList {
public:
    std::map<int32_t, FakeDevice> devices;
    // Every pid passed to GetDevices, in call order, so a test can check that the list was asked
    // once and for which process.
    std::vector<uint32_t> askedPids;
    bool broken = false;  // every call fails as when the host went away

    SuiteResult GetDevices(uint32_t pid, std::vector<int32_t>* indexes) override {
        askedPids.push_back(pid);
        if (broken) {
            return kSuiteBusFailed;
        }
        // std::map iterates by ascending key, so indexes come out sorted, and the expected results
        // follow that order.
        for (const auto& [index, d] : devices) {
            indexes->push_back(index);
        }
        return kSuiteOk;
    }
    // at() throws for any index the list did not report.
    SuiteResult GetConnectionType(int32_t index, uint32_t* type) override {
        *type = devices.at(index).connectionType;
        return kSuiteOk;
    }
    SuiteResult GetDevice(int32_t index, uint32_t, std::unique_ptr<IDevice>* device) override {
        if (devices.at(index).gone) {
            return kSuiteNotFound;
        }
        *device = std::make_unique<Device>(devices.at(index));
        return kSuiteOk;
    }

private:
    struct Device : IDevice {
        // Holds a copy of the FakeDevice, so later changes to the map do not reach a device
        // already handed out.
        explicit Device(const FakeDevice& d) : d(d) {}
        SuiteResult GetStatus(int32_t* status) override {
            *status = d.status;
            return kSuiteOk;
        }
        SuiteResult GetProperty(const std::string& name, std::string* value) override {
            const auto it = d.properties.find(name);
            if (it == d.properties.end()) {
                return kSuiteNotFound;
            }
            *value = it->second;
            return kSuiteOk;
        }
        FakeDevice d;
    };
};

class Catalogue : public IModelCatalogue {
public:
    std::map<std::string, std::string> progIds;  // model -> DCAProgID
    // Makes LookupModel fail as a broken call instead of answering.
    bool breakOnLookup = false;

    SuiteResult LookupModel(const std::string& name, std::unique_ptr<IModelRecord>* record) override {
        if (breakOnLookup) {
            return kSuiteBusFailed;
        }
        const auto it = progIds.find(name);
        if (it == progIds.end()) {
            return kSuiteNotFound;
        }
        *record = std::make_unique<Record>(it->second);
        return kSuiteOk;
    }

private:
    struct Record : IModelRecord {
        explicit Record(std::string id) : id(std::move(id)) {}
        SuiteResult GetAttribute(const std::string& name, std::string* value) override {
            // An empty id counts as no DCAProgID, which is how "NoId" gets a record without the
            // attribute.
            if (name != "DCAProgID" || id.empty()) {
                return kSuiteNotFound;
            }
            *value = id;
            return kSuiteOk;
        }
        std::string id;
    };
};

// A ready USB phone with the three properties the result carries, plus TYPE "PHONE".
FakeDevice phone(const std::string& name, const std::string& model, const std::string& imei) {
    FakeDevice d;
    d.properties = {{"Name", name}, {"Model Name", model}, {"IMEI", imei}, {"TYPE", "PHONE"}};
    return d;
}

TEST(DeviceEnumeration, KeepsReadyPhonesOnACableWhoseModelServesDeviceUpdates) {
    Devices devices;
    Catalogue catalogue;
    // ZX-1 and ZX-2 name the component, Plain does not, and NoId's record has no DCAProgID at all.
    catalogue.progIds = {
        {"ZX-1", "ZELDCADU.Phone"}, {"ZX-2", "ZELDCADU.Phone;Other"}, {"Plain", "Other.Phone"}, {"NoId", ""}};
    devices.devices[1] = phone("Mine", "ZX-1", "350000000000011");
    devices.devices[2] = phone("Serial", "ZX-2", "350000000000022");
    devices.devices[2].connectionType = kConnectionTypeSerial;
    devices.devices[3] = phone("Bluetooth", "ZX-1", "3");
    // A connection type that is neither USB nor serial drops device 3.
    devices.devices[3].connectionType = 0x20;
    for (int32_t status : {5, 8}) {
        // These land at indexes 8 and 11, that is 3 + 5 and 3 + 8.
        devices.devices[3 + status] = phone("Status " + std::to_string(status), "ZX-1", std::to_string(status));
        devices.devices[3 + status].status = status;
    }
    devices.devices[4] = phone("Busy", "ZX-1", "4");
    // Status 1 is not among the ready states 0, 5 and 8.
    devices.devices[4].status = 1;
    devices.devices[5] = phone("Tablet", "ZX-1", "5");
    devices.devices[5].properties["TYPE"] = "TABLET";
    devices.devices[6] = phone("Other maker", "Plain", "6");
    // ZX-9 is not in the catalogue: the lookup answers kSuiteNotFound and only this device is left
    // out.
    devices.devices[7] = phone("Unknown model", "ZX-9", "7");
    devices.devices[9] = phone("No id", "NoId", "9");
    devices.devices[10] = phone("Unplugged", "ZX-1", "10");
    devices.devices[10].gone = true;
    // An empty model name is looked up as "" and not found.
    devices.devices[12] = phone("No model", "", "12");
    devices.devices[13] = phone("No IMEI", "ZX-1", "");
    // Without IMEI the device is still kept, with an empty imei.
    devices.devices[13].properties.erase("IMEI");

    const DeviceEnumeration found = EnumerateUpdatableDevices(devices, catalogue, 4242);
    EXPECT_TRUE(found.ok);
    // Kept, in ascending index, are 1, 2, 8, 11 and 13. Every other device fails one test, yet ok
    // stays true.
    const std::vector<UpdatableDevice> expected = {
        {1, "Mine", "ZX-1", "350000000000011"},
        {2, "Serial", "ZX-2", "350000000000022"},
        {8, "Status 5", "ZX-1", "5"},
        {11, "Status 8", "ZX-1", "8"},
        {13, "No IMEI", "ZX-1", ""},
    };
    EXPECT_EQ(found.devices, expected);
    // The pid is passed through unchanged, and the list is asked once.
    EXPECT_EQ(devices.askedPids, std::vector<uint32_t>{4242});
}

TEST(DeviceEnumeration, ABrokenComponentFailsTheWholeEnumeration) {
    Devices devices;
    Catalogue catalogue;
    catalogue.progIds = {{"ZX-1", "ZELDCADU.Phone"}};
    devices.devices[1] = phone("Mine", "ZX-1", "1");
    // Only the catalogue breaks, and one failed lookup sinks the whole result rather than just
    // that device.
    catalogue.breakOnLookup = true;
    EXPECT_FALSE(EnumerateUpdatableDevices(devices, catalogue, 1).ok);
    catalogue.breakOnLookup = false;
    devices.broken = true;
    EXPECT_FALSE(EnumerateUpdatableDevices(devices, catalogue, 1).ok);
}

}  // namespace
}  // namespace watchtower
