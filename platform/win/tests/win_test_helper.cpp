// Helper program of the process and mutex tests. Modes:
//   hold-mutex NAME    takes the named mutex, prints "created", "exists" or "failed", and when it
//                      holds the mutex waits until it is killed
//   report FIFO ARGS   writes one line "pid|ppid|cwd|arg1|arg2|..." into FIFO and exits
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "platform/win/named_mutex.h"

int main(int argc, char** argv) {
    if (argc >= 3 && std::strcmp(argv[1], "hold-mutex") == 0) {
        platform::NamedMutex mutex = platform::NamedMutex::Create(argv[2]);
        const char* word = mutex.owned()                                                      ? "created"
                           : mutex.outcome() == platform::NamedMutex::Outcome::kAlreadyExists ? "exists"
                                                                                              : "failed";
        std::printf("%s\n", word);
        std::fflush(stdout);
        if (mutex.owned()) {
            for (;;) {
                ::pause();
            }
        }
        return 0;
    }
    if (argc >= 3 && std::strcmp(argv[1], "report") == 0) {
        char cwd[4096] = {};
        if (::getcwd(cwd, sizeof cwd) == nullptr) {
            cwd[0] = '?';
        }
        std::string line = std::to_string(::getpid()) + "|" + std::to_string(::getppid()) + "|" + cwd;
        for (int i = 3; i < argc; ++i) {
            line += "|";
            line += argv[i];
        }
        line += "\n";
        const int fd = ::open(argv[2], O_WRONLY | O_CLOEXEC);
        if (fd < 0) {
            return 2;
        }
        const bool ok = ::write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size());
        ::close(fd);
        return ok ? 0 : 3;
    }
    std::fprintf(stderr, "usage: win_test_helper hold-mutex NAME | report FIFO ARGS...\n");
    return 64;
}
