// Named mutexes between the user's processes, for single-instance checks ("WATCHTOWER",
// "Orvane_Zelwork", ...). A name is a lock file in the runtime folder's "mutex/" subfolder held
// with flock(2): the kernel drops the lock when the holder's descriptor closes, so a process that
// ends in any way -- kill -9 included -- releases its mutexes at once and nothing stale is left
// to clean up. The descriptor is close-on-exec, so programs started by the holder never inherit it.
//
// Windows' "the mutex already exists" becomes "another process (or another NamedMutex of this
// process) holds the lock now". Names are case-sensitive, as kernel object names are; any text
// is allowed and never leaves the mutex folder (see MutexFileName).
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "platform/win/status.h"

namespace platform {

class NamedMutex {
public:
    enum class Outcome {
        kCreated,        // this object holds the mutex until it is destroyed
        kAlreadyExists,  // someone else holds it; this object holds nothing
        kFailed,         // the lock file could not be made; see reason()
    };

    // Takes the mutex `name` if nobody holds it. Never blocks. Any thread.
    static NamedMutex Create(std::string_view name);

    // True while somebody holds `name`: takes and drops it at once when free (the
    // "create it and close it again" test). A failure to check counts as held, as a mutex that
    // cannot be created counts as "in use" to its callers.
    static bool IsHeld(std::string_view name);

    NamedMutex(NamedMutex&& other) noexcept;
    NamedMutex& operator=(NamedMutex&& other) noexcept;
    NamedMutex(const NamedMutex&) = delete;
    NamedMutex& operator=(const NamedMutex&) = delete;
    ~NamedMutex();  // releases the mutex when held

    Outcome outcome() const { return m_outcome; }
    // True while this object holds the mutex (kCreated and not yet released).
    bool owned() const { return m_fd >= 0; }
    // Empty unless kFailed.
    const std::string& reason() const { return m_reason; }

    // Releases early; the object then holds nothing (outcome() still tells how it began).
    // Idempotent.
    void release();

private:
    NamedMutex(Outcome outcome, int fd, std::string reason)
        : m_outcome(outcome), m_fd(fd), m_reason(std::move(reason)) {}
    Outcome m_outcome;
    int m_fd;
    std::string m_reason;
};

// The lock file's name for a mutex name: letters, digits and "_-.{}" stay, everything else
// (path separators, a leading dot, control bytes, non-ASCII) becomes %XX, so no name can reach
// outside the folder or collide with another name.
std::string MutexFileName(std::string_view name);

// The folder of the lock files: RuntimeFolder()/mutex/ (created 0700 on demand).
std::filesystem::path MutexFolder();

}  // namespace platform
