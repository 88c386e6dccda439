// FileOpenWatch: waits until a file is opened by any process of the machine (inotify's
// IN_OPEN). A program that hands a document to another program learns this way that the other
// one has fetched it -- a browser loading a page opens the files the page shows.
//
// Threads: one thread at a time.
#pragma once

#include <chrono>
#include <filesystem>
#include <memory>

#include "platform/win/status.h"

namespace platform {

class FileOpenWatch {
public:
    // Watches `file`, which must exist; opens before the call are not seen. Fails when the
    // system cannot watch it.
    [[nodiscard]] static Status Start(const std::filesystem::path& file, std::unique_ptr<FileOpenWatch>* out);
    ~FileOpenWatch();
    FileOpenWatch(const FileOpenWatch&) = delete;
    FileOpenWatch& operator=(const FileOpenWatch&) = delete;

    // True once the file has been opened since Start, waiting at most `limit` for it; false
    // when the limit passed, or the file went, without an open.
    bool waitOpened(std::chrono::milliseconds limit);

private:
    explicit FileOpenWatch(int fd) : m_fd(fd) {}

    int m_fd;
    bool m_opened = false;
};

}  // namespace platform
