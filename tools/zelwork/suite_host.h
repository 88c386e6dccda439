// SuiteHost: the main program's components served on the session bus (the protocol is
// platform/suite/org.orvane.Zelwork.Suite1.xml): the connection manager with its clients and
// ports over the attached phones, the device list over the same phones, the model catalogue,
// and the connection component that takes the connection object hosts' objects.
//
// Every call is handled on a thread of the host's own (never the window thread, so a program
// that waits on the host while the host sends it a window message cannot deadlock); reads and
// writes run on each phone's worker, and a port's wait for the phone on timers of that thread:
// none of them holds up the others. Objects handed out belong to the caller's bus connection
// and go with it, giving back the phone a port held.
//
// Threads: Start, the destructor and the phone calls from any one thread other than the host's
// own; `log` is called on the host's thread.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/suite/handed_over_object.h"
#include "platform/win/status.h"
#include "tools/zelwork/model_catalogue.h"
#include "tools/zelwork/phone.h"

class QThread;

namespace zelwork {

class SuiteServer;

struct SuiteHostOptions {
    ModelCatalogue catalogue = ModelCatalogue::Default();
    // Events worth a line ("client 1 for pid 42", "phone 1 detached"); may be empty.
    std::function<void(const std::string&)> log;
    // The bus name to own.
    std::string service = "org.orvane.Zelwork.Host";
    // Serve on a session-bus connection of its own rather than the process's shared one: for a
    // test that runs the host and its clients in one process (calls between two connections go
    // through the bus daemon as between processes).
    bool ownConnection = false;
};

struct PhoneSummary {
    int32_t connectionId = 0;
    std::string line;
    std::string model;
    std::string imei;
    bool held = false;  // a port holds it now
};

struct HandedOverObject {
    uint32_t connection = 0;
    std::string owner;  // the unique name of the bus connection that serves it
    std::string path;
    std::string classId;  // {XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}
};

class SuiteHost {
public:
    // Owns the bus name and starts serving. Fails when there is no session bus, the name is
    // taken (another host runs), or the host's method tables do not cover the suite's
    // description exactly (a method declared without a handler, a handler for an undeclared
    // one): the reason names it.
    static platform::Status Start(SuiteHostOptions options, std::unique_ptr<SuiteHost>* out);
    ~SuiteHost();
    SuiteHost(const SuiteHost&) = delete;
    SuiteHost& operator=(const SuiteHost&) = delete;

    // Opens the phone's line and lists it under a new connection id (1, 2, ...).
    platform::Status Attach(PhoneConfig config, int32_t* connectionId);
    // The phone goes, as a cable pulled: its line is broken off, waits and transfers under way
    // fail, its ports answer "no connection". False when there is no such phone.
    bool Detach(int32_t connectionId);
    std::vector<PhoneSummary> Phones();

    // The connection component: from now on `connection` takes an object from a connection
    // object host (what the main program does before it starts one for the connection).
    void OpenConnection(uint32_t connection);
    // The objects handed over whose processes still serve them, in the order they came.
    std::vector<HandedOverObject> HandedOver();
    // The processes that announced themselves, in order.
    std::vector<uint32_t> AnnouncedProcesses();
    // A client of the object handed over for `connection`, calling from the host's own bus
    // connection (the one the object's process answers); null when there is none, or its
    // process is gone. Called on the caller's thread: the host keeps serving meanwhile.
    std::unique_ptr<platform::suite::IHandedOverObject> HandedOverObjectFor(uint32_t connection);

private:
    SuiteHost() = default;
    template <typename F>
    void onHostThread(F&& f);

    QThread* m_thread = nullptr;
    SuiteServer* m_server = nullptr;  // lives in m_thread
    std::string m_connectionName;
};

}  // namespace zelwork
