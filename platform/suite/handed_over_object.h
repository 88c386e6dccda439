// An object a connection object host (linkwell) created and handed over to the connection
// component, as the component calls it (org.orvane.Zelwork.ConnectionObject1.xml): the host
// process's own interface, and the interface of the object's class.
//
// Implementations: the bus client of suite_client.h. Threads: one thread at a time.
#pragma once

#include <cstdint>
#include <string>

#include "platform/suite/suite_types.h"

namespace platform::suite {

// The one class compiled into the connection object host: a probe that says where it lives.
inline constexpr const char* kConnectionProbeClassId = "{6F1C2A53-94D7-4E0B-8A35-C2D41E7B9F08}";

// What a probe says of itself.
struct ProbeDescription {
    uint32_t connection = 0;  // the connection it was made for
    uint32_t pid = 0;         // the process that serves it
    std::string classId;      // its class, in registry form
};

class IHandedOverObject {
public:
    virtual ~IHandedOverObject() = default;
    // ObjectHost1.Quit: the host process ends once it has answered.
    virtual SuiteResult Quit() = 0;
    // ConnectionProbe1.Describe. *out is set only on success.
    virtual SuiteResult Describe(ProbeDescription* out) = 0;
};

}  // namespace platform::suite
