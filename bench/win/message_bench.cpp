// Window messages between two processes over the session bus (a private one started here),
// against two floors doing the same work in the same run:
//   - bare QtDBus: a method call to a plain D-Bus object in the peer (what any Qt program pays
//     for the bus), and one-way method calls for posts;
//   - a raw socket pair: the cheapest two-process round trip and one-way stream there is.
// A sent message's round trip reports its median and 99th percentile latency; posts report
// their throughput (a batch of 1000, answered once the peer has handled the last one).
//
//   build/h15rel/bin/bench_winmsg [--benchmark_repetitions=N]
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <vector>

#include "bench/ratio_main.h"
#include "platform/win/testing/child_process.h"
#include "platform/win/testing/private_bus.h"
#include "platform/win/window.h"
#include "platform/win/window_messages.h"

using namespace platform;

namespace {

// The number of posts in each one-way batch; at the end of a batch the peer's count must equal
// this, and the closing marker or flush request is not counted.
constexpr int kBatch = 1000;

// The fixed-size unit sent over the socket pair. Kind 0 asks for value to be echoed, kind 1 is a
// one-way record, and kind 2 closes a batch; the answer to kind 2 is checked against kBatch.
struct Record {
    int64_t kind;
    int64_t value;
};

// Both are set in main before any benchmark runs: the peer's window handle comes from its "ready"
// line, and g_socket is our end of the socket pair.
HWND g_peer = 0;
int g_socket = -1;

// Writes one whole record, then reads until a whole record has come back, since a stream read may
// return fewer bytes; a short write, an error or end of stream aborts the process instead of
// letting a broken run report a time.
void exchange(const Record& out, Record& in) {
    if (::write(g_socket, &out, sizeof out) != static_cast<ssize_t>(sizeof out)) {
        std::abort();
    }
    size_t got = 0;
    while (got < sizeof in) {
        const ssize_t n = ::read(g_socket, reinterpret_cast<char*>(&in) + got, sizeof in - got);
        if (n <= 0) {
            std::abort();
        }
        got += static_cast<size_t>(n);
    }
}

// Median and 99th percentile of the per-call latencies, in microseconds, as counters.
template <typename Call>
void roundTrips(benchmark::State& state, Call call) {
    // The vector is reserved up front so that growing it stays out of the benchmark loop for up to
    // 200000 iterations.
    std::vector<double> micros;
    micros.reserve(200000);
    for (auto _ : state) {
        // Only call() is timed; storing the sample happens outside the measured span.
        const auto t0 = std::chrono::steady_clock::now();
        call();
        micros.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count());
    }
    std::sort(micros.begin(), micros.end());
    if (!micros.empty()) {
        // This is the upper median: with 10 samples, it takes index 5 of the sorted list.
        state.counters["median_us"] = micros[micros.size() / 2];
        // The index is size * 99 / 100, clamped to the last element: 1000 samples give index 990,
        // and a single sample gives index 0.
        state.counters["p99_us"] = micros[std::min(micros.size() - 1, micros.size() * 99 / 100)];
    }
    // Each call counts as one item, so items per second is calls per second.
    state.SetItemsProcessed(state.iterations());
}

// setAutoStartService(false) keeps the bus from trying to start a service for the name, so the
// peer must already own it.
QDBusMessage bareCall(const char* member) {
    QDBusMessage m = QDBusMessage::createMethodCall(QStringLiteral("org.orvane.ZelBench.Echo"), QStringLiteral("/Echo"),
                                                    QStringLiteral("org.orvane.ZelBench"), QLatin1String(member));
    m.setAutoStartService(false);
    return m;
}

void BM_SendMessage(benchmark::State& state) {
    const UINT echo = RegisterWindowMessage("ZELM_BENCH_ECHO");
    LPARAM i = 0;
    roundTrips(state, [&] {
        ++i;
        // The counter goes up on every call, so a reply that is stale or belongs to another call
        // shows up as a wrong answer.
        if (SendMessage(g_peer, echo, 0, i) != i) {
            state.SkipWithError("wrong answer");
        }
    });
}

void BM_BareDbusCall(benchmark::State& state) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    qlonglong i = 0;
    roundTrips(state, [&] {
        QDBusMessage m = bareCall("Echo");
        m << ++i;
        // The call blocks for at most 5000 ms; a timeout or error reply has no first argument,
        // which reads as 0, and since i is never 0 here it counts as a wrong answer.
        const QDBusMessage reply = bus.call(m, QDBus::Block, 5000);
        if (reply.arguments().value(0).toLongLong() != i) {
            state.SkipWithError("wrong answer");
        }
    });
}

void BM_SocketPairRoundTrip(benchmark::State& state) {
    int64_t i = 0;
    roundTrips(state, [&] {
        Record in{};
        exchange({0, ++i}, in);
        if (in.value != i) {
            state.SkipWithError("wrong answer");
        }
    });
}

void BM_PostMessage(benchmark::State& state) {
    const UINT post = RegisterWindowMessage("ZELM_BENCH_POST");
    // The window the peer reports back to: its DONE handler stores the lParam, which is the count
    // the peer saw, and ends the message loop below.
    Window home("ZelBenchHome");
    LPARAM counted = 0;
    home.OnMessage(RegisterWindowMessage("ZELM_BENCH_DONE"), [&](WPARAM, LPARAM l) {
        counted = l;
        PostQuitMessage(0);
        return LRESULT{0};
    });
    for (auto _ : state) {
        for (int i = 0; i < kBatch; ++i) {
            // wParam carries this window's handle, and lParam carries the index of the post.
            PostMessage(g_peer, post, home.handle(), i);
        }
        // The -1 posted after the batch closes it; the loop below ends only when the peer's DONE
        // answer arrives.
        PostMessage(g_peer, post, home.handle(), -1);
        RunMessageLoop();
        if (counted != kBatch) {
            state.SkipWithError("posts lost");
        }
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
}

void BM_BareDbusSend(benchmark::State& state) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    for (auto _ : state) {
        for (int i = 0; i < kBatch; ++i) {
            QDBusMessage m = bareCall("Note");
            m << static_cast<qlonglong>(i);
            // This is one-way: send returns without waiting for the peer.
            bus.send(m);
        }
        // A blocking call sent after the notes on the same connection; the first argument of its
        // reply must be the number of notes the peer handled, which is kBatch.
        const QDBusMessage reply = bus.call(bareCall("Flush"), QDBus::Block, 5000);
        if (reply.arguments().value(0).toLongLong() != kBatch) {
            state.SkipWithError("sends lost");
        }
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
}

void BM_SocketPairOneWay(benchmark::State& state) {
    for (auto _ : state) {
        for (int i = 0; i < kBatch; ++i) {
            // Kind 1 records get no answer, and all of them come before the kind 2 request in the
            // stream.
            const Record r{1, i};
            if (::write(g_socket, &r, sizeof r) != static_cast<ssize_t>(sizeof r)) {
                std::abort();
            }
        }
        Record in{};
        exchange({2, 0}, in);
        if (in.value != kBatch) {
            state.SkipWithError("records lost");
        }
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
}

// Real time is used because most of the work happens in the peer and in the kernel, outside this
// thread's CPU time.
BENCHMARK(BM_SendMessage)->UseRealTime();
BENCHMARK(BM_BareDbusCall)->UseRealTime();
BENCHMARK(BM_SocketPairRoundTrip)->UseRealTime();
BENCHMARK(BM_PostMessage)->UseRealTime();
BENCHMARK(BM_BareDbusSend)->UseRealTime();
BENCHMARK(BM_SocketPairOneWay)->UseRealTime();

// Each ratio pairs a window-message benchmark with a floor measured in the same run.
ZEL_BENCH_RATIO("SendMessage vs bare D-Bus call", "BM_SendMessage", "BM_BareDbusCall");
ZEL_BENCH_RATIO("SendMessage vs socket pair", "BM_SendMessage", "BM_SocketPairRoundTrip");
ZEL_BENCH_RATIO("PostMessage vs bare D-Bus send", "BM_PostMessage", "BM_BareDbusSend");
ZEL_BENCH_RATIO("PostMessage vs socket pair", "BM_PostMessage", "BM_SocketPairOneWay");

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    platform::testing::PrivateSessionBus bus;  // never the machine's bus
    if (!bus.ok()) {
        std::fprintf(stderr, "bench_winmsg: cannot start a private session bus\n");
        return 1;
    }
    QCoreApplication app(argc, argv);
    int pair[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, pair) != 0) {
        return 1;
    }
    ::fcntl(pair[0], F_SETFD, FD_CLOEXEC);  // ours; pair[1] is inherited by the peer
    g_socket = pair[0];
    auto peer = std::make_unique<platform::testing::ChildProcess>(BENCH_WINMSG_PEER,
                                                                  std::vector<std::string>{std::to_string(pair[1])});
    ::close(pair[1]);
    const auto ready = peer->readLine();
    // The peer's first line must start with "ready "; rfind at position 0 works as a prefix test.
    if (!ready || ready->rfind("ready ", 0) != 0) {
        std::fprintf(stderr, "bench_winmsg: the peer did not start\n");
        return 1;
    }
    // The text after "ready " is the peer window's handle in decimal; anything other than a number
    // there makes std::stoul throw.
    g_peer = static_cast<HWND>(std::stoul(ready->substr(6)));

    zelbench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printRatios();
    benchmark::Shutdown();
    peer.reset();  // killed and reaped before the bus goes
    return 0;
}
