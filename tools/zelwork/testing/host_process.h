// Test fixture piece: the main program's stand-in host (`zelwork`), or a program it would start,
// as a child process with its stdin and stdout on pipes, read line by line while this thread's
// messages are handled (the host may send to the test's windows meanwhile); killed and reaped
// when the object goes.
#pragma once

#include <fcntl.h>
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
    HostProcess(const std::string& program, std::vector<std::string> args) {
        int in[2];
        int out[2];
        if (::pipe2(in, O_CLOEXEC) != 0) {
            return;
        }
        if (::pipe2(out, O_CLOEXEC) != 0) {
            ::close(in[0]);
            ::close(in[1]);
            return;
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        args.insert(args.begin(), program);
        std::vector<char*> argv;
        for (std::string& a : args) {
            argv.push_back(a.data());
        }
        argv.push_back(nullptr);
        if (posix_spawn(&m_pid, program.c_str(), &actions, nullptr, argv.data(), environ) != 0) {
            m_pid = -1;
        }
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
        if (m_in >= 0) {
            ::close(m_in);
        }
        if (m_out >= 0) {
            ::close(m_out);
        }
    }
    HostProcess(const HostProcess&) = delete;
    HostProcess& operator=(const HostProcess&) = delete;

    bool started() const { return m_pid > 0; }

    bool command(const std::string& line) {
        const std::string text = line + "\n";
        return ::write(m_in, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    }

    // The next line that starts with `prefix` (others are kept in lines()); nullopt after 20 s
    // or at the end of the output.
    std::optional<std::string> lineStarting(const std::string& prefix) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (std::chrono::steady_clock::now() < deadline) {
            for (size_t nl; (nl = m_buffer.find('\n')) != std::string::npos;) {
                const std::string line = m_buffer.substr(0, nl);
                m_buffer.erase(0, nl + 1);
                m_lines.push_back(line);
                if (line.rfind(prefix, 0) == 0) {
                    return line;
                }
            }
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            pollfd p{m_out, POLLIN, 0};
            if (::poll(&p, 1, 10) <= 0) {
                continue;
            }
            char chunk[512];
            const ssize_t n = ::read(m_out, chunk, sizeof chunk);
            if (n <= 0) {
                return std::nullopt;
            }
            m_buffer.append(chunk, static_cast<size_t>(n));
        }
        return std::nullopt;
    }

    // Every line read so far.
    const std::vector<std::string>& lines() const { return m_lines; }

    // The exit status once the process ends within 20 s (messages handled meanwhile); nullopt
    // when it is still running or ended by a signal.
    std::optional<int> exitCode() {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!m_reaped && std::chrono::steady_clock::now() < deadline) {
            if (::waitpid(m_pid, &m_status, WNOHANG) == m_pid) {
                m_reaped = true;
                break;
            }
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            pollfd none{-1, 0, 0};
            ::poll(&none, 0, 10);  // the child ends on its own; look again shortly
        }
        if (!m_reaped || !WIFEXITED(m_status)) {
            return std::nullopt;
        }
        return WEXITSTATUS(m_status);
    }

private:
    pid_t m_pid = -1;
    int m_in = -1;
    int m_out = -1;
    bool m_reaped = false;
    int m_status = 0;
    std::string m_buffer;
    std::vector<std::string> m_lines;
};

}  // namespace zelwork::testing
