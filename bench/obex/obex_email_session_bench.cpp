// A first (slow) e-mail session of N messages on each side with the phone reached through its
// OBEX server front over a socket pair, against the same session in-process: the overhead of
// the real path as a time ratio (goal: at most 1.2).
// Run: build/h17rel/bin/bench_obex_email_session [N] [PACKET]   (defaults 2000, 65535)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "bench/email_bench_world.h"
#include "tools/zelsync/email_session.h"

namespace {

// A fresh world of `count` messages on each side, then one first session; its seconds.
double firstSession(int count, zelsync::PhoneReach reach, uint16_t packet) {
    EmailBenchWorld world;
    if (!world.fill(count))
        std::exit(1);
    zelsync::EmailSessionOptions options = world.options();
    options.reach = reach;
    options.obexPacketSize = packet;
    const auto start = std::chrono::steady_clock::now();
    const zelsync::EmailSessionReport r = zelsync::RunEmailSession(options);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!r.error.empty() || r.syncResult != 1) {
        std::fprintf(stderr, "session failed: %s %s\n", r.error.c_str(), r.phone.error.c_str());
        std::exit(1);
    }
    const auto& p = r.pairings.at(0);
    std::printf("%-12s %8.3f s, %d to the phone, %d to the PC, %d+%d SyncML messages\n",
                reach == zelsync::PhoneReach::kInProcess ? "in-process:" : "OBEX:", seconds, p.toPhone.done.total(),
                p.toPc.done.total(), r.phone.messagesIn, r.phone.messagesOut);
    return seconds;
}

}  // namespace

int main(int argc, char** argv) {
    std::setvbuf(stdout, nullptr, _IOLBF, 0);  // each session's line as it ends, also into a file
    const int count = argc > 1 ? std::atoi(argv[1]) : 2000;
    const long packet = argc > 2 ? std::atol(argv[2]) : 65535;
    if (count < 1 || packet < 255 || packet > 65535) {
        std::fprintf(stderr, "usage: bench_obex_email_session [N] [PACKET 255..65535]\n");
        return 2;
    }
    std::printf("first session, %d messages of ~5 KB on each side, OBEX packets of %ld bytes\n", count, packet);
    // Twice each, alternating, and the better of each: the first run also warms the caches.
    double inProcess = 1e9;
    double obex = 1e9;
    for (int round = 0; round < 2; ++round) {
        inProcess = std::min(inProcess, firstSession(count, zelsync::PhoneReach::kInProcess, 65535));
        obex = std::min(obex, firstSession(count, zelsync::PhoneReach::kObexSocketPair, static_cast<uint16_t>(packet)));
    }
    std::printf("\nOBEX / in-process time: %.3f (goal <= 1.2)\n", obex / inProcess);
    return 0;
}
