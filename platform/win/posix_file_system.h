// FileSystem over the POSIX calls of Linux. File-system calls are retried on EINTR here and
// nowhere else; every descriptor is opened close-on-exec. Stateless: one object serves every
// thread.
#pragma once

#include "platform/win/file_system.h"

namespace platform {

class PosixFileSystem : public FileSystem {
public:
    Status readFile(const std::filesystem::path& path, std::string& out) override;
    Status openForReading(const std::filesystem::path& path, std::unique_ptr<ReadableFile>& file) override;
    Status listFolder(const std::filesystem::path& path, std::vector<std::string>& names) override;
    Status listFolderEntries(const std::filesystem::path& path, std::vector<FolderEntry>& entries) override;
    Status stat(const std::filesystem::path& path, FileInfo& info, FollowLinks follow) override;
    Status openFolder(const std::filesystem::path& path, std::unique_ptr<FolderHandle>& folder) override;
    Status createFile(const std::filesystem::path& path, CreateMode mode, uint32_t permissions,
                      std::unique_ptr<WritableFile>& file) override;
    Status rename(const std::filesystem::path& from, const std::filesystem::path& to, RenameMode mode) override;
    Status remove(const std::filesystem::path& path) override;
    Status makeFolder(const std::filesystem::path& path, uint32_t permissions) override;
    Status removeFolder(const std::filesystem::path& path) override;
    Status changePermissions(const std::filesystem::path& path, uint32_t permissions) override;
    Status syncFolder(const std::filesystem::path& path) override;
    Status lockFile(const std::filesystem::path& path, std::unique_ptr<FileLock>& lock) override;
    // Enough waiting flushes for the journal to take a message's worth of files in a commit or
    // two, few enough threads to start per batch.
    size_t concurrentFlushes() const override { return 8; }
};

}  // namespace platform
