#include "platform/mapi/maildir_fs.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace mapi::detail {
namespace fs = std::filesystem;

std::mt19937_64& rng() {
    thread_local std::mt19937_64 engine{std::random_device{}()};
    return engine;
}

std::string randomBytes(size_t n) {
    std::string out;
    while (out.size() < n) {
        const uint64_t v = rng()();
        for (int i = 0; i < 8 && out.size() < n; ++i) {
            out += static_cast<char>((v >> (8 * i)) & 0xFF);
        }
    }
    return out;
}

std::string toHex(std::string_view bytes) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    for (unsigned char c : bytes) {
        out += kDigits[c >> 4];
        out += kDigits[c & 15];
    }
    return out;
}

bool fromHex(std::string_view hex, std::string& out) {
    auto digit = [](char c) -> int {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        if (c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        return -1;
    };
    if (hex.size() % 2)
        return false;
    out.clear();
    for (size_t i = 0; i < hex.size(); i += 2) {
        const int hi = digit(hex[i]), lo = digit(hex[i + 1]);
        if (hi < 0 || lo < 0)
            return false;
        out += static_cast<char>(hi * 16 + lo);
    }
    return true;
}

int openRetry(const char* path, int flags, mode_t mode) {
    int fd;
    do {
        fd = ::open(path, flags, mode);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

bool writeAll(int fd, std::string_view bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

void syncDir(const fs::path& dir) {
    const int fd = openRetry(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);  // best effort: the rename is atomic already; this makes it durable
        ::close(fd);
    }
}

HRESULT errnoResult(int err) {
    switch (err) {
        case ENOENT:
            return MAPI_E_NOT_FOUND;
        case EACCES:
        case EPERM:
        case EROFS:
            return MAPI_E_NO_ACCESS;
        case ENOSPC:
        case EDQUOT:
            return MAPI_E_NOT_ENOUGH_DISK;
        case EEXIST:
        case ENOTEMPTY:
            return MAPI_E_COLLISION;
        default:
            return MAPI_E_DISK_ERROR;
    }
}

bool isDir(const fs::path& p) {
    struct stat st {};
    return ::stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

platform::Status readDirNames(const fs::path& dir, std::vector<std::string>& names) {
    names.clear();
    DIR* d = ::opendir(dir.c_str());
    if (!d) {
        const int err = errno;
        const std::string reason = "cannot list " + dir.string() + ": " + std::strerror(err);
        return err == ENOENT ? platform::Status::NotFound("not found: " + dir.string())
                             : platform::Status::Error(reason, err);
    }
    for (;;) {
        errno = 0;
        dirent* e = ::readdir(d);
        if (e == nullptr) {
            break;
        }
        names.emplace_back(e->d_name);
    }
    const int err = errno;  // readdir leaves errno alone at the end and sets it on failure
    ::closedir(d);
    if (err != 0) {
        names.clear();
        return platform::Status::Error("cannot list " + dir.string() + ": " + std::strerror(err), err);
    }
    return platform::Status::Ok();
}

HRESULT statusResult(const platform::Status& status) {
    if (status.ok()) {
        return S_OK;
    }
    if (status.notFound()) {
        return MAPI_E_NOT_FOUND;
    }
    return status.sysError() != 0 ? errnoResult(status.sysError()) : MAPI_E_DISK_ERROR;
}

bool isFolderDirName(const std::string& name) {
    if (name.size() < 2 || name[0] != '.' || name == "..")
        return false;
    if (name.back() == '.')
        return false;
    return name.find("..") == std::string::npos;
}

bool makeMaildir(const fs::path& dir, bool subfolder) {
    for (const char* sub : {"", "cur", "new", "tmp"}) {
        const fs::path p = *sub ? dir / sub : dir;
        if (::mkdir(p.c_str(), 0700) != 0 && errno != EEXIST) {
            return false;
        }
    }
    if (subfolder) {
        // Maildir++ marks subfolders with an empty "maildirfolder" file (delivery agents use it).
        const int fd = openRetry((dir / "maildirfolder").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
        if (fd < 0)
            return false;
        ::close(fd);
    }
    return true;
}

}  // namespace mapi::detail
