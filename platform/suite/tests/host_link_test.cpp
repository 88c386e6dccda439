// The client's calls on a stand-in host that records what reaches it: only calls the suite's
// description declares are sent; the others are refused on the caller's side.
#include "platform/suite/host_link.h"

#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVirtualObject>
#include <mutex>
#include <random>
#include <string>
#include <vector>

#include "platform/suite/suite_bus.h"

namespace {

using namespace platform::suite;

// Serves every path under the suite's root on a bus connection of its own (so calls go through
// the bus daemon, as between processes), notes each call and answers kSuiteOk.
class RecordingHost : public QDBusVirtualObject {
public:
    RecordingHost() {
        const std::string serial = std::to_string(std::random_device{}());
        m_connectionName = QStringLiteral("recording-host-") + QString::fromStdString(serial);
        m_service = QStringLiteral("org.orvane.Zelwork.TestHost.R") + QString::fromStdString(serial);
        QDBusConnection conn = QDBusConnection::connectToBus(QDBusConnection::SessionBus, m_connectionName);
        m_ready = conn.isConnected() && conn.registerService(m_service) &&
                  conn.registerVirtualObject(QLatin1String(SuiteBus::kRootPath), this, QDBusConnection::SubPath);
    }
    ~RecordingHost() override {
        QDBusConnection(m_connectionName).unregisterObject(QLatin1String(SuiteBus::kRootPath));
        QDBusConnection::disconnectFromBus(m_connectionName);
    }
    bool ready() const { return m_ready; }
    const QString& service() const { return m_service; }
    // "interface.member(signature)" of every call so far, in the order they came.
    std::vector<std::string> seen() const {
        std::lock_guard lock(m_mutex);
        return m_seen;
    }

    QString introspect(const QString&) const override { return {}; }
    // On Qt's bus thread.
    bool handleMessage(const QDBusMessage& msg, const QDBusConnection& conn) override {
        {
            std::lock_guard lock(m_mutex);
            m_seen.push_back((msg.interface() + QLatin1Char('.') + msg.member() + QLatin1Char('(') + msg.signature() +
                              QLatin1Char(')'))
                                 .toStdString());
        }
        if (msg.isReplyRequired())
            conn.send(msg.createReply(QVariantList{kSuiteOk}));
        return true;
    }

private:
    QString m_connectionName;
    QString m_service;
    bool m_ready = false;
    mutable std::mutex m_mutex;
    std::vector<std::string> m_seen;
};

TEST(HostLink, OnlyCallsTheDescriptionDeclaresReachTheBus) {
    RecordingHost host;
    ASSERT_TRUE(host.ready());
    const HostLink link(host.service());
    ASSERT_TRUE(link.present());
    const QString path = QLatin1String(SuiteBus::kRootPath) + QStringLiteral("/Port_1");
    const QString port = QLatin1String(SuiteBus::kPortInterface);

    struct Case {
        const char* label;
        const char* interface;
        const char* method;
        QVariantList args;
        SuiteResult result;
    };
    const Case cases[] = {
        {"declared", SuiteBus::kPortInterface, "Acquire", {QVariant(5u)}, kSuiteOk},
        {"undeclared member", SuiteBus::kPortInterface, "Explode", {}, kSuiteRefused},
        {"another interface's member", SuiteBus::kPortInterface, "GetStatus", {}, kSuiteRefused},
        {"signed for unsigned", SuiteBus::kPortInterface, "Acquire", {QVariant(5)}, kSuiteRefused},
        {"an argument missing", SuiteBus::kPortInterface, "Write", {QByteArray("x")}, kSuiteRefused},
        {"an argument too many", SuiteBus::kPortInterface, "Unacquire", {QVariant(1u)}, kSuiteRefused},
        {"undeclared interface", "org.orvane.Zelwork.Nothing1", "Acquire", {QVariant(5u)}, kSuiteRefused},
        {"declared, bytes and an object path",
         SuiteBus::kConnectionInterface,
         "HandOver",
         {QByteArray(16, '\0'), QVariant::fromValue(QDBusObjectPath(QStringLiteral("/a")))},
         kSuiteOk},
    };
    for (const Case& c : cases)
        EXPECT_EQ(link.call(path, c.interface, c.method, c.args, 5000), c.result) << c.label;

    link.release(path, SuiteBus::kDeviceListInterface);  // declares no Release
    link.release(path, SuiteBus::kPortInterface);
    // Answered after everything sent before it on the same connection has arrived.
    EXPECT_EQ(link.call(path, SuiteBus::kPortInterface, "Unacquire", {}, 5000), kSuiteOk);

    const std::string p = port.toStdString();
    EXPECT_EQ(host.seen(), (std::vector<std::string>{p + ".Acquire(u)", std::string(SuiteBus::kConnectionInterface) +
                                                                             ".HandOver(ayo)",
                                                     p + ".Release()", p + ".Unacquire()"}));
}

}  // namespace
