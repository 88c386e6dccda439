#include "platform/win/atomic_file.h"

#include <cerrno>
#include <random>

#include "platform/win/debug_out.h"

namespace platform {
namespace fs = std::filesystem;
namespace {

// Attempts at a free temporary name before giving up.
constexpr int kTempAttempts = 16;

std::string randomSuffix() {
    thread_local std::mt19937_64 rng{std::random_device{}()};
    return std::to_string(rng() % 1000000000ULL);
}

}  // namespace

AtomicFileWriter::AtomicFileWriter(FileSystem& fs, fs::path path, AtomicWriteOptions options)
    : m_fs(fs), m_path(std::move(path)), m_options(std::move(options)) {}

AtomicFileWriter::AtomicFileWriter(fs::path path, Durability durability)
    : AtomicFileWriter(DefaultFileSystem(), std::move(path), AtomicWriteOptions::With(durability)) {}

AtomicFileWriter::~AtomicFileWriter() {
    if (!m_committed) {
        discardTemp();
    }
}

void AtomicFileWriter::discardTemp() {
    m_file.reset();  // closes; nothing written is kept
    if (!m_temp.empty()) {
        (void)m_fs.remove(m_temp);  // ignored: a stray temporary file is harmless and never read
        m_temp.clear();
    }
}

Status AtomicFileWriter::failed(Status status) {
    m_failed = true;
    discardTemp();
    return status;
}

Status AtomicFileWriter::open() {
    for (int attempt = 0; attempt < kTempAttempts; ++attempt) {
        fs::path candidate = m_options.tempPath;
        if (candidate.empty()) {
            candidate = m_path;
            candidate += ".tmp" + randomSuffix();
        } else if (attempt > 0) {
            candidate += "." + randomSuffix();
        }
        Status created = m_fs.createFile(candidate, CreateMode::kNew, m_options.permissions, m_file);
        if (created.ok()) {
            m_temp = std::move(candidate);
            return Status::Ok();
        }
        if (created.sysError() != EEXIST) {
            return failed(std::move(created));
        }
    }
    return failed(Status::Error("cannot create a temporary file for " + m_path.string(), EEXIST));
}

Status AtomicFileWriter::write(std::string_view bytes) {
    if (m_failed || m_committed) {
        return Status::Error("write after failure or commit: " + m_path.string());
    }
    if (!m_file) {
        if (Status s = open(); !s.ok()) {
            return s;
        }
    }
    if (Status s = m_file->append(bytes); !s.ok()) {
        return failed(std::move(s));
    }
    return Status::Ok();
}

Status AtomicFileWriter::commit() {
    if (!m_failed && !m_committed && !m_file) {
        if (Status s = open(); !s.ok()) {  // an empty file is a valid content
            return s;
        }
    }
    if (m_failed || m_committed) {
        return Status::Error("commit after failure or commit: " + m_path.string());
    }
    const bool flushed = m_options.durability == Durability::kFlushed;
    if (flushed) {
        if (Status s = m_file->sync(); !s.ok()) {
            return failed(std::move(s));
        }
    }
    if (m_options.replace == RenameMode::kReplace) {
        // The file being replaced keeps its permissions; a new one stays as created (private
        // by default: settings, hives and state files can hold credentials and mail data).
        FileInfo old;
        if (m_fs.stat(m_path, old).ok()) {
            (void)m_file->setPermissions(old.permissions);  // a failure only leaves the new file private
        }
    }
    Status closed = m_file->close();
    m_file.reset();
    if (!closed.ok()) {
        return failed(std::move(closed));
    }
    if (Status s = m_fs.rename(m_temp, m_path, m_options.replace); !s.ok()) {
        return failed(std::move(s));
    }
    m_temp.clear();
    m_committed = true;
    if (flushed) {
        fs::path folder = m_path.parent_path();
        if (Status s = m_fs.syncFolder(folder.empty() ? fs::path(".") : folder); !s.ok()) {
            // The rename is atomic already and the content is in place; only its survival of a
            // power loss is in doubt. Reporting a failure now would make callers write it again.
            DebugOut("atomic write: " + s.reason() + "\n");
        }
    }
    return Status::Ok();
}

Status WriteFileAtomically(const fs::path& path, std::string_view bytes, Durability durability) {
    return DefaultFileSystem().writeFileAtomically(path, bytes, AtomicWriteOptions::With(durability));
}

Status ReadWholeFile(const fs::path& path, std::string& out) {
    return DefaultFileSystem().readFile(path, out);
}

}  // namespace platform
