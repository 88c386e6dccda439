// HostLink: the programs' calls on one host of the main program's components, the way every
// client object of suite_client.h reaches it (and the component's calls on an object a
// connection object host handed over). Each call is checked against the description of what
// the peer serves (suite_bus.h) before it is sent: a member or arguments the description does
// not declare never reach the bus and give kSuiteRefused.
//
// Internal to platform/suite (suite_client.cpp and its tests).
// Needs a QCoreApplication. Threads: any; the link itself never changes after construction.
#pragma once

#include <QDBusConnection>
#include <QString>
#include <QVariantList>

#include "platform/suite/suite_bus.h"
#include "platform/suite/suite_types.h"

namespace platform::suite {

class HostLink {
public:
    // The peer that owns the bus name `service` (a well-known or a unique name), serving what
    // `description` declares (it must outlive the link: the compiled-in ones do), called on
    // the caller's bus connection named `connection` (Qt's name of a connection this process
    // made; empty: the process's session bus).
    explicit HostLink(QString service, const SuiteBus::Description& description = SuiteBus::Interfaces(),
                      QString connection = {})
        : m_service(std::move(service)), m_description(description), m_connection(std::move(connection)) {}

    // Calls `method` of `interface` at `path` and waits for the answer, at most `timeoutMs`,
    // handling messages sent to this thread's windows meanwhile. Returns the answer's result;
    // *out (when given) gets the arguments after it. kSuiteRefused when the call is not one
    // the description declares (nothing is sent); kSuiteBusFailed when there is no
    // QCoreApplication or no session bus, or the host is gone or did not answer in time.
    SuiteResult call(const QString& path, const char* interface, const char* method, const QVariantList& args,
                     int timeoutMs, QVariantList* out = nullptr) const;

    // COM's Release of the object at `path`: the host frees it; nobody waits for that. Not
    // sent when `interface` declares no Release.
    void release(const QString& path, const char* interface) const;

    // Whether the host owns its bus name now.
    bool present() const;

private:
    QDBusConnection bus() const;
    bool declared(const char* interface, const char* method, const QVariantList& args) const;

    QString m_service;
    const SuiteBus::Description& m_description;
    QString m_connection;
};

}  // namespace platform::suite
