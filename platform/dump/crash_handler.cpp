#include "platform/dump/crash_handler.h"

#include <execinfo.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <ucontext.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <string>

#include "platform/dump/crash_report.h"
#include "platform/dump/crash_symbolizer.h"
#include "platform/win/locations.h"

namespace platform {
namespace {

using crash::ReportWriter;

constexpr int kSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP, SIGSYS};
constexpr int kMaxFrames = 64;
constexpr size_t kAltStackSize = 1024 * 1024;  // the symbolising child runs libdw on it
constexpr int kSymboliseSeconds = 10;

// Everything the handler needs is prepared at registration: it must not allocate.
struct Prepared {
    char folder[4096];
    char product[64];
    char program[64];
    struct sigaction previous[65];
    bool installed;
};
Prepared g_prepared;
std::atomic<bool> g_handling{false};
char g_maps[512 * 1024];  // /proc/self/maps at the time of the crash

void restorePrevious(int signal) {
    sigaction(signal, &g_prepared.previous[signal], nullptr);
}

uintptr_t faultPc(const void* context) {
    const auto* uc = static_cast<const ucontext_t*>(context);
#if defined(__x86_64__)
    return static_cast<uintptr_t>(uc->uc_mcontext.gregs[REG_RIP]);
#elif defined(__aarch64__)
    return static_cast<uintptr_t>(uc->uc_mcontext.pc);
#else
    (void)uc;
    return 0;
#endif
}

size_t readMaps() {
    const int fd = ::open("/proc/self/maps", O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return 0;
    }
    size_t used = 0;
    for (;;) {
        const ssize_t n = ::read(fd, g_maps + used, sizeof g_maps - used);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            break;
        }
        used += static_cast<size_t>(n);
        if (used == sizeof g_maps) {
            break;
        }
    }
    ::close(fd);
    return used;
}

int openReport(char* path, size_t pathSize) {
    char stamp[16];
    crash::FormatUtcStamp(::time(nullptr), stamp);
    // folder + product_program_stamp_pid.txt, built without stdio
    size_t n = 0;
    auto add = [&](const char* s) {
        for (size_t i = 0; s[i] != '\0' && n + 1 < pathSize; ++i) {
            path[n++] = s[i];
        }
    };
    char pid[24];
    {
        int v = ::getpid();
        char digits[24];
        int d = 0;
        do {
            digits[d++] = static_cast<char>('0' + v % 10);
            v /= 10;
        } while (v != 0);
        for (int i = 0; i < d; ++i) {
            pid[i] = digits[d - 1 - i];
        }
        pid[d] = '\0';
    }
    add(g_prepared.folder);
    add(g_prepared.product);
    add("_");
    add(g_prepared.program);
    add("_");
    add(stamp);
    add("_");
    add(pid);
    add(".txt");
    path[n] = '\0';
    return ::open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
}

// Symbolises in a child: it has a copy of the crashed address space, so it may allocate even
// when the crash left the allocator in a bad state -- at worst the child hangs and is killed.
void symboliseInChild(int fd, const uintptr_t* frames, int count) {
    const pid_t child = ::_Fork();
    if (child == 0) {
        crash::WriteSymbolisedFrames(fd, frames, count);
        ::_exit(0);
    }
    if (child < 0) {
        return;
    }
    for (int waited = 0; waited < kSymboliseSeconds * 100; ++waited) {
        int status = 0;
        const pid_t done = ::waitpid(child, &status, WNOHANG);
        if (done == child || (done < 0 && errno != EINTR)) {
            return;
        }
        const timespec tick{0, 10 * 1000 * 1000};
        ::nanosleep(&tick, nullptr);
    }
    ::kill(child, SIGKILL);
    while (::waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
    }
    const char note[] = "(symbolising took too long and was stopped)\n";
    [[maybe_unused]] const ssize_t ignored = ::write(fd, note, sizeof note - 1);
}

void writeReport(int signal, const siginfo_t* info, const void* context) {
    char path[4352];
    const int fd = openReport(path, sizeof path);
    if (fd < 0) {
        return;
    }
    uintptr_t raw[kMaxFrames];
    const int rawCount = ::backtrace(reinterpret_cast<void**>(raw), kMaxFrames);
    // Frames from the faulting instruction on: the handler's own frames and the signal
    // trampoline come first in the unwound list.
    uintptr_t frames[kMaxFrames];
    int count = 0;
    const uintptr_t pc = faultPc(context);
    int from = 0;
    for (int i = 0; i < rawCount; ++i) {
        if (raw[i] == pc) {
            from = i + 1;
            break;
        }
    }
    if (pc != 0) {
        frames[count++] = pc;
    }
    for (int i = from; i < rawCount && count < kMaxFrames; ++i) {
        frames[count++] = raw[i];
    }
    {
        ReportWriter out(fd);
        out.text("Crash report\n");
        out.text("Product: ").text(g_prepared.product).text("\n");
        out.text("Program: ").text(g_prepared.program).text("\n");
        out.text("Signal: ").dec(static_cast<uint64_t>(signal)).text(" (").text(crash::SignalName(signal)).text(")\n");
        out.text("Code: ").sdec(info->si_code).text("\n");
        out.text("Fault address: ").hex(reinterpret_cast<uintptr_t>(info->si_addr)).text("\n");
        out.text("Process: ").dec(static_cast<uint64_t>(::getpid())).text("\n");
        out.text("Thread: ").dec(static_cast<uint64_t>(::gettid())).text("\n");
        out.text("\nFrames (module + offset):\n");
        const size_t mapsSize = readMaps();
        for (int i = 0; i < count; ++i) {
            out.text("#").dec(static_cast<uint64_t>(i)).text(" ").hex(frames[i]);
            uintptr_t start = 0;
            uintptr_t offset = 0;
            const char* module = nullptr;
            size_t moduleLength = 0;
            if (crash::FindMapping(g_maps, mapsSize, frames[i], start, offset, module, moduleLength) &&
                moduleLength > 0) {
                out.text(" ").text(module, moduleLength).text("+").hex(frames[i] - start + offset);
            }
            out.text("\n");
        }
        out.text("\nFrames (symbolised):\n");
    }
    symboliseInChild(fd, frames, count);
    ::close(fd);
    ReportWriter err(STDERR_FILENO);
    err.text("Crash report written to ").text(path).text("\n");
}

void onCrash(int signal, siginfo_t* info, void* context) {
    const int savedErrno = errno;
    if (g_handling.exchange(true)) {
        // A second crash while reporting (or in another thread): no report, die at once.
        restorePrevious(signal);
        ::raise(signal);
        return;
    }
    writeReport(signal, info, context);
    // Die as without us: the previous action (default or a sanitizer's) handles the signal.
    restorePrevious(signal);
    errno = savedErrno;
    if (info->si_code <= 0 || signal == SIGABRT) {
        // Sent by kill/raise/abort: returning would carry on, so send it again.
        ::raise(signal);
    }
    // A fault returns to the faulting instruction, which faults again under the old action.
}

}  // namespace

bool RegisterCrashHandler(const char* product, const char* program) {
    crash::SanitiseFilePart(product, g_prepared.product, sizeof g_prepared.product);
    crash::SanitiseFilePart(program, g_prepared.program, sizeof g_prepared.program);
    const std::string folder = CrashFolder().string();
    if (!EnsureFolder(CrashFolder()) || folder.size() + 1 > sizeof g_prepared.folder) {
        return false;
    }
    std::memcpy(g_prepared.folder, folder.c_str(), folder.size() + 1);
    if (g_prepared.installed) {
        return true;
    }
    // backtrace() loads libgcc's unwinder on first use: do that now, not during a crash.
    void* warm[2];
    ::backtrace(warm, 2);

    void* stack = ::mmap(nullptr, kAltStackSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (stack != MAP_FAILED) {
        stack_t alt{};
        alt.ss_sp = stack;
        alt.ss_size = kAltStackSize;
        ::sigaltstack(&alt, nullptr);
    }
    struct sigaction action {};
    action.sa_sigaction = onCrash;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    for (int signal : kSignals) {
        if (sigaction(signal, &action, &g_prepared.previous[signal]) != 0) {
            return false;
        }
    }
    g_prepared.installed = true;
    return true;
}

}  // namespace platform
