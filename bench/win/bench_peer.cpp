// The other process of bench_winmsg. It serves, on the same session bus:
//   - a window "ZelBenchPeer": "ZELM_BENCH_ECHO" (sent) returns lParam; "ZELM_BENCH_POST"
//     (posted) is counted, and the one with lParam -1 is answered by posting
//     "ZELM_BENCH_DONE" (lParam = the count) to the window wParam;
//   - the same two on bare QtDBus, without our layer: org.orvane.ZelBench.Echo at /Echo,
//     Echo(x) -> x, Note(x) counted without a reply, Flush() -> the count;
//   - on the socket given as argv[1]: 16-byte records {kind, value}: kind 0 is echoed, kind 1
//     counted, kind 2 answered with the count.
// Prints "ready <window>" once all three can be reached.
#include <sys/socket.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "platform/win/window.h"
#include "platform/win/window_messages.h"

using namespace platform;

namespace {

class BareEcho : public QDBusVirtualObject {
public:
    QString introspect(const QString&) const override { return {}; }
    bool handleMessage(const QDBusMessage& msg, const QDBusConnection& conn) override {
        if (msg.member() == QLatin1String("Echo")) {
            conn.send(msg.createReply(msg.arguments()));
        } else if (msg.member() == QLatin1String("Note")) {
            ++m_count;
        } else if (msg.member() == QLatin1String("Flush")) {
            conn.send(msg.createReply(QVariant::fromValue(m_count)));
            m_count = 0;
        } else {
            return false;
        }
        return true;
    }

private:
    qlonglong m_count = 0;
};

struct Record {
    int64_t kind;
    int64_t value;
};

bool readRecord(int fd, Record& r) {
    size_t got = 0;
    while (got < sizeof r) {
        const ssize_t n = ::read(fd, reinterpret_cast<char*>(&r) + got, sizeof r - got);
        if (n <= 0) {
            return false;
        }
        got += static_cast<size_t>(n);
    }
    return true;
}

void socketPeer(int fd) {
    Record r{};
    int64_t count = 0;
    while (readRecord(fd, r)) {
        if (r.kind == 1) {
            ++count;
            continue;
        }
        if (r.kind == 2) {
            r.value = count;
            count = 0;
        }
        if (::write(fd, &r, sizeof r) != static_cast<ssize_t>(sizeof r)) {
            return;
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc < 2) {
        return 64;
    }
    std::thread(socketPeer, std::atoi(argv[1])).detach();

    BareEcho echo;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.registerVirtualObject(QStringLiteral("/Echo"), &echo) ||
        !bus.registerService(QStringLiteral("org.orvane.ZelBench.Echo"))) {
        return 2;
    }

    Window window("ZelBenchPeer");
    const UINT done = RegisterWindowMessage("ZELM_BENCH_DONE");
    long long posts = 0;
    window.OnMessage(RegisterWindowMessage("ZELM_BENCH_ECHO"), [](WPARAM, LPARAM l) { return l; });
    window.OnMessage(RegisterWindowMessage("ZELM_BENCH_POST"), [&](WPARAM w, LPARAM l) {
        if (l >= 0) {
            ++posts;
        } else {
            PostMessage(static_cast<HWND>(w), done, 0, static_cast<LPARAM>(posts));
            posts = 0;
        }
        return LRESULT{0};
    });
    std::printf("ready %u\n", window.handle());
    std::fflush(stdout);
    return RunMessageLoop();
}
