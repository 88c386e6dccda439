// The `zelsync` program itself serving over loopback: ten connections that send their request
// head a byte every two seconds neither keep a real client from completing its session nor
// keep SIGTERM from stopping the server; and the server's memory stays flat over a thousand
// sessions. Every loop and wait is bounded.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/http/testing/raw_client.h"
#include "platform/win/testing/child_process.h"
#include "platform/win/testing/scoped_root.h"
#include "tools/zelsync/testing/card_folder.h"
#include "tools/zelsync/testing/sync_client.h"

namespace {

using namespace std::chrono_literals;
using platform::http::testing::RawClient;
using platform::http::testing::StatusOf;
using zelsync::testing::BasicAuth;
using zelsync::testing::SyncClient;
using zelsync::testing::VCard;

constexpr const char* kCredential = "user:pw";

// `zelsync serve --auth basic` on a fresh card folder and data directory (ZEL_ROOT), on a free
// port of 127.0.0.1, with its output read line by line.
class ServeProcess {
public:
    ServeProcess() {
        std::filesystem::create_directories(folder());
        m_child = std::make_unique<platform::testing::ChildProcess>(
            ZELSYNC_EXE,
            std::vector<std::string>{"serve", "--listen", "127.0.0.1:0", "--store", "vcard:" + folder().string(),
                                     "--uri", "Contacts", "--user", kCredential, "--auth", "basic"});
        const std::string marker = " at http://127.0.0.1:";
        for (int i = 0; i < 10; ++i) {
            const std::optional<std::string> line = m_child->readLine();
            if (!line)
                break;
            if (const size_t at = line->find(marker); at != std::string::npos) {
                m_port = static_cast<uint16_t>(std::stoi(line->substr(at + marker.size())));
                break;
            }
        }
    }

    bool started() const { return m_port != 0; }
    uint16_t port() const { return m_port; }
    platform::testing::ChildProcess& process() { return *m_child; }
    std::filesystem::path folder() const { return m_root.path() / "cards"; }
    void writeCard(const std::string& name, const std::string& bytes) const {
        zelsync::testing::WriteCard(folder(), name, bytes);
    }
    size_t cardCount() const { return zelsync::testing::CountCards(folder()); }
    // Reads the lines the server has written so far (one per session), so its output pipe
    // never fills; returns how many.
    size_t drainOutput() {
        size_t lines = 0;
        while (m_child->readLine(5ms))
            ++lines;
        return lines;
    }
    // A "Vm...:" figure of the server's /proc/PID/status, in kB; -1 when missing.
    long statusKb(const std::string& field) const {
        std::ifstream in("/proc/" + std::to_string(m_child->pid()) + "/status");
        for (std::string line; std::getline(in, line);) {
            if (line.rfind(field + ":", 0) == 0)
                return std::strtol(line.c_str() + field.size() + 1, nullptr, 10);
        }
        return -1;
    }

private:
    platform::testing::ScopedZelRoot m_root;
    std::unique_ptr<platform::testing::ChildProcess> m_child;  // killed and reaped when it goes
    uint16_t m_port = 0;
};

// One whole slow-sync session of a small client; true when every message was answered and
// the session ended with the server's acknowledgement of the client's maps.
bool runSession(uint16_t port, const std::string& sessionId, size_t* received = nullptr) {
    SyncClient client(port, "IMEI:small", sessionId);
    const auto cred = BasicAuth(kCredential);
    auto first = client.slowAlert(&cred);
    const zelsync::testing::Answer accepted = client.post(first);
    if (accepted.headerCode() != 212)
        return false;
    const auto cards = client.syncAfter(accepted, {});
    if (received != nullptr)
        *received = cards.size();
    return client.lastAnswer().status == 200;
}

// Ten connections from one address send their request heads a byte every two seconds: no
// timeout between reads ever fires, so only the per-client bound and the request deadline
// (60 s) limit them. Four of them hold workers, the other six are refused at once; a real
// client from another address completes its session meanwhile; and SIGTERM ends the server
// at once although the four still hold their workers (before, each read's timeout restarted
// with every byte and the stop waited for them).
TEST(ServeProcessTest, SlowClientsBlockNeitherARealSessionNorTheStop) {
    ServeProcess server;
    ASSERT_TRUE(server.started());
    server.writeCard("a.vcf", VCard("Server Card"));

    std::atomic<bool> done{false};
    std::atomic<bool> firstRound{false};
    std::atomic<int> open{0};
    std::atomic<int> refused{0};
    std::thread slow([&] {
        std::vector<std::unique_ptr<RawClient>> clients;
        for (int i = 0; i < 10; ++i)
            clients.push_back(std::make_unique<RawClient>(server.port(), "127.0.0.9"));
        std::vector<bool> gone(clients.size(), false);
        const std::string head = "POST /sync HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Slow: " + std::string(200, 's');
        // At most 60 rounds (two minutes): past the request deadline, so a server that waits
        // for these clients shows as one that does not stop.
        for (size_t round = 0; round < 60 && !done; ++round) {
            const auto roundEnd = std::chrono::steady_clock::now() + 2s;
            int openNow = 0;
            for (size_t i = 0; i < clients.size(); ++i) {
                if (gone[i])
                    continue;
                if (!clients[i]->send(std::string(1, head[round % head.size()]))) {
                    gone[i] = true;
                    continue;
                }
                const std::string answer = clients[i]->receiveUntilClosed(1ms);
                if (StatusOf(answer) == 503)
                    ++refused;
                if (clients[i]->closed()) {
                    gone[i] = true;
                    continue;
                }
                ++openNow;
            }
            open = openNow;
            firstRound = true;
            while (!done && std::chrono::steady_clock::now() < roundEnd)
                std::this_thread::sleep_for(50ms);
        }
    });
    struct Join {
        std::atomic<bool>& done;
        std::thread& thread;
        ~Join() {
            done = true;
            thread.join();
        }
    } join{done, slow};

    for (int i = 0; i < 400 && !firstRound; ++i)
        std::this_thread::sleep_for(50ms);
    ASSERT_TRUE(firstRound);
    EXPECT_EQ(refused.load(), 6) << "one address holds at most four connections";

    size_t received = 0;
    EXPECT_TRUE(runSession(server.port(), "1", &received)) << "the real client's session did not complete";
    EXPECT_EQ(received, 1u);
    EXPECT_EQ(open.load(), 4) << "the slow clients no longer held their workers when the session ended";

    server.process().kill(SIGTERM);
    // Bounded: the held connections would last until the 60 s request deadline.
    const std::optional<int> status = server.process().waitFor(20s);
    ASSERT_TRUE(status.has_value()) << "SIGTERM did not stop the server while slow clients held connections";
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << "wait status " << *status;
}

// A thousand sessions of a small client: what the server holds after the hundredth and after
// the thousandth session differs by no more than allocator noise. The sanitizer build keeps
// freed blocks aside in a quarantine (hundreds of MB), which would make the resident size
// follow the amount of traffic instead of what the server keeps: the server runs without one.
TEST(ServeProcessTest, MemoryStaysFlatOverAThousandSessions) {
    std::string asan = std::getenv("ASAN_OPTIONS") != nullptr ? std::getenv("ASAN_OPTIONS") : "";
    const std::string saved = asan;
    asan += std::string(asan.empty() ? "" : ":") + "quarantine_size_mb=0:thread_local_quarantine_size_kb=0";
    ::setenv("ASAN_OPTIONS", asan.c_str(), 1);
    ServeProcess server;
    if (saved.empty())
        ::unsetenv("ASAN_OPTIONS");
    else
        ::setenv("ASAN_OPTIONS", saved.c_str(), 1);
    ASSERT_TRUE(server.started());
    server.writeCard("a.vcf", VCard("First Card"));
    server.writeCard("b.vcf", VCard("Second Card"));

    long rssAt100 = 0;
    long hwmAt100 = 0;
    for (int session = 1; session <= 1000; ++session) {
        ASSERT_TRUE(runSession(server.port(), std::to_string(session))) << "session " << session;
        server.drainOutput();
        if (session == 100) {
            rssAt100 = server.statusKb("VmRSS");
            hwmAt100 = server.statusKb("VmHWM");
        }
    }
    const long rssAt1000 = server.statusKb("VmRSS");
    const long hwmAt1000 = server.statusKb("VmHWM");
    std::printf("zelsync serve: VmRSS %ld kB after 100 sessions, %ld kB after 1000; VmHWM %ld kB, %ld kB\n", rssAt100,
                rssAt1000, hwmAt100, hwmAt1000);
    ASSERT_GT(rssAt100, 0);
    // 4 MB over 900 sessions: a leak of 5 kB a session shows; allocator noise does not.
    EXPECT_LT(rssAt1000 - rssAt100, 4 * 1024);
    EXPECT_LT(hwmAt1000 - hwmAt100, 4 * 1024);
    EXPECT_EQ(server.cardCount(), 2u);

    server.process().kill(SIGTERM);
    const std::optional<int> status = server.process().waitFor(60s);
    ASSERT_TRUE(status.has_value());
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << "wait status " << *status;
}

}  // namespace
