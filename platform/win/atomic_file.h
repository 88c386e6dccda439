// Files the system rewrites (settings, registry hives, state and change-log files, lists) are
// written to a temporary file in the same folder, flushed to disk, then renamed over the old
// one: a crash or a full disk never leaves a half-written file, only the old or the new one.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "platform/win/status.h"

namespace platform {

// How far an atomic write goes before it counts as done. Either way the file appears whole or
// not at all; kFlushed also survives a power loss, at the price of two disk flushes. Working
// files that are made again whenever needed (a message rendered for sending, a keepsake copy)
// take kVisible.
enum class Durability { kFlushed, kVisible };

// Writes `bytes` as the whole new content of `path`, atomically.
[[nodiscard]] Status WriteFileAtomically(const std::filesystem::path& path, std::string_view bytes,
                                         Durability durability = Durability::kFlushed);

// For writers that produce their content in pieces, or that must prepare several files before
// making any of them visible. Nothing is visible at `path` until commit(); a writer destroyed
// without commit() removes its temporary file and leaves `path` as it was.
class AtomicFileWriter {
public:
    explicit AtomicFileWriter(std::filesystem::path path, Durability durability = Durability::kFlushed);
    ~AtomicFileWriter();
    AtomicFileWriter(const AtomicFileWriter&) = delete;
    AtomicFileWriter& operator=(const AtomicFileWriter&) = delete;

    // Appends to the temporary file (created on the first call).
    [[nodiscard]] Status write(std::string_view bytes);
    // Flushes the temporary file to disk (kFlushed) and renames it over `path`. Once only.
    [[nodiscard]] Status commit();

    const std::filesystem::path& path() const { return m_path; }

private:
    Status open();
    std::filesystem::path m_path;
    std::filesystem::path m_temp;
    Durability m_durability;
    int m_fd = -1;
    bool m_failed = false;
    bool m_committed = false;
};

// Reads a whole file. A missing file is Status::notFound(); any other failure (unreadable, a
// folder in its place) is a plain failure.
[[nodiscard]] Status ReadWholeFile(const std::filesystem::path& path, std::string& out);

// Fault injection for tests: the hook is asked before each stage of every atomic write and
// makes that stage fail when it returns false. kRename failing leaves the flushed temporary file
// behind, as a crash between the flush and the rename would. Pass nullptr to remove the hook.
enum class AtomicStage { kCreate, kWrite, kFlush, kRename };
using AtomicFaultHook = std::function<bool(AtomicStage, const std::filesystem::path& target)>;
void SetAtomicFaultHook(AtomicFaultHook hook);

}  // namespace platform
