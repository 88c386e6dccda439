// The created object's server against ConnectionObject1.xml, over a private session bus: every
// declared member answers its declared signature to the connection component, its client
// reads the probe, and everything else -- another caller, other members, other arguments -- is
// refused without running anything.
#include "connhost/core/object_server.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDBusConnectionInterface>
#include <QDBusPendingCall>
#include <QDBusPendingReply>
#include <chrono>
#include <memory>
#include <random>

#include "connhost/core/connection_probe.h"
#include "platform/suite/handed_over_object.h"
#include "platform/suite/suite_bus.h"
#include "platform/suite/suite_client.h"

namespace linkwell {
namespace {

using namespace platform::suite;

// Used both in the object's path and in the probe's creation data.
constexpr uint32_t kConnection = 5;

// A bus connection of the test's own, under a random name, optionally owning a service name.
class OtherConnection {
public:
    // The connection name is random, so repeated or parallel runs don't clash. When a service is
    // given, ready() also needs that name to be registered.
    explicit OtherConnection(const QString& service = {}) {
        m_name = QStringLiteral("objectserver-test-") + QString::number(std::random_device{}());
        QDBusConnection conn = QDBusConnection::connectToBus(QDBusConnection::SessionBus, m_name);
        m_ready = conn.isConnected() && (service.isEmpty() || conn.registerService(service));
    }
    // Closing the named connection also gives up any service name it registered.
    ~OtherConnection() { QDBusConnection::disconnectFromBus(m_name); }
    bool ready() const { return m_ready; }
    // Looks the connection up by name on each use instead of holding a copy.
    QDBusConnection conn() const { return QDBusConnection(m_name); }
    const QString& name() const { return m_name; }

    // Calls and waits (at most 10 s) while this thread's events run: the server answers on it.
    QDBusMessage call(const QString& service, const QString& path, const QString& interface, const QString& member,
                      const QVariantList& args = {}) const {
        QDBusMessage msg = QDBusMessage::createMethodCall(service, path, interface, member);
        msg.setArguments(args);
        // The D-Bus timeout is 10000 ms and the loop's deadline is 15 s, so the call normally
        // finishes, with a reply or a timeout error, before the loop gives up.
        QDBusPendingCall pending = conn().asyncCall(msg, 10000);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
        // Events must run while waiting: the server answers on this same thread, so a blocking
        // call would never get its reply.
        while (!pending.isFinished() && std::chrono::steady_clock::now() < deadline)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        return pending.reply();
    }

private:
    QString m_name;
    bool m_ready = false;
};

class ObjectServerTest : public ::testing::Test {
protected:
    // Registers a randomly named component service, creates a probe for connection 5 with pid 77,
    // starts a server that takes that service as its caller and counts quits, then publishes the
    // probe at the connection's path.
    void SetUp() override {
        m_componentService = QStringLiteral("org.orvane.Zelwork.TestComponent.C") + QString::number(std::random_device{}());
        m_component = std::make_unique<OtherConnection>(m_componentService);
        ASSERT_TRUE(m_component->ready());
        m_probe = ConnectionProbe::Create({kConnection, 77, *ClassIdFromString(kConnectionProbeClassId)});
        m_server = std::make_unique<ObjectServer>(QDBusConnection::sessionBus(), m_componentService,
                                                  [this] { ++m_quits; });
        m_path = SuiteBus::ConnectionObjectPath(kConnection);
        // Publishing must come after the component's service exists: the last test shows that
        // publish fails when nobody owns the named service.
        const platform::Status published = m_server->publish(m_path.toStdString(), *m_probe);
        ASSERT_TRUE(published.ok()) << published.reason();
    }

    QDBusMessage fromComponent(const QString& interface, const QString& member, const QVariantList& args = {}) {
        // Always sent from the component's connection to this process's unique bus name, at the
        // published path.
        return m_component->call(self(), m_path, interface, member, args);
    }
    static QString self() { return QDBusConnection::sessionBus().baseService(); }

    QString m_componentService;
    std::unique_ptr<OtherConnection> m_component;
    std::unique_ptr<HostedObject> m_probe;
    std::unique_ptr<ObjectServer> m_server;
    QString m_path;
    // How many times the server has run its quit callback.
    int m_quits = 0;
};

TEST_F(ObjectServerTest, EveryDeclaredMemberAnswersTheComponentWithItsSignature) {
    // Quit last: it ends the serving.
    std::vector<std::pair<QString, QString>> order;
    for (const auto& [interface, members] : SuiteBus::ConnectionObjectInterfaces()) {
        for (const auto& entry : members) {
            // Members of the host interface are left out here; only its Quit is appended, last, so
            // it runs exactly once after everything else.
            if (interface != QLatin1String(SuiteBus::kObjectHostInterface))
                order.emplace_back(interface, entry.first);
        }
    }
    order.emplace_back(QLatin1String(SuiteBus::kObjectHostInterface), QStringLiteral("Quit"));
    for (const auto& [interface, member] : order) {
        const std::string label = (interface + QLatin1Char('.') + member).toStdString();
        const QDBusMessage answer = fromComponent(interface, member);
        // Every call must get a reply rather than an error; the error message is printed when it
        // doesn't.
        ASSERT_EQ(answer.type(), QDBusMessage::ReplyMessage) << label << ": " << answer.errorMessage().toStdString();
        // The reply's D-Bus signature must equal the out signature declared for that member.
        EXPECT_EQ(answer.signature(),
                  SuiteBus::ConnectionObjectInterfaces().at(interface).at(member).out)
            << label;
        EXPECT_EQ(answer.arguments().value(0).toInt(), kSuiteOk) << label;
    }
    // Only the final Quit ran the callback.
    EXPECT_EQ(m_quits, 1);
}

TEST_F(ObjectServerTest, TheComponentsClientReadsTheProbeAndQuits) {
    // Addressed by the server's unique bus name and the component's connection name, at the
    // published path.
    const std::unique_ptr<IHandedOverObject> object =
        ConnectHandedOverObject({self().toStdString(), m_component->name().toStdString()}, m_path.toStdString());
    ASSERT_NE(object, nullptr);
    ProbeDescription probe;
    ASSERT_EQ(object->Describe(&probe), kSuiteOk);
    EXPECT_EQ(probe.connection, kConnection);
    // The pid given in SetUp (77), not this process's own.
    EXPECT_EQ(probe.pid, 77u);
    EXPECT_EQ(probe.classId, kConnectionProbeClassId);
    EXPECT_EQ(m_quits, 0);
    // A Quit from the client runs the server's quit callback exactly once.
    EXPECT_EQ(object->Quit(), kSuiteOk);
    EXPECT_EQ(m_quits, 1);
}

TEST_F(ObjectServerTest, OtherCallersMembersAndArgumentsAreRefused) {
    // Registers no service name, so it is not the component.
    OtherConnection stranger;
    ASSERT_TRUE(stranger.ready());
    const QString host = QLatin1String(SuiteBus::kObjectHostInterface);
    const QString probe = QLatin1String(SuiteBus::kProbeInterface);
    struct Case {
        const char* label;
        const OtherConnection* caller;
        QString interface;
        QString member;
        QVariantList args;
        const char* error;
    };
    // A wrong caller gets AccessDenied whatever the member; a member not declared on that
    // interface gets UnknownMethod; an extra argument to a declared member gets InvalidArgs.
    const Case cases[] = {
        {"Quit from another program", &stranger, host, QStringLiteral("Quit"), {},
         "org.freedesktop.DBus.Error.AccessDenied"},
        {"Describe from another program", &stranger, probe, QStringLiteral("Describe"), {},
         "org.freedesktop.DBus.Error.AccessDenied"},
        {"an undeclared member", m_component.get(), host, QStringLiteral("Explode"), {},
         "org.freedesktop.DBus.Error.UnknownMethod"},
        {"an argument too many", m_component.get(), host, QStringLiteral("Quit"), {QVariant(1u)},
         "org.freedesktop.DBus.Error.InvalidArgs"},
        {"a member of the other interface", m_component.get(), probe, QStringLiteral("Quit"), {},
         "org.freedesktop.DBus.Error.UnknownMethod"},
    };
    for (const Case& c : cases) {
        const QDBusMessage answer = c.caller->call(self(), m_path, c.interface, c.member, c.args);
        EXPECT_EQ(answer.errorName().toStdString(), c.error) << c.label;
    }
    EXPECT_EQ(m_quits, 0) << "no refused call ran";

    // Withdrawn, the object is not there for anyone.
    m_server->withdraw();
    // After withdraw, even the component's own call gets an error.
    EXPECT_EQ(fromComponent(probe, QStringLiteral("Describe")).type(), QDBusMessage::ErrorMessage);
}

// No connection on the bus owns the named service, so publish must fail and nothing is served.
TEST(ObjectServer, ServesNothingWithoutAComponentOnTheBus) {
    const std::unique_ptr<HostedObject> probe =
        ConnectionProbe::Create({kConnection, 77, *ClassIdFromString(kConnectionProbeClassId)});
    ObjectServer server(QDBusConnection::sessionBus(), QStringLiteral("org.orvane.Zelwork.NobodyHere"), [] {});
    EXPECT_FALSE(server.publish(SuiteBus::ConnectionObjectPath(kConnection).toStdString(), *probe).ok());
}

}  // namespace
}  // namespace linkwell
