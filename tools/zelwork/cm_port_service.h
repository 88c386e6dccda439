// CmPortService: a connection manager port (org.orvane.Zelwork.CmPort1), one program's way to
// one phone. A port takes the phone (Acquire, waiting in line while another port holds it),
// writes and reads while it holds it, and gives it back (Unacquire, Release, or its program
// leaving the bus). Reads and writes run on the phone's worker and are answered from there; a
// wait for the phone ends on a timer of the host's thread.
//
// Ownership: `phones` and `objects` must outlive this and the handlers it gives; `timers` (the
// host's server, living in the host's thread) must outlive both too.
// Threads: the host's thread only.
#pragma once

#include <cstdint>

#include "tools/zelwork/suite_dispatch.h"

class QObject;

namespace zelwork {

class AttachedPhones;
class Phone;
class PortLock;
class SuiteObjects;
struct SuiteObject;

class CmPortService {
public:
    CmPortService(AttachedPhones& phones, SuiteObjects& objects, QObject* timers)
        : m_phones(phones), m_objects(objects), m_timers(timers) {}

    // The handlers of CmPort1.
    SuiteHandlerTables handlers();

private:
    // The port's phone when this port holds it, or null after answering why not.
    Phone* heldPhoneOf(const SuiteCall& call) const;

    void write(const SuiteCall& call);
    void read(const SuiteCall& call);
    void acquire(const SuiteCall& call);
    void unacquire(const SuiteCall& call);
    void getProperty(const SuiteCall& call);

    AttachedPhones& m_phones;
    SuiteObjects& m_objects;
    QObject* m_timers;
};

}  // namespace zelwork
