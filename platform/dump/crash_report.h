// Internal to the crash handler: async-signal-safe text building for the report (no
// allocation, no locale, no stdio), and the pieces of its file name.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>

namespace platform::crash {

// A fixed buffer that is written to a file descriptor when full or flushed.
class ReportWriter {
public:
    explicit ReportWriter(int fd) : m_fd(fd) {}
    ~ReportWriter() { flush(); }
    ReportWriter(const ReportWriter&) = delete;
    ReportWriter& operator=(const ReportWriter&) = delete;

    ReportWriter& text(const char* s);
    ReportWriter& text(const char* s, size_t n);
    ReportWriter& dec(uint64_t value);
    ReportWriter& sdec(int64_t value);
    ReportWriter& hex(uint64_t value);  // "0x..." lower case
    void flush();

private:
    int m_fd;
    size_t m_used = 0;
    char m_buffer[1024];
};

// "yyyymmdd-hhmmss" of `t` in UTC into out (16 bytes with the terminator).
void FormatUtcStamp(time_t t, char out[16]);

// Copies `name` into out (at most outSize - 1 characters, terminated), keeping letters, digits,
// '-' and '.' except a leading '.', and turning everything else into '_': safe as part of a
// file name.
void SanitiseFilePart(const char* name, char* out, size_t outSize);

// The signal's name ("SIGSEGV"); "signal" for others.
const char* SignalName(int signal);

// The line of /proc/self/maps text `maps` (length `size`) that holds `address`: its start,
// file offset and path. False when none does.
bool FindMapping(const char* maps, size_t size, uintptr_t address, uintptr_t& start, uintptr_t& fileOffset,
                 const char*& path, size_t& pathLength);

}  // namespace platform::crash
