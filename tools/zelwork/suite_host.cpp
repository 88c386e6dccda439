/*
 * Runs the suite server on a dedicated thread and exposes it to other threads through blocking
 * calls. Start acquires a bus connection and the bus name, builds the server, registers it at the
 * root path and moves it to the new thread. Each public query then runs its work on that thread
 * and waits for the result. The destructor undoes Start in reverse order.
 */
#include "tools/zelwork/suite_host.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QThread>
#include <atomic>

#include "platform/suite/suite_bus.h"
#include "platform/suite/suite_client.h"
#include "tools/zelwork/suite_server.h"

namespace zelwork {

using platform::suite::SuiteBus;

template <typename F>
void SuiteHost::onHostThread(F&& f) {
    // BlockingQueuedConnection runs f on the server's thread and blocks the caller until it
    // returns, which is why the lambdas may capture locals by reference. Called from the host's
    // own thread, it would deadlock.
    QMetaObject::invokeMethod(m_server, std::forward<F>(f), Qt::BlockingQueuedConnection);
}

platform::Status SuiteHost::Start(SuiteHostOptions options, std::unique_ptr<SuiteHost>* out) {
    if (QCoreApplication::instance() == nullptr)
        return platform::Status::Error("the host needs a QCoreApplication");
    std::unique_ptr<SuiteHost> host(new SuiteHost);
    QDBusConnection conn = QDBusConnection::sessionBus();
    if (options.ownConnection) {
        // A per-process counter keeps each host's connection name distinct: the first is
        // zelwork-host-1, the next zelwork-host-2.
        static std::atomic<int> serial{0};
        host->m_connectionName = "zelwork-host-" + std::to_string(++serial);
        conn =
            QDBusConnection::connectToBus(QDBusConnection::SessionBus, QString::fromStdString(host->m_connectionName));
    }
    if (!conn.isConnected())
        return platform::Status::Error("no session bus: " + conn.lastError().message().toStdString());
    const QString service = QString::fromStdString(options.service);
    std::unique_ptr<SuiteServer> server;
    // If this or the name registration below fails, the server, which has not started yet, is
    // destroyed when this scope ends.
    if (platform::Status s = SuiteServer::Create(conn, std::move(options), &server); !s)
        return s;
    if (conn.interface()
            ->registerService(service, QDBusConnectionInterface::DontQueueService,
                              QDBusConnectionInterface::DontAllowReplacement)
            .value() != QDBusConnectionInterface::ServiceRegistered)
        return platform::Status::Error("the bus name " + service.toStdString() + " is taken: another host runs");
    host->m_thread = new QThread;
    host->m_thread->setObjectName(QStringLiteral("zelwork-suite"));
    host->m_server = server.release();
    // Registered before it moves: what Qt attaches to it moves along to the host's thread.
    const bool registered =
        conn.registerVirtualObject(QLatin1String(SuiteBus::kRootPath), host->m_server, QDBusConnection::SubPath);
    host->m_server->moveToThread(host->m_thread);
    host->m_thread->start();
    // The thread is already running at this point. On this failure the host is dropped, and its
    // destructor, seeing m_server set, unregisters, stops the thread and deletes the server.
    if (!registered) {
        conn.unregisterService(service);
        return platform::Status::Error("cannot serve " + std::string(SuiteBus::kRootPath) + " on the bus");
    }
    *out = std::move(host);
    return platform::Status::Ok();
}

SuiteHost::~SuiteHost() {
    if (m_server == nullptr)
        return;
    QDBusConnection conn = m_connectionName.empty() ? QDBusConnection::sessionBus()
                                                    : QDBusConnection(QString::fromStdString(m_connectionName));
    // The root tree is unregistered first, so no further call is routed to the server while it
    // shuts down. The thread is stopped and joined before the server is deleted here, off its own
    // thread.
    conn.unregisterObject(QLatin1String(SuiteBus::kRootPath), QDBusConnection::UnregisterTree);
    onHostThread([this] { m_server->shutdown(); });
    m_thread->quit();
    m_thread->wait();
    delete m_server;
    delete m_thread;
    if (!m_connectionName.empty())
        QDBusConnection::disconnectFromBus(QString::fromStdString(m_connectionName));
}

platform::Status SuiteHost::Attach(PhoneConfig config, int32_t* connectionId) {
    platform::Status status = platform::Status::Ok();
    onHostThread([&] { status = m_server->attach(std::move(config), connectionId); });
    return status;
}

bool SuiteHost::Detach(int32_t connectionId) {
    bool detached = false;
    onHostThread([&] { detached = m_server->detach(connectionId); });
    return detached;
}

std::vector<PhoneSummary> SuiteHost::Phones() {
    std::vector<PhoneSummary> out;
    onHostThread([&] { out = m_server->phones(); });
    return out;
}

void SuiteHost::OpenConnection(uint32_t connection) {
    onHostThread([&] { m_server->openConnection(connection); });
}

std::unique_ptr<platform::suite::IHandedOverObject> SuiteHost::HandedOverObjectFor(uint32_t connection) {
    std::optional<HandedOverObject> handed;
    onHostThread([&] { handed = m_server->handedOverFor(connection); });
    if (!handed)
        return nullptr;
    // Only the lookup runs on the host's thread. The client is made on the caller's thread with
    // the host's connection name, which is empty when the shared session connection is used.
    return platform::suite::ConnectHandedOverObject({handed->owner, m_connectionName}, handed->path);
}

std::vector<HandedOverObject> SuiteHost::HandedOver() {
    std::vector<HandedOverObject> out;
    onHostThread([&] { out = m_server->handedOver(); });
    return out;
}

std::vector<uint32_t> SuiteHost::AnnouncedProcesses() {
    std::vector<uint32_t> out;
    onHostThread([&] { out = m_server->announced(); });
    return out;
}

}  // namespace zelwork
