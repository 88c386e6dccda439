// The protocol of the main program's components on the session bus: names, paths and the
// methods' signatures, all from org.orvane.Zelwork.Suite1.xml beside this file (compiled in).
// Shared by the client (suite_client.h) and the host's server, so both sides check calls
// against one description. The same for what a connection object host serves to the
// connection component (org.orvane.Zelwork.ConnectionObject1.xml).
//
// Threads: any; the description is parsed once, on first use, and never changes.
#pragma once

#include <QString>
#include <QVariantList>
#include <cstdint>
#include <map>

#include "platform/win/status.h"

namespace platform::suite {

struct SuiteBus {
    static constexpr const char* kService = "org.orvane.Zelwork.Host";
    static constexpr const char* kRootPath = "/org/orvane/Zelwork/Suite";
    static constexpr const char* kManagerPath = "/org/orvane/Zelwork/Suite/ConnectionManager";
    static constexpr const char* kDeviceListPath = "/org/orvane/Zelwork/Suite/DeviceList";
    static constexpr const char* kCataloguePath = "/org/orvane/Zelwork/Suite/ModelCatalogue";
    static constexpr const char* kComponentPath = "/org/orvane/Zelwork/Suite/ConnectionComponent";

    static constexpr const char* kManagerInterface = "org.orvane.Zelwork.ConnectionManager1";
    static constexpr const char* kClientInterface = "org.orvane.Zelwork.CmClient1";
    static constexpr const char* kPortInterface = "org.orvane.Zelwork.CmPort1";
    static constexpr const char* kDeviceListInterface = "org.orvane.Zelwork.DeviceList1";
    static constexpr const char* kDeviceInterface = "org.orvane.Zelwork.Device1";
    static constexpr const char* kCatalogueInterface = "org.orvane.Zelwork.ModelCatalogue1";
    static constexpr const char* kModelInterface = "org.orvane.Zelwork.Model1";
    static constexpr const char* kComponentInterface = "org.orvane.Zelwork.ConnectionComponent1";
    static constexpr const char* kConnectionInterface = "org.orvane.Zelwork.Connection1";

    // Served by a connection object host at the path it handed over (ConnectionObject1.xml).
    static constexpr const char* kConnectionObjectRoot = "/org/orvane/Zelwork/ConnectionObject";
    static constexpr const char* kObjectHostInterface = "org.orvane.Zelwork.ObjectHost1";
    static constexpr const char* kProbeInterface = "org.orvane.Zelwork.ConnectionProbe1";

    // How long a client waits beyond a method's own timeout argument for the host's answer.
    static constexpr int kAnswerMarginMs = 5000;
    // The wait for methods without a timeout argument.
    static constexpr int kCallTimeoutMs = 5000;
    // The largest Read or Write the host takes in one call.
    static constexpr uint32_t kMaxTransfer = 1u << 20;

    struct Signature {
        QString in;   // concatenated D-Bus types of the "in" arguments
        QString out;  // and of the "out" arguments
    };
    // One interface's methods by member name.
    using Members = std::map<QString, Signature>;
    // Interfaces by name.
    using Description = std::map<QString, Members>;

    // The interfaces org.orvane.Zelwork.Suite1.xml declares: what the host serves.
    static const Description& Interfaces();
    // The interfaces org.orvane.Zelwork.ConnectionObject1.xml declares: what a connection
    // object host serves.
    static const Description& ConnectionObjectInterfaces();
    // Where a connection object host serves the object it made for `connection`.
    static QString ConnectionObjectPath(uint32_t connection);
    // The interfaces a D-Bus interface description (introspection XML) declares; what it cannot
    // read is left out.
    static Description Parse(const char* xml);
    // The <interface> element of one interface of either description, for introspection;
    // empty when neither declares it.
    static QString InterfaceXml(const QString& interface);

    // The D-Bus signature `args` travel with ("" for none). A value the bus cannot carry gives
    // "?", which no declared signature has.
    static QString SignatureOf(const QVariantList& args);
    // Whether calling `member` of `interface` with `args` is what `description` declares.
    // Fails, saying what differs, for an undeclared interface or member, or arguments whose
    // signature is not the declared one.
    static platform::Status CheckCall(const Description& description, const QString& interface,
                                      const QString& member, const QVariantList& args);
    // The same against the host's interfaces (Interfaces()).
    static platform::Status CheckCall(const QString& interface, const QString& member, const QVariantList& args) {
        return CheckCall(Interfaces(), interface, member, args);
    }
};

}  // namespace platform::suite
