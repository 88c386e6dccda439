// Files the system rewrites (settings, registry hives, state and change-log files, lists,
// stored messages) are written to a temporary file on the same file system, flushed, then
// renamed over the old one: a crash or a full disk never leaves a half-written file, only the
// old or the new one. The writing is FileSystem's; these are its forms for callers.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "platform/win/file_system.h"
#include "platform/win/status.h"

namespace platform {

// Writes `bytes` as the whole new content of `path`, atomically, through DefaultFileSystem().
[[nodiscard]] Status WriteFileAtomically(const std::filesystem::path& path, std::string_view bytes,
                                         Durability durability = Durability::kFlushed);

// Reads a whole file through DefaultFileSystem(). A missing file is Status::notFound(); any
// other failure (unreadable, a folder in its place) is a plain failure.
[[nodiscard]] Status ReadWholeFile(const std::filesystem::path& path, std::string& out);

// For writers that produce their content in pieces, or that must prepare several files before
// making any of them visible. Nothing is visible at `path` until commit(); a writer destroyed
// without commit() removes its temporary file and leaves `path` as it was.
//
// Every step is one or more calls of the FileSystem, in this order: createFile (on the first
// write), writeSome..., then on commit: sync (kFlushed), stat of the target and setPermissions
// (kReplace: a replaced file keeps its permissions), close, rename, syncFolder (kFlushed).
// Ownership: borrows `fs`, which must outlive the writer. One thread at a time.
class AtomicFileWriter {
public:
    AtomicFileWriter(FileSystem& fs, std::filesystem::path path, AtomicWriteOptions options = {});
    explicit AtomicFileWriter(std::filesystem::path path, Durability durability = Durability::kFlushed);
    ~AtomicFileWriter();
    AtomicFileWriter(const AtomicFileWriter&) = delete;
    AtomicFileWriter& operator=(const AtomicFileWriter&) = delete;

    // Appends to the temporary file (created on the first call, also for empty `bytes`).
    [[nodiscard]] Status write(std::string_view bytes);
    // Makes the content the file at `path` (see AtomicWriteOptions). Once only.
    [[nodiscard]] Status commit();

    const std::filesystem::path& path() const { return m_path; }

private:
    Status open();
    Status failed(Status status);
    void discardTemp();

    FileSystem& m_fs;  // borrowed
    std::filesystem::path m_path;
    AtomicWriteOptions m_options;
    std::filesystem::path m_temp;
    std::unique_ptr<WritableFile> m_file;
    bool m_failed = false;
    bool m_committed = false;
};

}  // namespace platform
