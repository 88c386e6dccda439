// LinkwellHost: the connection object host's road from its command line to a handed-over
// object. It creates an object of the class the command line names (ClassRegistry), announces
// this process to the connection component, gets the component's object for the connection,
// serves the created object on the process's bus connection and hands it over. Once handed over
// the object is kept (never released) for the life of the host, served until the host goes.
//
// Whatever fails on the way ends the road with nothing held and nothing served; the component's
// statuses of Announce and GetConnection are not examined (a connection object must come back),
// HandOver's is.
//
// Threads: one thread (the process's only one); the component's calls wait on it.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "connhost/core/class_registry.h"
#include "connhost/core/hosted_object.h"
#include "platform/suite/connection_component.h"
#include "platform/win/status.h"

namespace linkwell {

// Serves one object for the connection component on the process's bus connection.
class IObjectPublisher {
public:
    virtual ~IObjectPublisher() = default;
    // Serves `object` at `path` until withdraw(); `object` must outlive that.
    [[nodiscard]] virtual platform::Status publish(const std::string& path, HostedObject& object) = 0;
    // Stops serving; nothing when nothing is served.
    virtual void withdraw() = 0;
};

struct LinkwellParts {
    const ClassRegistry* classes = &ClassRegistry::Builtin();  // borrowed, outlives the host
    // Creates the connection component (a client of the host's); null when it is not running.
    std::function<std::unique_ptr<platform::suite::IConnectionComponent>()> connectComponent;
    IObjectPublisher* publisher = nullptr;  // borrowed, outlives the host
    uint32_t pid = 0;                       // this process
};

// Where the road ended.
enum class LinkwellOutcome {
    kNoClass,       // no "CLSID:", or no class identifier after it
    kNotCreated,    // no class of that identifier
    kNoComponent,   // the connection component cannot be created
    kNoConnection,  // it gave no object for the connection
    kNotServed,     // the created object cannot be served on the bus
    kRefused,       // the connection did not take the object
    kServing,       // handed over: the process serves it until told to quit
};
const char* OutcomeName(LinkwellOutcome outcome);

class LinkwellHost {
public:
    explicit LinkwellHost(LinkwellParts parts) : m_parts(std::move(parts)) {}
    // Withdraws the served object, then releases it.
    ~LinkwellHost();
    LinkwellHost(const LinkwellHost&) = delete;
    LinkwellHost& operator=(const LinkwellHost&) = delete;

    // Runs the road for `commandLine` (see command_line.h). Call once.
    LinkwellOutcome Start(std::string_view commandLine);

private:
    LinkwellParts m_parts;
    std::unique_ptr<HostedObject> m_object;  // the handed-over object, kept while serving
};

}  // namespace linkwell
