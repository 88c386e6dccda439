// ConnectionComponentService: the connection component (org.orvane.Zelwork.ConnectionComponent1)
// takes the announcements of connection object host processes and hands out the object that
// stands for a connection (org.orvane.Zelwork.Connection1), which takes the objects those
// processes hand over. The host keeps what was announced and handed over, for its console.
//
// Ownership: `phones` and `objects` must outlive this and the handlers it gives.
// Threads: the host's thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/zelwork/suite_dispatch.h"
#include "tools/zelwork/suite_host.h"

namespace zelwork {

class AttachedPhones;
class SuiteObjects;

class ConnectionComponentService {
public:
    ConnectionComponentService(AttachedPhones& phones, SuiteObjects& objects, SuiteLog log)
        : m_phones(phones), m_objects(objects), m_log(std::move(log)) {}

    // The handlers of ConnectionComponent1 and Connection1.
    SuiteHandlerTables handlers();

    const std::vector<HandedOverObject>& handedOver() const { return m_handedOver; }
    const std::vector<uint32_t>& announced() const { return m_announced; }

private:
    void getConnection(const SuiteCall& call);
    void announce(const SuiteCall& call);
    void handOver(const SuiteCall& call);

    AttachedPhones& m_phones;
    SuiteObjects& m_objects;
    SuiteLog m_log;
    std::vector<HandedOverObject> m_handedOver;
    std::vector<uint32_t> m_announced;
};

}  // namespace zelwork
