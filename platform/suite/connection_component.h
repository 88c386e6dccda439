// The suite's connection component as the connection object host sees it: a process announces
// itself, gets the object that stands for a connection, and hands an object it created over to
// that connection.
//
// Implementations: the bus client of the host (suite_client.h). Ownership: objects handed out
// belong to the caller. Threads: one thread at a time.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/suite/class_id.h"
#include "platform/suite/suite_types.h"

namespace platform::suite {

class IConnectionObject {
public:
    virtual ~IConnectionObject() = default;
    // 25: hands over an object of class `classId` that the caller created and serves on its own
    // bus connection at `objectPath`. The connection keeps it.
    virtual SuiteResult HandOver(const ClassId& classId, const std::string& objectPath) = 0;
};

class IConnectionComponent {
public:
    virtual ~IConnectionComponent() = default;
    // 9: announces process `pid`.
    virtual SuiteResult Announce(uint32_t pid) = 0;
    // 8: the object of connection `connection` in process `pid`, owned by the caller.
    virtual SuiteResult GetConnection(uint32_t connection, uint32_t pid,
                                      std::unique_ptr<IConnectionObject>* object) = 0;
};

}  // namespace platform::suite
