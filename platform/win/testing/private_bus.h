// Test fixture piece: a private D-Bus session bus for one test process, so no test ever talks
// to the machine's bus. Starts `dbus-daemon --session --nofork` as a child that dies with this
// process (PR_SET_PDEATHSIG), even when the test crashes or is killed by ctest's timeout, sets
// DBUS_SESSION_BUS_ADDRESS and a private 0700 XDG_RUNTIME_DIR for this process and the helper
// processes it starts, and stops the daemon when destroyed. Create it before QCoreApplication.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

namespace platform::testing {

class PrivateSessionBus {
public:
    PrivateSessionBus() {
        char folder[] = "/tmp/zelbus-XXXXXX";
        if (::mkdtemp(folder) == nullptr) {
            return;
        }
        m_runtimeDir = folder;  // mkdtemp makes it 0700
        int out[2];
        if (::pipe2(out, O_CLOEXEC) != 0) {
            return;
        }
        const pid_t parent = ::getpid();
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
            if (::getppid() != parent) {
                ::_exit(1);
            }
            ::dup2(out[1], STDOUT_FILENO);
            ::execlp("dbus-daemon", "dbus-daemon", "--session", "--nofork", "--nopidfile", "--print-address=1",
                     static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(out[1]);
        if (pid < 0) {
            ::close(out[0]);
            return;
        }
        m_pid = pid;
        std::string line;
        for (int waited = 0; line.find('\n') == std::string::npos && waited < 200; ++waited) {
            pollfd p{out[0], POLLIN, 0};
            if (::poll(&p, 1, 100) <= 0) {
                continue;
            }
            char buf[512];
            const ssize_t n = ::read(out[0], buf, sizeof buf);
            if (n <= 0) {
                break;
            }
            line.append(buf, static_cast<size_t>(n));
        }
        ::close(out[0]);
        if (line.find('\n') == std::string::npos) {
            std::fprintf(stderr, "private bus: dbus-daemon gave no address\n");
            return;
        }
        m_address = line.substr(0, line.find('\n'));
        ::setenv("DBUS_SESSION_BUS_ADDRESS", m_address.c_str(), 1);
        ::setenv("XDG_RUNTIME_DIR", m_runtimeDir.c_str(), 1);
        ::unsetenv("DBUS_SESSION_BUS_PID");
    }
    ~PrivateSessionBus() {
        if (m_pid > 0) {
            ::kill(m_pid, SIGTERM);
            int status = 0;
            while (::waitpid(m_pid, &status, 0) < 0 && errno == EINTR) {
            }
        }
        if (!m_runtimeDir.empty()) {
            std::error_code ec;
            std::filesystem::remove_all(m_runtimeDir, ec);  // best effort
        }
    }
    PrivateSessionBus(const PrivateSessionBus&) = delete;
    PrivateSessionBus& operator=(const PrivateSessionBus&) = delete;

    bool ok() const { return !m_address.empty(); }
    const std::string& address() const { return m_address; }
    pid_t pid() const { return m_pid; }

private:
    pid_t m_pid = -1;
    std::string m_address;
    std::string m_runtimeDir;
};

}  // namespace platform::testing
