// The zelwork program as the suite's programs and a person meet it: its window found by class,
// the window-message answers a child program expects, commands on stdin, the single-instance
// mutex.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "platform/win/suite_messages.h"
#include "platform/win/window.h"
#include "platform/win/window_messages.h"

extern char** environ;

namespace {

using namespace platform;

// zelwork with its stdin and stdout on pipes; killed and reaped when the object goes.
class HostProcess {
public:
    explicit HostProcess(std::vector<std::string> args) {
        int in[2];
        int out[2];
        if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0)
            return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        args.insert(args.begin(), ZELWORK_EXE);
        std::vector<char*> argv;
        for (std::string& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        if (posix_spawn(&m_pid, ZELWORK_EXE, &actions, nullptr, argv.data(), environ) != 0)
            m_pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        ::close(in[0]);
        ::close(out[1]);
        m_in = in[1];
        m_out = out[0];
    }
    ~HostProcess() {
        if (m_pid > 0 && !m_reaped) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
        ::close(m_in);
        ::close(m_out);
    }

    void command(const std::string& line) {
        ASSERT_EQ(::write(m_in, (line + "\n").data(), line.size() + 1), (ssize_t)line.size() + 1);
    }

    // The next line that starts with `prefix` (others are skipped), pumping this thread's messages
    // while waiting; nullopt after 20 s or at the end of the output.
    std::optional<std::string> lineStarting(const std::string& prefix) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (std::chrono::steady_clock::now() < deadline) {
            for (size_t nl; (nl = m_buffer.find('\n')) != std::string::npos;) {
                const std::string line = m_buffer.substr(0, nl);
                m_buffer.erase(0, nl + 1);
                if (line.rfind(prefix, 0) == 0)
                    return line;
            }
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            pollfd p{m_out, POLLIN, 0};
            if (::poll(&p, 1, 10) <= 0)
                continue;
            char chunk[512];
            const ssize_t n = ::read(m_out, chunk, sizeof chunk);
            if (n <= 0)
                return std::nullopt;
            m_buffer.append(chunk, static_cast<size_t>(n));
        }
        return std::nullopt;
    }

    int exitCode() {
        int status = 0;
        ::waitpid(m_pid, &status, 0);
        m_reaped = true;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

private:
    pid_t m_pid = -1;
    int m_in = -1;
    int m_out = -1;
    bool m_reaped = false;
    std::string m_buffer;
};

// Pumps this thread's messages until `done` or 20 s.
template <typename F>
bool pumpUntil(F done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done() && std::chrono::steady_clock::now() < deadline)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return done();
}

TEST(ZelworkProgramTest, AnswersAChildProgramAsTheMainProgramDoes) {
    ASSERT_TRUE(RegisterSuiteMessages());
    HostProcess host({});
    const std::optional<std::string> started = host.lineStarting("zelwork window ");
    ASSERT_TRUE(started.has_value());
    const HWND main = static_cast<HWND>(std::stoul(started->substr(15)));
    EXPECT_EQ(FindWindow(kMainWindowClass), main);

    // The child's frame, as the e-mail program's.
    Window frame("SALTMARSH_V1.0", "E-mailSync");
    const UINT getAppHwnd = RegisterWindowMessage("ZELM_GETAPPHWND");
    const UINT syncEnable = RegisterWindowMessage("ZEL_SYNC_ENABLE");
    const UINT canClose = RegisterWindowMessage("ZELM_CANCLOSE");
    HWND accessWindow = 0;
    bool closeAsked = false;
    bool appClose = false;
    frame.OnMessage(getAppHwnd, [&](WPARAM, LPARAM l) {
        accessWindow = static_cast<HWND>(l);
        return LRESULT{0};
    });
    frame.OnMessage(RegisterWindowMessage("ZELM_APPCLOSE"), [&](WPARAM, LPARAM) {
        appClose = true;
        return LRESULT{0};
    });
    frame.OnMessage(canClose, [&](WPARAM, LPARAM) {
        closeAsked = true;
        PostMessage(main, canClose, 3, static_cast<LPARAM>(frame.handle()));  // a sync runs
        return LRESULT{0};
    });

    EXPECT_EQ(SendMessage(main, WM_APP, frame.handle()), 1);
    host.command("show off");
    ASSERT_TRUE(host.lineStarting("show off"));
    EXPECT_EQ(SendMessage(main, WM_APP, frame.handle()), 0);
    // The answer comes as a message of its own, before the send returns.
    EXPECT_EQ(SendMessageEx(main, getAppHwnd, 7, static_cast<LPARAM>(frame.handle())).delivered, true);
    EXPECT_EQ(accessWindow, main);
    EXPECT_EQ(SendMessage(accessWindow, syncEnable, 0, static_cast<LPARAM>(frame.handle())), 0);
    host.command("busy on");
    ASSERT_TRUE(host.lineStarting("busy on"));
    EXPECT_EQ(SendMessage(accessWindow, syncEnable, 0, static_cast<LPARAM>(frame.handle())), 1);
    EXPECT_EQ(SendMessage(accessWindow, syncEnable, 1, static_cast<LPARAM>(frame.handle())), 0);

    host.command("post " + std::to_string(frame.handle()) + " ZELM_CANCLOSE");
    ASSERT_TRUE(pumpUntil([&] { return closeAsked; }));
    const std::string answer = "received ZELM_CANCLOSE wParam=3 lParam=" + std::to_string(frame.handle());
    EXPECT_EQ(host.lineStarting("received ZELM_CANCLOSE"), answer);

    ASSERT_TRUE(PostMessage(main, RegisterWindowMessage("ZELM_ASKCLOSE"), frame.handle(), 0));
    EXPECT_TRUE(pumpUntil([&] { return appClose; }));

    // A child program gets this window's handle last on its command line.
    host.command("start /bin/echo child");
    EXPECT_EQ(host.lineStarting("child"), "child WND:" + std::to_string(main));

    host.command("attach socket:/nonexistent/phone");
    EXPECT_TRUE(host.lineStarting("attach failed: "));
    host.command("phones");
    EXPECT_EQ(host.lineStarting("no phone"), "no phone attached");

    // One host at a time.
    HostProcess second({});
    EXPECT_TRUE(second.lineStarting("zelwork: another host runs"));
    EXPECT_EQ(second.exitCode(), 1);

    host.command("quit");
    EXPECT_EQ(host.exitCode(), 0);
}

}  // namespace
