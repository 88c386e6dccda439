// The programs' way to the main program's components: clients of the host's objects on the
// session bus (org.orvane.Zelwork.Suite1.xml). What "create instance" is for a component:
// each Connect* gives a client of one root object, or null when the host is not on the bus
// (or there is no QCoreApplication or no session bus), as creating a component fails when
// its server is not running.
//
// Every call waits for the host's answer with an explicit bound (a method's own timeout plus a
// margin); while it waits, the calling thread still handles messages sent to its windows, as a
// window message send does, so a thread with windows may call the components. A host that is
// gone or does not answer gives kSuiteBusFailed.
//
// Needs a QCoreApplication. Threads: any thread; each object one thread at a time.
#pragma once

#include <memory>
#include <string>

#include "platform/suite/connection_component.h"
#include "platform/suite/connection_manager.h"
#include "platform/suite/device_list.h"

namespace platform::suite {

// Which host to reach: the suite's bus name unless a test serves another.
struct SuiteEndpoint {
    std::string service = "org.orvane.Zelwork.Host";
};

std::unique_ptr<IConnectionManager> ConnectConnectionManager(const SuiteEndpoint& endpoint = {});
std::unique_ptr<IDeviceList> ConnectDeviceList(const SuiteEndpoint& endpoint = {});
std::unique_ptr<IModelCatalogue> ConnectModelCatalogue(const SuiteEndpoint& endpoint = {});
std::unique_ptr<IConnectionComponent> ConnectConnectionComponent(const SuiteEndpoint& endpoint = {});

}  // namespace platform::suite
