/*
 * Copies a source file over a destination through an atomic writer. The source is opened first. A
 * read-only regular destination gets its owner-write bit, and an absent destination gets its
 * parent folders made. Blocks then go to the writer until a read returns zero bytes, and only
 * commit() puts the new content in place.
 */
#include "widgetinstall/copy_over.h"

#include "platform/win/atomic_file.h"

namespace widgetinstall {

namespace fs = std::filesystem;

platform::Status CopyOver(platform::FileSystem& fs, const fs::path& source, const fs::path& destination,
                          const BlockWritten& written) {
    std::unique_ptr<platform::ReadableFile> in;
    if (platform::Status s = fs.openForReading(source, in); !s) {
        return s;
    }
    platform::FileInfo old;
    // FollowLinks::kNo looks at a link at the destination itself, not its target, so only a
    // regular file there has its permissions touched.
    if (fs.stat(destination, old, platform::FollowLinks::kNo).ok()) {
        if (old.type == platform::FileType::kRegular && (old.permissions & 0200) == 0) {
            // A refusal shows at the rename, which is what decides.
            (void)fs.changePermissions(destination, old.permissions | 0200);
        }
    } else if (platform::Status s = fs.makeFolders(destination.parent_path(), 0755); !s) {
        return s;
    }
    platform::AtomicWriteOptions options;
    options.permissions = 0644;  // a new file; one replaced keeps its own
    platform::AtomicFileWriter writer(fs, destination, options);
    char block[kCopyBlockSize];
    for (;;) {
        size_t got = 0;
        if (platform::Status s = in->readSome(block, sizeof block, got); !s) {
            return s;
        }
        // A zero-byte read is the end of the source; an empty source still commits, leaving an
        // empty destination.
        if (got == 0) {
            break;
        }
        if (platform::Status s = writer.write(std::string_view(block, got)); !s) {
            return s;
        }
        if (written) {
            written(got);
        }
    }
    return writer.commit();
}

}  // namespace widgetinstall
