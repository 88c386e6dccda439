// What FileSystem builds from its primitive calls: the same sequence for every implementation.
#include "platform/win/file_system.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <thread>

#include "platform/win/atomic_file.h"

namespace platform {
namespace fs = std::filesystem;

static_assert(ENOENT == 2, "Status::NotFound carries ENOENT as its system error");

namespace {

// Copies kept aside under one name before giving up.
constexpr int kMaxKeptAside = 1000;

}  // namespace

// Loops writeSome until every byte is taken. A call that reports 0 bytes would loop forever, and
// one that reports more than offered would overrun remove_prefix, so both end as EIO instead.
Status WritableFile::append(std::string_view bytes) {
    while (!bytes.empty()) {
        size_t written = 0;
        if (Status s = writeSome(bytes, written); !s.ok()) {
            return s;
        }
        if (written == 0 || written > bytes.size()) {
            return Status::Error("a write made no progress", EIO);
        }
        bytes.remove_prefix(written);
    }
    return Status::Ok();
}

// With concurrentFlushes 4 and 10 files, 3 helpers and the caller each take the next index from
// the shared counter until all are claimed. Results are stored by index, so the first failure in
// the order of `files` is returned, whichever thread finished first.
Status FileSystem::syncFiles(std::span<WritableFile* const> files) {
    const size_t workers = std::min(concurrentFlushes(), files.size());
    if (workers <= 1) {
        for (WritableFile* file : files) {
            if (Status s = file->sync(); !s.ok()) {
                return s;
            }
        }
        return Status::Ok();
    }
    std::vector<Status> results(files.size(), Status::Ok());
    std::atomic<size_t> next{0};
    auto flushSome = [&] {
        for (size_t i = next++; i < files.size(); i = next++) {
            results[i] = files[i]->sync();
        }
    };
    std::vector<std::jthread> helpers;
    helpers.reserve(workers - 1);
    for (size_t i = 1; i < workers; ++i) {
        helpers.emplace_back(flushSome);
    }
    flushSome();
    // Destroying the jthreads joins them, so every results entry is written before the scan below
    // reads it.
    helpers.clear();  // joins
    for (Status& result : results) {
        if (!result.ok()) {
            return std::move(result);
        }
    }
    return Status::Ok();
}

Status FileSystem::writeFileAtomically(const fs::path& path, std::string_view bytes,
                                       const AtomicWriteOptions& options) {
    // If write fails, the function returns without commit, so the target keeps its old content.
    AtomicFileWriter writer(*this, path, options);
    if (Status s = writer.write(bytes); !s.ok()) {
        return s;
    }
    return writer.commit();
}

// Recurses upward only while stat says not found. For a/b/c with only a present, it makes b and
// then c. A file in the way gives ENOTDIR, and any other stat failure is returned as it is.
Status FileSystem::makeFolders(const fs::path& path, uint32_t permissions) {
    if (path.empty()) {
        return Status::Ok();
    }
    FileInfo info;
    Status found = stat(path, info);
    if (found.ok()) {
        return info.type == FileType::kDirectory ? Status::Ok()
                                                 : Status::Error(path.string() + " is not a folder", ENOTDIR);
    }
    if (!found.notFound()) {
        return found;
    }
    const fs::path parent = path.parent_path();
    // The recursion stops at a root, because "/" is its own parent. A single relative name such as
    // "x" has an empty parent, which the empty check above accepts.
    if (parent != path) {
        if (Status s = makeFolders(parent, permissions); !s.ok()) {
            return s;
        }
    }
    Status made = makeFolder(path, permissions);
    // EEXIST means someone else made the folder between the stat and now, which counts as success.
    return made.sysError() == EEXIST ? Status::Ok() : made;  // made meanwhile by someone else
}

// Stats without following links, so a symbolic link to a folder is removed as a file and its
// target's content stays. Not found at any step counts as already removed.
Status FileSystem::removeTree(const fs::path& path) {
    FileInfo info;
    Status found = stat(path, info, FollowLinks::kNo);
    if (found.notFound()) {
        return Status::Ok();
    }
    if (!found.ok()) {
        return found;
    }
    if (info.type != FileType::kDirectory) {
        Status removed = remove(path);
        return removed.notFound() ? Status::Ok() : removed;
    }
    std::vector<std::string> names;
    if (Status s = listFolder(path, names); !s.ok()) {
        return s.notFound() ? Status::Ok() : s;
    }
    for (const std::string& name : names) {
        if (Status s = removeTree(path / name); !s.ok()) {
            return s;
        }
    }
    Status removed = removeFolder(path);
    return removed.notFound() ? Status::Ok() : removed;
}

// Tries "name<suffix>", then "name<suffix>.1", and so on up to ".999". kNoReplace makes each try
// atomic, so EEXIST moves on to the next number, and any other failure, a missing path included,
// is returned.
Status FileSystem::keepAside(const fs::path& path, std::string_view suffix, fs::path* kept) {
    for (int n = 0; n < kMaxKeptAside; ++n) {
        fs::path aside = path;
        aside += std::string(suffix);
        if (n > 0) {
            aside += "." + std::to_string(n);
        }
        Status moved = rename(path, aside, RenameMode::kNoReplace);
        if (moved.ok()) {
            if (kept != nullptr) {
                *kept = std::move(aside);
            }
            return Status::Ok();
        }
        if (moved.sysError() != EEXIST) {
            return moved;
        }
    }
    return Status::Error("too many copies kept beside " + path.string(), EEXIST);
}

}  // namespace platform
