/*
 * Waits for a file to be opened, using an inotify descriptor that Start creates and the object
 * owns until it is destroyed. Start registers open and self-deletion events before the object
 * exists, so only opens after Start count. waitOpened then polls the descriptor against one
 * deadline, drains the queued events and remembers a seen open in m_opened, so a later call
 * returns true at once.
 */
#include "platform/win/file_open_watch.h"

#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace platform {

Status FileOpenWatch::Start(const std::filesystem::path& file, std::unique_ptr<FileOpenWatch>* out) {
    const int fd = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    if (fd < 0)
        return Status::Error(std::string("inotify: ") + std::strerror(errno));
    if (::inotify_add_watch(fd, file.c_str(), IN_OPEN | IN_DELETE_SELF) < 0) {
        const int error = errno;
        ::close(fd);
        return Status::Error("cannot watch " + file.string() + ": " + std::strerror(error));
    }
    out->reset(new FileOpenWatch(fd));
    return Status::Ok();
}

FileOpenWatch::~FileOpenWatch() {
    ::close(m_fd);
}

bool FileOpenWatch::waitOpened(std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    bool gone = false;
    while (!m_opened && !gone) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return false;
        pollfd p{m_fd, POLLIN, 0};
        const int ready = ::poll(&p, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno != EINTR)
            return false;
        // A timeout or an interrupted poll loops back and recomputes what is left of the same
        // deadline, so EINTR never lengthens the total wait.
        if (ready <= 0)
            continue;
        alignas(inotify_event) char events[4096];
        const ssize_t n = ::read(m_fd, events, sizeof events);
        // Events vary in length: each header is followed by len name bytes, so the next event
        // starts sizeof(inotify_event) + len bytes further on.
        for (ssize_t at = 0; n > 0 && at < n;) {
            const auto* event = reinterpret_cast<const inotify_event*>(events + at);
            m_opened = m_opened || (event->mask & IN_OPEN) != 0;
            // IN_IGNORED arrives when the kernel drops the watch. Either flag ends the loop, and
            // the result is whatever m_opened says.
            gone = gone || (event->mask & (IN_DELETE_SELF | IN_IGNORED)) != 0;
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        }
    }
    return m_opened;
}

}  // namespace platform
