// RegisterCrashHandler: from the call on, a crash of the program -- SIGSEGV, SIGBUS, SIGFPE,
// SIGILL, SIGABRT, SIGTRAP or SIGSYS -- writes a crash report to the data folder's "Crash/"
// (CrashFolder() of locations.h), and then the process dies exactly as it would have without
// the handler: the same signal with its default action (so core dumps still work), or the
// handler that was installed before (a sanitizer's, for instance).
//
// The report "<product>_<program>_<yyyymmdd-hhmmss>_<pid>.txt" (UTC time) holds the program,
// the signal with its code and fault address, the process and thread, the raw frames with
// their module and offset, and the same frames symbolised (function, source file and line)
// from the binaries' symbol tables and debug information. One line on stderr names the file.
//
// What runs in the signal handler is async-signal-safe: the report's head and raw frames are
// written with write(2) only. The symbolising needs memory and libraries, so it runs in a
// child forked from the handler (without fork handlers), bounded to 10 s; a crash that leaves
// the memory allocator locked still gets its raw frames.
//
// Call once, early, from the main thread (its alternate signal stack also covers a stack
// overflow there). Later calls only update the names.
#pragma once

namespace platform {

// False when the crash folder cannot be made or the handlers cannot be installed; the program
// runs on either way.
bool RegisterCrashHandler(const char* product, const char* program);

}  // namespace platform
