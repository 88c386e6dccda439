// Test fixture piece: a helper program started as a child with its stdout on a pipe, read with
// bounded waits, and killed (SIGKILL) and reaped when the object goes, so a failing test never
// leaves a process behind.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <optional>
#include <string>
#include <vector>

extern char** environ;

namespace platform::testing {

class ChildProcess {
public:
    // Starts `program` with `args`; empty pid() when it could not be started.
    ChildProcess(const std::string& program, const std::vector<std::string>& args) {
        int out[2];
        if (::pipe2(out, O_CLOEXEC) != 0) {
            return;
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>(program.c_str()));
        for (const auto& a : args) {
            argv.push_back(const_cast<char*>(a.c_str()));
        }
        argv.push_back(nullptr);
        pid_t pid = -1;
        if (posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ) == 0) {
            m_pid = pid;
        }
        posix_spawn_file_actions_destroy(&actions);
        ::close(out[1]);
        m_out = out[0];
    }
    ~ChildProcess() {
        kill(SIGKILL);
        wait();
        if (m_out >= 0) {
            ::close(m_out);
        }
    }
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    pid_t pid() const { return m_pid; }

    // The next line the child writes (without "\n"); nullopt when none comes within `limit` or
    // the child closed its output.
    std::optional<std::string> readLine(std::chrono::milliseconds limit = std::chrono::seconds(20)) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        for (;;) {
            const size_t nl = m_buffer.find('\n');
            if (nl != std::string::npos) {
                std::string line = m_buffer.substr(0, nl);
                m_buffer.erase(0, nl + 1);
                return line;
            }
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (m_out < 0 || left.count() <= 0) {
                return std::nullopt;
            }
            pollfd p{m_out, POLLIN, 0};
            if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) {
                continue;
            }
            char chunk[256];
            const ssize_t n = ::read(m_out, chunk, sizeof chunk);
            if (n <= 0) {
                ::close(m_out);
                m_out = -1;
                continue;
            }
            m_buffer.append(chunk, static_cast<size_t>(n));
        }
    }

    void kill(int signal) {
        if (m_pid > 0 && !m_reaped) {
            ::kill(m_pid, signal);
        }
    }

    // Reaps the child if it ends within `limit`; its wait status, or nullopt when it was never
    // started or is still running.
    std::optional<int> waitFor(std::chrono::milliseconds limit) {
        if (m_pid <= 0) {
            return std::nullopt;
        }
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (!m_reaped) {
            const pid_t done = ::waitpid(m_pid, &m_status, WNOHANG);
            if (done == m_pid) {
                m_reaped = true;
            } else if (done < 0 && errno != EINTR) {
                return std::nullopt;
            } else if (std::chrono::steady_clock::now() >= deadline) {
                return std::nullopt;
            } else {
                ::usleep(20 * 1000);
            }
        }
        return m_status;
    }

    // Reaps the child (blocking); its wait status, or nullopt when it was never started.
    std::optional<int> wait() {
        if (m_pid <= 0) {
            return std::nullopt;
        }
        if (!m_reaped) {
            while (::waitpid(m_pid, &m_status, 0) < 0 && errno == EINTR) {
            }
            m_reaped = true;
        }
        return m_status;
    }

private:
    pid_t m_pid = -1;
    int m_out = -1;
    bool m_reaped = false;
    int m_status = 0;
    std::string m_buffer;
};

}  // namespace platform::testing
