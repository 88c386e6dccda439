/*
 * Helpers for the Maildir store. A per-thread 64-bit random engine feeds randomBytes, and two thin
 * wrappers over the text library convert to and from hex. errno values and platform::Status
 * failures become the store's result codes, with statusResult falling back to errnoResult.
 * Maildir++ folder names are checked and turned into paths, and makeMaildir builds a Maildir
 * directory that may already partly exist.
 */
#include "platform/mapi/maildir_fs.h"

#include <cerrno>

#include "platform/text/hex.h"

namespace mapi::detail {
namespace fs = std::filesystem;

std::mt19937_64& rng() {
    // The engine is seeded once per thread from random_device, so threads never share it and no
    // lock is needed.
    thread_local std::mt19937_64 engine{std::random_device{}()};
    return engine;
}

std::string randomBytes(size_t n) {
    std::string out;
    while (out.size() < n) {
        const uint64_t v = rng()();
        // Each 64-bit draw gives up to 8 bytes, low byte first; for n = 10, two draws are taken
        // and only the 2 low bytes of the second are used.
        for (int i = 0; i < 8 && out.size() < n; ++i) {
            out += static_cast<char>((v >> (8 * i)) & 0xFF);
        }
    }
    return out;
}

std::string toHex(std::string_view bytes) {
    return platform::text::ToHex(bytes, platform::text::HexDigits::kLower);
}

bool fromHex(std::string_view hex, std::string& out) {
    out.clear();
    return platform::text::AppendFromHex(hex, out);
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

HRESULT statusResult(const platform::Status& status) {
    if (status.ok()) {
        return S_OK;
    }
    if (status.notFound()) {
        return MAPI_E_NOT_FOUND;
    }
    // A failed Status that carries no errno still counts as a disk error instead of being reported
    // as success.
    return status.sysError() != 0 ? errnoResult(status.sysError()) : MAPI_E_DISK_ERROR;
}

bool isFolderDirName(const std::string& name) {
    // Examples: ".A.B" passes; ".", "..", ".A." (trailing dot) and ".A..B" (empty component) are
    // all rejected.
    if (name.size() < 2 || name[0] != '.' || name == "..")
        return false;
    if (name.back() == '.')
        return false;
    return name.find("..") == std::string::npos;
}

fs::path folderPath(const fs::path& root, const std::string& dir) {
    return dir.empty() ? root : root / dir;
}

bool isFolder(platform::FileSystem& fs, const fs::path& path) {
    platform::FileInfo info;
    return fs.stat(path, info).ok() && info.type == platform::FileType::kDirectory;
}

platform::Status makeMaildir(platform::FileSystem& fs, const fs::path& dir, bool subfolder) {
    // The empty entry makes `dir` itself first, so cur, new and tmp are only made once their
    // parent exists.
    for (const char* sub : {"", "cur", "new", "tmp"}) {
        const fs::path p = *sub ? dir / sub : dir;
        // EEXIST is tolerated, so a partly built or complete Maildir is finished instead of
        // failing.
        if (platform::Status made = fs.makeFolder(p, 0700); !made.ok() && made.sysError() != EEXIST) {
            return made;
        }
    }
    if (subfolder) {
        // Maildir++ marks subfolders with an empty "maildirfolder" file (delivery agents use it).
        std::unique_ptr<platform::WritableFile> marker;
        if (platform::Status made = fs.createFile(dir / "maildirfolder", platform::CreateMode::kTruncate, 0600, marker);
            !made.ok()) {
            return made;
        }
        // The close result is returned so that a marker which could not be written still reports
        // the failure.
        return marker->close();
    }
    return platform::Status::Ok();
}

}  // namespace mapi::detail
