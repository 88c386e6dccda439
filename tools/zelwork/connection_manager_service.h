// ConnectionManagerService: the connection manager as the host serves it: the manager
// (org.orvane.Zelwork.ConnectionManager1) makes a client per calling process, and a client
// (org.orvane.Zelwork.CmClient1) lists the attached phones, tells a phone's identity string and
// hands out the phone's ports (served by CmPortService).
//
// Ownership: `phones` and `objects` must outlive this and the handlers it gives.
// Threads: the host's thread only.
#pragma once

#include <string>

#include "tools/zelwork/suite_dispatch.h"

namespace zelwork {

class AttachedPhones;
class SuiteObjects;

class ConnectionManagerService {
public:
    ConnectionManagerService(AttachedPhones& phones, SuiteObjects& objects, SuiteLog log)
        : m_phones(phones), m_objects(objects), m_log(std::move(log)) {}

    // The handlers of ConnectionManager1 and CmClient1.
    SuiteHandlerTables handlers();

private:
    void createClient(const SuiteCall& call);
    void getConnectionIds(const SuiteCall& call);
    void getPort(const SuiteCall& call);
    void getIdentity(const SuiteCall& call);

    AttachedPhones& m_phones;
    SuiteObjects& m_objects;
    SuiteLog m_log;
};

}  // namespace zelwork
