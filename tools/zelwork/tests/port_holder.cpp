// Another program of the suite in the host's tests: takes the port of connection argv[1] and
// holds it, printing "held" (or "refused <result>"), until it is killed.
#include <unistd.h>

#include <QCoreApplication>
#include <cstdio>
#include <cstdlib>

#include "platform/suite/suite_client.h"

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    using namespace platform::suite;
    const int32_t connection = argc > 1 ? std::atoi(argv[1]) : 1;
    std::unique_ptr<IConnectionManager> manager = ConnectConnectionManager();
    std::unique_ptr<ICmClient> client;
    std::unique_ptr<ICmPort> port;
    SuiteResult r = manager ? manager->CreateClient(static_cast<uint32_t>(::getpid()), &client) : kSuiteBusFailed;
    if (r == kSuiteOk)
        r = client->GetPort(connection, static_cast<uint32_t>(::getpid()), &port);
    if (r == kSuiteOk)
        r = port->Acquire(0);
    std::printf(r == kSuiteOk ? "held\n" : "refused %d\n", r);
    std::fflush(stdout);
    for (;;)
        ::pause();
}
