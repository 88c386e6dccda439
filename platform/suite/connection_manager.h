// The suite's connection manager as the programs see it: the manager hands each process a
// client; the client lists the connected phones and hands out one port per connection; a port
// is acquired (which serialises the programs' access to one phone), written, read and released,
// and tells the connection's properties.
//
// The methods keep the manager's numbering (in the comments) and meaning; SuiteResult is their
// result (suite_types.h). Implementations: the bus client of the host (suite_client.h), and
// fakes in tests.
//
// Ownership: a destroyed object is released (COM's Release): a port gives the phone back if it
// still holds it. Threads: an object is used by one thread at a time.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/suite/suite_types.h"

namespace platform::suite {

class ICmPort {
public:
    virtual ~ICmPort() = default;
    // 9: writes all `length` bytes at `data` (borrowed for the call) to the phone, within
    // `timeoutMs`. Only while this port holds the phone (Acquire).
    virtual SuiteResult Write(const uint8_t* data, uint32_t length, uint32_t timeoutMs) = 0;
    // 10: replaces *chunk with 1 to `length` bytes from the phone, waiting up to `timeoutMs` for
    // the first of them; kSuiteTimedOut when none came. Only while this port holds the phone.
    virtual SuiteResult Read(std::vector<uint8_t>* chunk, uint32_t length, uint32_t timeoutMs) = 0;
    // 12: takes the phone for this port, waiting up to `timeoutMs` while another port (of this
    // or another program) holds it. Taking it again while holding it succeeds.
    virtual SuiteResult Acquire(uint32_t timeoutMs) = 0;
    // 13: gives the phone back (and the next waiting port gets it).
    virtual SuiteResult Unacquire() = 0;
    // 26: a connection property ("TXMTU", "IMEI", "Model Name", "Application.EmailSync", ...).
    virtual SuiteResult GetProperty(const std::string& name, std::string* value) = 0;
};

class ICmClient {
public:
    virtual ~ICmClient() = default;
    // 22: the connection ids of the connected phones, in connection order.
    virtual SuiteResult GetConnectionIds(std::vector<int32_t>* ids) = 0;
    // 28: the port of connection `connectionId` for process `pid`; *port is set on success and
    // owned by the caller.
    virtual SuiteResult GetPort(int32_t connectionId, uint32_t pid, std::unique_ptr<ICmPort>* port) = 0;
    // 30: the connection's identity string.
    virtual SuiteResult GetIdentity(int32_t connectionId, std::string* identity) = 0;
};

class IConnectionManager {
public:
    virtual ~IConnectionManager() = default;
    // 7: the client object of process `pid`, owned by the caller.
    virtual SuiteResult CreateClient(uint32_t pid, std::unique_ptr<ICmClient>* client) = 0;
};

}  // namespace platform::suite
