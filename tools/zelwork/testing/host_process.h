// Test fixture piece: the zelwork program as a person drives it, with its stdin and stdout on
// pipes; killed and reaped when the object goes, so a failing test leaves no host behind.
#pragma once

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

extern char** environ;

namespace zelwork::testing {

class HostProcess {
public:
    // Starts the program `exe` with `args`.
    HostProcess(std::string exe, std::vector<std::string> args) {
        int in[2];
        int out[2];
        if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0)
            return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        args.insert(args.begin(), exe);
        std::vector<char*> argv;
        for (std::string& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        if (posix_spawn(&m_pid, exe.c_str(), &actions, nullptr, argv.data(), environ) != 0)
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
    HostProcess(const HostProcess&) = delete;
    HostProcess& operator=(const HostProcess&) = delete;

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

}  // namespace zelwork::testing
