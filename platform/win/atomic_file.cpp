#include "platform/win/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <random>

namespace platform {
namespace fs = std::filesystem;
namespace {

std::mutex g_hookMutex;
AtomicFaultHook g_hook;

bool stageAllowed(AtomicStage stage, const fs::path& target) {
    std::lock_guard lock(g_hookMutex);
    return !g_hook || g_hook(stage, target);
}

std::string errnoText(const char* what, const fs::path& p) {
    return std::string(what) + " " + p.string() + ": " + std::strerror(errno);
}

// Retries on EINTR once here so callers never see it.
ssize_t writeAll(int fd, const char* data, size_t size) {
    size_t done = 0;
    while (done < size) {
        const ssize_t n = ::write(fd, data + done, size - done);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return -1;
        }
        done += static_cast<size_t>(n);
    }
    return static_cast<ssize_t>(done);
}

void syncFolder(const fs::path& folder) {
    const int dfd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
        ::fsync(dfd);  // best effort: the rename itself is already atomic
        ::close(dfd);
    }
}

}  // namespace

void SetAtomicFaultHook(AtomicFaultHook hook) {
    std::lock_guard lock(g_hookMutex);
    g_hook = std::move(hook);
}

AtomicFileWriter::AtomicFileWriter(fs::path path, Durability durability)
    : m_path(std::move(path)), m_durability(durability) {}

AtomicFileWriter::~AtomicFileWriter() {
    if (m_fd >= 0) {
        ::close(m_fd);
    }
    if (!m_committed && !m_temp.empty()) {
        std::error_code ec;
        fs::remove(m_temp, ec);  // ignored: a stray temporary file is harmless
    }
}

Status AtomicFileWriter::open() {
    if (!stageAllowed(AtomicStage::kCreate, m_path)) {
        m_failed = true;
        return Status::Error("cannot create a temporary file beside " + m_path.string() + " (injected)");
    }
    thread_local std::mt19937_64 rng{std::random_device{}()};
    for (int attempt = 0; attempt < 16; ++attempt) {
        fs::path candidate = m_path;
        candidate += ".tmp" + std::to_string(rng() % 1000000000ULL);
        m_fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (m_fd >= 0) {
            m_temp = candidate;
            return Status::Ok();
        }
        if (errno != EEXIST) {
            m_failed = true;
            return Status::Error(errnoText("cannot create", candidate));
        }
    }
    m_failed = true;
    return Status::Error("cannot create a temporary file beside " + m_path.string());
}

Status AtomicFileWriter::write(std::string_view bytes) {
    if (m_failed || m_committed) {
        return Status::Error("write after failure or commit: " + m_path.string());
    }
    if (m_fd < 0) {
        if (Status s = open(); !s) {
            return s;
        }
    }
    if (!stageAllowed(AtomicStage::kWrite, m_path)) {
        m_failed = true;
        return Status::Error("cannot write " + m_temp.string() + " (injected)");
    }
    if (writeAll(m_fd, bytes.data(), bytes.size()) < 0) {
        m_failed = true;
        return Status::Error(errnoText("cannot write", m_temp));
    }
    return Status::Ok();
}

Status AtomicFileWriter::commit() {
    if (m_fd < 0 && !m_failed && !m_committed) {
        if (Status s = open(); !s) {  // an empty file is a valid content
            return s;
        }
    }
    if (m_failed || m_committed) {
        return Status::Error("commit after failure or commit: " + m_path.string());
    }
    if (!stageAllowed(AtomicStage::kFlush, m_path) || (m_durability == Durability::kFlushed && ::fsync(m_fd) != 0)) {
        m_failed = true;
        return Status::Error(errnoText("cannot flush", m_temp));
    }
    // Keep the permissions of the file being replaced; a new file stays private to the user
    // (0600, as created): settings, hives and state files can hold credentials and mail data.
    struct stat old {};
    if (::stat(m_path.c_str(), &old) == 0) {
        ::fchmod(m_fd, old.st_mode & 07777);
    }
    ::close(m_fd);
    m_fd = -1;
    if (!stageAllowed(AtomicStage::kRename, m_path)) {
        m_failed = true;
        m_committed = true;  // simulated crash: the temporary file stays, as after a real one
        return Status::Error("cannot rename " + m_temp.string() + " (injected)");
    }
    if (::rename(m_temp.c_str(), m_path.c_str()) != 0) {
        m_failed = true;
        return Status::Error(errnoText("cannot rename over", m_path));
    }
    m_committed = true;
    if (m_durability == Durability::kFlushed) {
        syncFolder(m_path.parent_path());
    }
    return Status::Ok();
}

Status WriteFileAtomically(const fs::path& path, std::string_view bytes, Durability durability) {
    AtomicFileWriter writer(path, durability);
    if (Status s = writer.write(bytes); !s) {
        return s;
    }
    return writer.commit();
}

Status ReadWholeFile(const fs::path& path, std::string& out) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT) {
            return Status::NotFound("not found: " + path.string());
        }
        return Status::Error(errnoText("cannot open", path), errno);
    }
    out.clear();
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            const Status s = Status::Error(errnoText("cannot read", path), errno);
            ::close(fd);
            return s;
        }
        if (n == 0) {
            break;
        }
        out.append(buffer, static_cast<size_t>(n));
    }
    ::close(fd);
    return Status::Ok();
}

}  // namespace platform
