// The crashing child of the crash handler tests. argv[1]:
//   segv   registers the handler, then writes through a bad pointer in CrashHereOnPurpose
//   abort  registers the handler, then calls abort() in AbortHereOnPurpose
//   clean  registers the handler and ends normally
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "platform/dump/crash_handler.h"

namespace {

volatile uintptr_t g_badAddress = 16;  // volatile: the compiler cannot see the store is bad

[[gnu::noinline]] void CrashHereOnPurpose() {
    *reinterpret_cast<volatile int*>(g_badAddress) = 1;
}

[[gnu::noinline]] void AbortHereOnPurpose() {
    std::abort();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2 || !platform::RegisterCrashHandler("ZEL", "CrashTest")) {
        return 2;
    }
    if (std::strcmp(argv[1], "segv") == 0) {
        CrashHereOnPurpose();
    } else if (std::strcmp(argv[1], "abort") == 0) {
        AbortHereOnPurpose();
    }
    return 0;
}
