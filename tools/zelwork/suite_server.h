// SuiteServer: the host's side of the suite's bus protocol. Qt hands it every call under
// /org/orvane/Zelwork/Suite; it finds the interface the path serves (one of the four root
// objects, or an object handed out), has the call matched against the description
// (SuiteDispatch), checks that a handed-out object is the caller's own, and runs the method's
// handler. The handlers live in one service per component (connection manager, port, device
// list, model catalogue, connection component); the server owns them, the attached phones and
// the objects handed out.
//
// Ownership: made by SuiteHost, registered on the bus before it is moved to the host's thread.
// Threads: handleMessage on Qt's bus thread (it only passes the call on); everything else on
// the host's thread.
#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/win/status.h"
#include "tools/zelwork/attached_phones.h"
#include "tools/zelwork/cm_port_service.h"
#include "tools/zelwork/connection_component_service.h"
#include "tools/zelwork/connection_manager_service.h"
#include "tools/zelwork/device_list_service.h"
#include "tools/zelwork/model_catalogue_service.h"
#include "tools/zelwork/suite_dispatch.h"
#include "tools/zelwork/suite_host.h"
#include "tools/zelwork/suite_objects.h"

namespace zelwork {

class SuiteServer : public QDBusVirtualObject {
public:
    // A server answering on `conn`. Fails, naming the first mismatch, when the services'
    // handlers do not cover the suite's description exactly (see SuiteDispatch::Build).
    static platform::Status Create(QDBusConnection conn, SuiteHostOptions options, std::unique_ptr<SuiteServer>* out);

    QString introspect(const QString& path) const override;
    // Takes the call over to the host's thread, where all of the host's state lives.
    bool handleMessage(const QDBusMessage& msg, const QDBusConnection& connection) override;

    // Host thread.
    platform::Status attach(PhoneConfig config, int32_t* id) { return m_phones.attach(std::move(config), id); }
    bool detach(int32_t id) { return m_phones.detach(id); }
    std::vector<PhoneSummary> phones() const;
    std::vector<HandedOverObject> handedOver() const { return m_component.handedOver(); }
    std::optional<HandedOverObject> handedOverFor(uint32_t connection) const {
        return m_component.handedOverFor(connection);
    }
    void openConnection(uint32_t connection) { m_component.open(connection); }
    std::vector<uint32_t> announced() const { return m_component.announced(); }
    // Detaches every phone and forgets every object; run before the host's thread ends.
    void shutdown();

private:
    SuiteServer(QDBusConnection conn, SuiteHostOptions options);
    void handle(const QDBusMessage& msg);
    void refuse(const QDBusMessage& msg, const QString& error, const std::string& reason) const;

    QDBusConnection m_conn;
    SuiteHostOptions m_options;
    SuiteLog m_log;  // m_options.log, or nothing
    AttachedPhones m_phones;
    SuiteObjects m_objects;
    ConnectionManagerService m_manager;
    CmPortService m_ports;
    DeviceListService m_devices;
    ModelCatalogueService m_catalogue;
    ConnectionComponentService m_component;
    SuiteDispatch m_dispatch;  // last: its handlers point at the services above
};

}  // namespace zelwork
