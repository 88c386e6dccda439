#include "platform/win/process_start.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string_view>

extern char** environ;

namespace platform {
namespace {

namespace fs = std::filesystem;

bool isExecutableFile(const fs::path& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

// What the exec side reports through the pipe: the grandchild's pid from the middle process,
// then an errno when exec failed. EOF after the pid means exec succeeded.
struct Report {
    char tag;  // 'P' the child's pid, 'F' errno of its fork, 'E' errno of its chdir or exec
    int value;
};

void writeReport(int fd, char tag, int value) {
    const Report r{tag, value};
    ssize_t n;
    do {
        n = ::write(fd, &r, sizeof r);
    } while (n < 0 && errno == EINTR);
}

bool readReport(int fd, Report& r) {
    ssize_t n;
    do {
        n = ::read(fd, &r, sizeof r);
    } while (n < 0 && errno == EINTR);
    return n == static_cast<ssize_t>(sizeof r);
}

}  // namespace

fs::path FindExecutable(const std::string& name) {
    if (name.empty()) {
        return {};
    }
    if (name.find('/') != std::string::npos) {
        return isExecutableFile(name) ? fs::path(name) : fs::path();
    }
    const char* path = std::getenv("PATH");
    std::string_view dirs = path != nullptr ? path : "/usr/local/bin:/usr/bin:/bin";
    while (!dirs.empty()) {
        const size_t colon = dirs.find(':');
        const std::string_view dir = dirs.substr(0, colon);
        dirs = colon == std::string_view::npos ? std::string_view() : dirs.substr(colon + 1);
        const fs::path candidate = fs::path(dir.empty() ? "." : std::string(dir)) / name;
        if (isExecutableFile(candidate)) {
            return candidate;
        }
    }
    return {};
}

ProcessStartResult StartProcess(const fs::path& program, const std::vector<std::string>& args,
                                const ProcessStartOptions& options) {
    const fs::path exe = FindExecutable(program.string());
    if (exe.empty()) {
        return {Status::Error("not found or not executable: " + program.string()), -1};
    }
    // Everything the children need is prepared here: between fork and exec only
    // async-signal-safe calls are allowed (the caller may have other threads).
    const std::string exePath = exe.string();
    const std::string argv0 = program.string();
    std::vector<char*> argv;
    argv.reserve(args.size() + 2);
    argv.push_back(const_cast<char*>(argv0.c_str()));
    for (const auto& a : args) {
        argv.push_back(const_cast<char*>(a.c_str()));
    }
    argv.push_back(nullptr);
    const std::string cwd = options.workingDirectory.string();

    int pipefd[2];
    if (::pipe2(pipefd, O_CLOEXEC) != 0) {
        return {Status::Error(std::string("pipe: ") + std::strerror(errno)), -1};
    }
    const pid_t middle = ::fork();
    if (middle < 0) {
        const int e = errno;
        ::close(pipefd[0]);
        ::close(pipefd[1]);
        return {Status::Error(std::string("fork: ") + std::strerror(e)), -1};
    }
    if (middle == 0) {
        // The middle process only forks the real child and leaves, so the child is adopted by
        // init (or the session's subreaper) and never becomes the caller's zombie.
        ::close(pipefd[0]);
        const pid_t child = ::fork();
        if (child == 0) {
            ::setsid();
            sigset_t none;
            sigemptyset(&none);
            ::sigprocmask(SIG_SETMASK, &none, nullptr);
            if (!cwd.empty() && ::chdir(cwd.c_str()) != 0) {
                writeReport(pipefd[1], 'E', errno);
                ::_exit(127);
            }
            ::execve(exePath.c_str(), argv.data(), environ);
            writeReport(pipefd[1], 'E', errno);
            ::_exit(127);
        }
        writeReport(pipefd[1], child < 0 ? 'F' : 'P', child < 0 ? errno : child);
        ::_exit(0);
    }
    ::close(pipefd[1]);
    int status = 0;
    while (::waitpid(middle, &status, 0) < 0 && errno == EINTR) {
    }
    // Reports arrive in either order (the child may fail before the middle process writes the
    // pid); EOF comes once both have exited or the child's exec closed its copy of the pipe.
    pid_t child = -1;
    int forkError = 0;
    int execError = 0;
    Report r{};
    while (readReport(pipefd[0], r)) {
        if (r.tag == 'P') {
            child = r.value;
        } else if (r.tag == 'F') {
            forkError = r.value;
        } else {
            execError = r.value;
        }
    }
    ProcessStartResult result;
    if (execError != 0) {
        result.status = Status::Error("cannot start " + exePath + ": " + std::strerror(execError));
    } else if (child < 0) {
        result.status = Status::Error(forkError != 0 ? std::string("fork: ") + std::strerror(forkError)
                                                     : std::string("the starting process vanished"));
    } else {
        result.pid = child;
    }
    ::close(pipefd[0]);
    return result;
}

Status ShellOpen(const std::string& target) {
    if (target.empty() || target[0] == '-') {
        return Status::Error("refused shell target: \"" + target + "\"");
    }
    if (target.find('/') != std::string::npos && isExecutableFile(target)) {
        return StartProcess(target, {}).status;
    }
    return StartProcess("xdg-open", {target}).status;
}

}  // namespace platform
