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
#include "platform/suite/handed_over_object.h"

namespace platform::suite {

// Which host to reach: the suite's bus name unless a test serves another.
struct SuiteEndpoint {
    std::string service = "org.orvane.Zelwork.Host";
    // The caller's bus connection, by the name Qt knows it under in this process; empty: the
    // process's session bus. (A host serving on a connection of its own calls from there.)
    std::string connection;
};

std::unique_ptr<IConnectionManager> ConnectConnectionManager(const SuiteEndpoint& endpoint = {});
std::unique_ptr<IDeviceList> ConnectDeviceList(const SuiteEndpoint& endpoint = {});
std::unique_ptr<IModelCatalogue> ConnectModelCatalogue(const SuiteEndpoint& endpoint = {});
std::unique_ptr<IConnectionComponent> ConnectConnectionComponent(const SuiteEndpoint& endpoint = {});

// The connection component's client of an object a connection object host handed over:
// `endpoint.service` is the host process's bus connection (the unique name the hand-over came
// from), `path` the object's path. Null when that connection is not on the bus (the process
// ended).
std::unique_ptr<IHandedOverObject> ConnectHandedOverObject(const SuiteEndpoint& endpoint, const std::string& path);

}  // namespace platform::suite
