// A first (slow) e-mail session of N messages on each side with the phone reached as the e-mail
// program reaches it -- the host's connection manager on the session bus, a port, CmAdaptor,
// OBEX, a Unix socket to `phonesim serve` in a process of its own -- against the same session
// in-process: the overhead of the real path as a time ratio (goal: at most 1.2).
// Run: build/h17rel/bin/bench_host_email_session [N] [TXMTU]   (defaults 2000, 65535)
// It starts a private session bus of its own for the host.
#include <QCoreApplication>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "bench/email_bench_world.h"
#include "platform/win/testing/child_process.h"
#include "platform/win/testing/private_bus.h"
#include "tools/zelsync/email_session.h"
#include "tools/zelsync/host_phone_link.h"
#include "tools/zelwork/suite_host.h"

namespace {

[[noreturn]] void fail(const std::string& why) {
    std::fprintf(stderr, "bench_host_email_session: %s\n", why.c_str());
    std::exit(1);
}

// A fresh world of `count` messages on each side, then one first session; its seconds.
double firstSession(int count, bool throughHost, const std::string& txmtu) {
    EmailBenchWorld world;
    if (!world.fill(count))
        fail("cannot make or fill the stores");
    zelsync::EmailSessionOptions options = world.options();
    // The host and the phone's process are set up before the clock starts.
    std::unique_ptr<platform::testing::ChildProcess> phonesim;
    std::unique_ptr<zelwork::SuiteHost> host;
    std::unique_ptr<zelsync::HostPhoneLink> link;
    if (throughHost) {
        const std::string socket = (world.root() / "phone.sock").string();
        phonesim = std::make_unique<platform::testing::ChildProcess>(
            PHONESIM_EXE, std::vector<std::string>{"serve", options.phoneDir.string(), "--socket", socket});
        if (phonesim->readLine().value_or("").rfind("serving on ", 0) != 0)
            fail("phonesim serve did not start");
        zelwork::SuiteHostOptions hostOptions;
        hostOptions.ownConnection = true;
        if (!zelwork::SuiteHost::Start(std::move(hostOptions), &host).ok())
            fail("the host cannot start");
        zelwork::PhoneConfig config = zelwork::DefaultPhoneConfig({zelwork::LineKind::kUnixSocket, socket});
        config.properties["TXMTU"] = txmtu;
        int32_t id = 0;
        if (!host->Attach(config, &id).ok() || !zelsync::HostPhoneLink::Open(id, &link).ok())
            fail("the phone cannot be attached to the host");
        options.reach = zelsync::PhoneReach::kTransport;
        options.transport = &link->transport();
    }
    const auto start = std::chrono::steady_clock::now();
    const zelsync::EmailSessionReport r = zelsync::RunEmailSession(options);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!r.error.empty() || r.syncResult != 1)
        fail("session failed: " + r.error + " " + r.phone.error);
    const auto& p = r.pairings.at(0);
    std::printf("%-12s %8.3f s, %d to the phone, %d to the PC\n", throughHost ? "host+OBEX:" : "in-process:", seconds,
                p.toPhone.done.total(), p.toPc.done.total());
    return seconds;
}

}  // namespace

int main(int argc, char** argv) {
    std::setvbuf(stdout, nullptr, _IOLBF, 0);  // each session's line as it ends, also into a file
    const int count = argc > 1 ? std::atoi(argv[1]) : 2000;
    const long txmtu = argc > 2 ? std::atol(argv[2]) : 65535;
    if (count < 1 || txmtu < 255 || txmtu > 65535) {
        std::fprintf(stderr, "usage: bench_host_email_session [N] [TXMTU 255..65535]\n");
        return 2;
    }
    platform::testing::PrivateSessionBus bus;
    if (!bus.ok())
        fail("cannot start a private session bus (is dbus-daemon installed?)");
    QCoreApplication app(argc, argv);
    std::printf("first session, %d messages of ~5 KB on each side, TXMTU %ld\n", count, txmtu);
    // Twice each, alternating, and the better of each: the first run also warms the caches.
    double inProcess = 1e9;
    double host = 1e9;
    for (int round = 0; round < 2; ++round) {
        inProcess = std::min(inProcess, firstSession(count, false, "65535"));
        host = std::min(host, firstSession(count, true, std::to_string(txmtu)));
    }
    std::printf("\nhost+OBEX / in-process time: %.3f (goal <= 1.2)\n", host / inProcess);
    return 0;
}
