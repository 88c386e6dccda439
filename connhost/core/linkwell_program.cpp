#include "connhost/core/linkwell_program.h"

#include <unistd.h>

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusServiceWatcher>

#include "connhost/core/linkwell_host.h"
#include "connhost/core/object_server.h"
#include "platform/dump/crash_handler.h"
#include "platform/suite/suite_bus.h"
#include "platform/suite/suite_client.h"
#include "platform/win/debug_out.h"
#include "platform/win/stop_signals.h"
#include "platform/win/window_messages.h"

namespace linkwell {

using platform::suite::SuiteBus;

namespace {

constexpr const char* kTag = "Linkwell";

void quit() {
    platform::PostQuitMessage(0);
}

// Runs the message loop until a quit; the component leaving the bus is one.
void serveUntilQuit(QDBusConnection conn) {
    const QString component = QLatin1String(SuiteBus::kService);
    QDBusServiceWatcher watcher(component, conn, QDBusServiceWatcher::WatchForUnregistration);
    QObject::connect(&watcher, &QDBusServiceWatcher::serviceUnregistered, [](const QString&) { quit(); });
    if (!conn.interface()->isServiceRegistered(component).value())
        quit();  // gone before the watch began
    (void)platform::RunMessageLoop();  // its code is the quit's 0; the program's code is 0 anyway
}

}  // namespace

int RunLinkwell(const std::string& commandLine) {
    platform::DebugOutTagged(kTag, "Linkwell(+) : %s", commandLine.c_str());
    (void)platform::RegisterCrashHandler("ZEL", "Linkwell");  // the program runs on without one
    {
        // A stop before the loop runs is kept and ends the loop as soon as it starts.
        const std::unique_ptr<platform::QuitOnStopSignals> stop = platform::QuitOnStopSignals::Install(0);
        QDBusConnection conn = QDBusConnection::sessionBus();
        ObjectServer server(conn, QLatin1String(SuiteBus::kService), quit);
        LinkwellParts parts;
        parts.connectComponent = [] { return platform::suite::ConnectConnectionComponent(); };
        parts.publisher = &server;
        parts.pid = static_cast<uint32_t>(::getpid());
        LinkwellHost host(std::move(parts));
        if (host.Start(commandLine) == LinkwellOutcome::kServing)
            serveUntilQuit(conn);
    }
    platform::DebugOutTagged(kTag, "Linkwell(-)");
    return 0;
}

}  // namespace linkwell
