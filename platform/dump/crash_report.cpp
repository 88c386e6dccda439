/*
 * Builds crash-report text and file-name parts without allocation, locale or stdio, so each
 * function can run inside a signal handler. ReportWriter collects text and numbers in its fixed
 * buffer and hands them to write(2) when the buffer fills, on flush and on destruction.
 * FormatUtcStamp, SanitiseFilePart and SignalName give the parts of the file name, and FindMapping
 * searches /proc/self/maps text that the caller has already read.
 */
#include "platform/dump/crash_report.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>

#include "platform/text/hex.h"

namespace platform::crash {
namespace {

size_t length(const char* s) {
    size_t n = 0;
    while (s[n] != '\0') {
        ++n;
    }
    return n;
}

// Reads lower-case digits only, as /proc/self/maps uses them. It stops at the first other
// character and returns false when no digit was read: "55d0b000-" gives 0x55d0b000 and leaves p on
// the '-'.
bool parseHex(const char*& p, const char* end, uintptr_t& value) {
    value = 0;
    const char* start = p;
    while (p < end) {
        const char c = *p;
        int digit;
        if (c >= '0' && c <= '9') {
            digit = c - '0';
        } else if (c >= 'a' && c <= 'f') {
            digit = c - 'a' + 10;
        } else {
            break;
        }
        value = value * 16 + static_cast<uintptr_t>(digit);
        ++p;
    }
    return p != start;
}

}  // namespace

ReportWriter& ReportWriter::text(const char* s) {
    return text(s, length(s));
}

ReportWriter& ReportWriter::text(const char* s, size_t n) {
    for (size_t i = 0; i < n; ++i) {
        // Flushing when the buffer is full lets text of any length pass through the 1024-byte
        // buffer.
        if (m_used == sizeof m_buffer) {
            flush();
        }
        m_buffer[m_used++] = s[i];
    }
    return *this;
}

ReportWriter& ReportWriter::dec(uint64_t value) {
    char digits[24];
    int n = 0;
    // A do-while so that zero still yields "0". Digits come out lowest first and are reversed
    // below, and 24 places are more than the 20 digits of the largest value.
    do {
        digits[n++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0);
    char out[24];
    for (int i = 0; i < n; ++i) {
        out[i] = digits[n - 1 - i];
    }
    return text(out, static_cast<size_t>(n));
}

ReportWriter& ReportWriter::sdec(int64_t value) {
    if (value < 0) {
        text("-");
        // Negating in unsigned arithmetic also covers the most negative value: -2^63 becomes 2^63,
        // which int64 cannot hold.
        return dec(static_cast<uint64_t>(0) - static_cast<uint64_t>(value));
    }
    return dec(static_cast<uint64_t>(value));
}

ReportWriter& ReportWriter::hex(uint64_t value) {
    char out[18] = {'0', 'x'};
    int n = 0;
    char digits[16];
    // Up to 16 digits plus "0x" fill the 18 bytes of out; zero prints as "0x0".
    do {
        digits[n++] = platform::text::HexDigit(static_cast<unsigned>(value), platform::text::HexDigits::kLower);
        value >>= 4;
    } while (value != 0);
    for (int i = 0; i < n; ++i) {
        out[2 + i] = digits[n - 1 - i];
    }
    return text(out, static_cast<size_t>(n) + 2);
}

void ReportWriter::flush() {
    size_t done = 0;
    while (done < m_used) {
        const ssize_t w = ::write(m_fd, m_buffer + done, m_used - done);
        // An interrupted write is retried. A failing or zero-length write ends the loop, and
        // m_used is reset either way.
        if (w < 0 && errno == EINTR) {
            continue;
        }
        if (w <= 0) {
            break;  // nothing better to do inside a crash: the rest is lost
        }
        done += static_cast<size_t>(w);
    }
    m_used = 0;
}

void FormatUtcStamp(time_t t, char out[16]) {
    // Days to civil date (proleptic Gregorian), without gmtime (not async-signal-safe).
    int64_t secs = static_cast<int64_t>(t);
    // Floor division: t = -1 gives days -1 and rem 86399, which is 23:59:59 on the day before.
    int64_t days = secs / 86400;
    int64_t rem = secs % 86400;
    if (rem < 0) {
        rem += 86400;
        --days;
    }
    // Traced for t = 0: days 719468, era 4, doe 135080, yoe 369, doy 306 and mp 10, so day 1,
    // month 1 and year 369 + 1600 + 1 = 1970. Months count from March, which is why January and
    // February add one to the year.
    days += 719468;
    const int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const int64_t doe = days - era * 146097;
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int64_t mp = (5 * doy + 2) / 153;
    const int64_t day = doy - (153 * mp + 2) / 5 + 1;
    const int64_t month = mp < 10 ? mp + 3 : mp - 9;
    const int64_t year = yoe + era * 400 + (month <= 2 ? 1 : 0);
    const int64_t fields[] = {year, month, day, rem / 3600, rem / 60 % 60, rem % 60};
    const int widths[] = {4, 2, 2, 2, 2, 2};
    int pos = 0;
    // The fields 4+2+2, then '-', then 2+2+2 make 15 zero-padded characters, and the terminator is
    // the 16th.
    for (int f = 0; f < 6; ++f) {
        if (f == 3) {
            out[pos++] = '-';
        }
        int64_t v = fields[f];
        for (int i = widths[f] - 1; i >= 0; --i) {
            out[pos + i] = static_cast<char>('0' + v % 10);
            v /= 10;
        }
        pos += widths[f];
    }
    out[pos] = '\0';
}

void SanitiseFilePart(const char* name, char* out, size_t outSize) {
    size_t n = 0;
    // The test n + 1 < outSize leaves room for the terminator; a null name gives "".
    for (size_t i = 0; name != nullptr && name[i] != '\0' && n + 1 < outSize; ++i) {
        const char c = name[i];
        // The dot test uses the output position n: "../x/y" keeps only its second dot and becomes
        // "_._x_y".
        const bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                          (c == '.' && n > 0);
        out[n++] = keep ? c : '_';
    }
    out[n] = '\0';
}

const char* SignalName(int signal) {
    switch (signal) {
        case SIGSEGV:
            return "SIGSEGV";
        case SIGBUS:
            return "SIGBUS";
        case SIGFPE:
            return "SIGFPE";
        case SIGILL:
            return "SIGILL";
        case SIGABRT:
            return "SIGABRT";
        case SIGTRAP:
            return "SIGTRAP";
        case SIGSYS:
            return "SIGSYS";
        default:
            return "signal";
    }
}

bool FindMapping(const char* maps, size_t size, uintptr_t address, uintptr_t& start, uintptr_t& fileOffset,
                 const char*& path, size_t& pathLength) {
    // Lines: "start-end perms offset dev inode   path"
    const char* p = maps;
    const char* end = maps + size;
    while (p < end) {
        const char* lineEnd = p;
        while (lineEnd < end && *lineEnd != '\n') {
            ++lineEnd;
        }
        const char* q = p;
        uintptr_t from = 0;
        uintptr_t to = 0;
        uintptr_t offset = 0;
        // Lines that do not parse, or whose half-open range misses the address, are skipped.
        if (parseHex(q, lineEnd, from) && q < lineEnd && *q++ == '-' && parseHex(q, lineEnd, to) && address >= from &&
            address < to) {
            // perms, then the offset
            while (q < lineEnd && *q == ' ') {
                ++q;
            }
            while (q < lineEnd && *q != ' ') {
                ++q;
            }
            while (q < lineEnd && *q == ' ') {
                ++q;
            }
            parseHex(q, lineEnd, offset);
            // dev and inode, then the path (may be empty)
            for (int field = 0; field < 2; ++field) {
                while (q < lineEnd && *q == ' ') {
                    ++q;
                }
                while (q < lineEnd && *q != ' ') {
                    ++q;
                }
            }
            while (q < lineEnd && *q == ' ') {
                ++q;
            }
            start = from;
            fileOffset = offset;
            // path points into maps and is not terminated, so callers need pathLength. For an
            // anonymous mapping the trailing space is skipped, which leaves a length of 0.
            path = q;
            pathLength = static_cast<size_t>(lineEnd - q);
            return true;
        }
        p = lineEnd + 1;
    }
    return false;
}

}  // namespace platform::crash
