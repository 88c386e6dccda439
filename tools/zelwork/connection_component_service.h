// ConnectionComponentService: the connection component (org.orvane.Zelwork.ConnectionComponent1)
// takes the announcements of connection object host processes and hands out the object that
// stands for a connection (org.orvane.Zelwork.Connection1), which takes the object such a
// process created and serves. A connection exists for this once the host opened it, as the
// component does before it starts a connection object host for it; each connection takes one
// object at a time, kept until the process that serves it leaves the bus.
//
// Ownership: `objects` must outlive this and the handlers it gives.
// Threads: the host's thread only.
#pragma once

#include <QString>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "tools/zelwork/suite_dispatch.h"
#include "tools/zelwork/suite_host.h"

namespace zelwork {

class SuiteObjects;

class ConnectionComponentService {
public:
    ConnectionComponentService(SuiteObjects& objects, SuiteLog log) : m_objects(objects), m_log(std::move(log)) {}

    // The handlers of ConnectionComponent1 and Connection1.
    SuiteHandlerTables handlers();

    // From now on `connection` takes an object (again, when it had one that went).
    void open(uint32_t connection);
    // The program at the unique bus name `owner` left the bus: the objects it served go.
    void ownerGone(const QString& owner);

    // The objects handed over and still served, in the order they came.
    const std::vector<HandedOverObject>& handedOver() const { return m_handedOver; }
    // The one handed over for `connection`, if any.
    std::optional<HandedOverObject> handedOverFor(uint32_t connection) const;
    const std::vector<uint32_t>& announced() const { return m_announced; }

private:
    void getConnection(const SuiteCall& call);
    void announce(const SuiteCall& call);
    void handOver(const SuiteCall& call);

    SuiteObjects& m_objects;
    SuiteLog m_log;
    std::set<uint32_t> m_open;
    std::vector<HandedOverObject> m_handedOver;
    std::vector<uint32_t> m_announced;
};

}  // namespace zelwork
