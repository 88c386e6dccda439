// Test fixture piece: a fresh temporary folder set as ZEL_ROOT for the life of the object, so a
// test never touches the real user's files; removed with everything in it afterwards.
// kMemory puts it on a memory file system when there is one (/dev/shm): for tests that flush
// many files and test what a crash leaves, where the disk's flushes add only their time.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <random>
#include <string>

namespace platform::testing {

enum class RootPlace { kTemp, kMemory };

class ScopedZelRoot {
public:
    explicit ScopedZelRoot(RootPlace place = RootPlace::kTemp) {
        std::random_device rd;
        std::error_code ec;
        const bool memory = place == RootPlace::kMemory && std::filesystem::is_directory("/dev/shm", ec) &&
                            ::access("/dev/shm", W_OK) == 0;
        const auto base = memory ? std::filesystem::path("/dev/shm") : std::filesystem::temp_directory_path();
        for (;;) {
            m_path = base / ("zelroot-" + std::to_string(rd()) + std::to_string(rd()));
            if (std::filesystem::create_directory(m_path)) {
                break;
            }
        }
        if (const char* old = std::getenv("ZEL_ROOT")) {
            m_old = old;
        }
        ::setenv("ZEL_ROOT", m_path.c_str(), 1);
    }
    ~ScopedZelRoot() {
        if (m_old) {
            ::setenv("ZEL_ROOT", m_old->c_str(), 1);
        } else {
            ::unsetenv("ZEL_ROOT");
        }
        std::error_code ec;
        std::filesystem::remove_all(m_path, ec);  // best effort: a leftover temp folder is harmless
    }
    ScopedZelRoot(const ScopedZelRoot&) = delete;
    ScopedZelRoot& operator=(const ScopedZelRoot&) = delete;

    const std::filesystem::path& path() const { return m_path; }

private:
    std::filesystem::path m_path;
    std::optional<std::string> m_old;
};

}  // namespace platform::testing
