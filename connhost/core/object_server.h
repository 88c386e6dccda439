// ObjectServer: the connection object host's side of org.orvane.Zelwork.ConnectionObject1.xml.
// It serves the created object on a bus connection at one path: the object's class interface
// and ObjectHost1, whose Quit runs the owner's quit. Calls come only from the connection
// component -- the bus connection that owned the component's name when the object was
// published; anyone else is refused with AccessDenied and nothing runs. A member or arguments
// the description does not declare are refused with UnknownMethod or InvalidArgs; an answer
// the object gives with another signature than the declared one is not sent (Failed).
//
// Ownership: `conn` is shared; the published object is borrowed until withdraw().
// Threads: made, used and destroyed on one thread (the host's); Qt hands calls over on its bus
// thread and they run on the owner's.
#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <functional>
#include <string>

#include "connhost/core/hosted_object.h"
#include "connhost/core/linkwell_host.h"

namespace linkwell {

class ObjectServer final : public QDBusVirtualObject, public IObjectPublisher {
public:
    // Serves on `conn` for the component that owns `componentService`; `onQuit` runs on the
    // owner's thread after Quit is answered.
    ObjectServer(QDBusConnection conn, QString componentService, std::function<void()> onQuit);
    ~ObjectServer() override;

    // Fails when the component is not on the bus, the object's interface is not one the
    // description declares, something is served already, or the path cannot be registered.
    [[nodiscard]] platform::Status publish(const std::string& path, HostedObject& object) override;
    void withdraw() override;

    QString introspect(const QString& path) const override;
    // On Qt's bus thread: passes the call on to the owner's thread.
    bool handleMessage(const QDBusMessage& msg, const QDBusConnection& connection) override;

private:
    void handle(const QDBusMessage& msg);
    void refuse(const QDBusMessage& msg, const char* error, const QString& reason) const;

    QDBusConnection m_conn;
    QString m_componentService;
    std::function<void()> m_onQuit;
    QString m_path;                    // empty while nothing is served
    QString m_component;               // the component's unique name when published
    HostedObject* m_object = nullptr;  // borrowed while served
};

}  // namespace linkwell
