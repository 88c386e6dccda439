/*
 * Implements named mutexes as flock'd lock files. Create maps the name to a file in the mutex
 * folder, opens it without following links and tries an exclusive non-blocking lock; the resulting
 * object owns the descriptor while it holds the lock. A move hands the descriptor over and leaves
 * the source holding nothing as kFailed. release, run by the destructor and by move assignment,
 * closes the descriptor.
 */
#include "platform/win/named_mutex.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "platform/text/hex.h"
#include "platform/win/locations.h"

namespace platform {
namespace {

// Only the first character treats "." differently: "a.b" stays as it is, while the dot of ".a" is
// escaped.
bool keepsAsIs(char c, bool first) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) {
        return true;
    }
    if (c == '.') {
        return !first;  // no hidden files, no "." or ".."
    }
    return c == '_' || c == '-' || c == '{' || c == '}';
}

// Retries on EINTR and returns 0 or the errno, so the caller can tell EWOULDBLOCK (held elsewhere)
// from a real failure.
int lockNonBlocking(int fd) {
    int rc;
    do {
        rc = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (rc != 0 && errno == EINTR);
    return rc == 0 ? 0 : errno;
}

}  // namespace

std::string MutexFileName(std::string_view name) {
    std::string out;
    // The 5 extra characters are for ".lock". Each escaped byte takes three characters and grows
    // the string past this reservation.
    out.reserve(name.size() + 5);
    for (size_t i = 0; i < name.size(); ++i) {
        const char c = name[i];
        if (keepsAsIs(c, i == 0)) {
            out += c;
        } else {
            const auto b = static_cast<unsigned char>(c);
            // "%" is not in the kept set, so it is itself escaped, and an escaped byte can never
            // be mistaken for a kept sequence.
            out += '%';
            out += text::HexDigit(b >> 4);
            out += text::HexDigit(b);
        }
    }
    out += ".lock";
    return out;
}

std::filesystem::path MutexFolder() {
    const auto folder = RuntimeFolder() / "mutex";
    std::error_code ec;
    if (!std::filesystem::is_directory(folder, ec)) {
        std::filesystem::create_directories(folder, ec);
        ::chmod(folder.c_str(), 0700);
    }
    return folder;
}

NamedMutex NamedMutex::Create(std::string_view name) {
    if (name.empty()) {
        return NamedMutex(Outcome::kFailed, -1, "empty mutex name");
    }
    const auto path = MutexFolder() / MutexFileName(name);
    int fd;
    do {
        // O_NOFOLLOW refuses a symbolic link placed at the lock path. O_CREAT makes the file on
        // first use with mode 0600.
        fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        return NamedMutex(Outcome::kFailed, -1, "cannot open " + path.string() + ": " + std::strerror(errno));
    }
    const int err = lockNonBlocking(fd);
    if (err == 0) {
        return NamedMutex(Outcome::kCreated, fd, {});
    }
    ::close(fd);
    // The descriptor was already closed, so neither failure branch leaves anything held.
    if (err == EWOULDBLOCK) {
        return NamedMutex(Outcome::kAlreadyExists, -1, {});
    }
    return NamedMutex(Outcome::kFailed, -1, "cannot lock " + path.string() + ": " + std::strerror(err));
}

bool NamedMutex::IsHeld(std::string_view name) {
    NamedMutex probe = Create(name);
    // A failed Create also leaves owned() false, so a check that cannot open or lock reports the
    // mutex as held.
    return !probe.owned();  // the probe lets go when it goes out of scope
}

NamedMutex::NamedMutex(NamedMutex&& other) noexcept
    : m_outcome(other.m_outcome), m_fd(std::exchange(other.m_fd, -1)), m_reason(std::move(other.m_reason)) {
    // The source's descriptor was set to -1, so its destructor closes nothing; its outcome becomes
    // kFailed.
    other.m_outcome = Outcome::kFailed;
}

NamedMutex& NamedMutex::operator=(NamedMutex&& other) noexcept {
    if (this != &other) {
        // The lock this object holds is dropped before it takes over the other's, so the
        // assigned-to object never keeps two locks.
        release();
        m_outcome = other.m_outcome;
        m_fd = std::exchange(other.m_fd, -1);
        m_reason = std::move(other.m_reason);
        other.m_outcome = Outcome::kFailed;
    }
    return *this;
}

NamedMutex::~NamedMutex() {
    release();
}

void NamedMutex::release() {
    if (m_fd >= 0) {
        // Closing the only descriptor of this open file drops the flock. The lock file stays:
        // removing it would race with a process that has just opened it.
        ::close(m_fd);
        // Resetting to -1 makes release idempotent and makes owned() false afterwards.
        m_fd = -1;
    }
}

}  // namespace platform
