/*
 * Deletes the regular files in a Maildir folder's tmp/ whose modification time is older than
 * kStaleTmpAge before `now`, through the borrowed FileSystem, and counts the deletions. Any
 * failure leaves that file in place and moves on to the next.
 */
#include "mailstore/mail/stale_tmp_files.h"

#include <string>
#include <vector>

#include "platform/win/debug_out.h"

size_t RemoveStaleTmpFiles(platform::FileSystem& fs, const std::filesystem::path& folder,
                           std::chrono::system_clock::time_point now) {
    const std::filesystem::path tmp = folder / "tmp";
    std::vector<std::string> names;
    if (!fs.listFolder(tmp, names).ok())
        return 0;
    // Example: a file modified 36 hours and one minute before now lies below the cutoff and goes;
    // one modified a minute under 36 hours ago is kept.
    const int64_t cutoffNs =
        std::chrono::duration_cast<std::chrono::nanoseconds>((now - kStaleTmpAge).time_since_epoch()).count();
    size_t removed = 0;
    for (const std::string& name : names) {
        if (name == "." || name == "..")
            continue;
        platform::FileInfo info;
        if (!fs.stat(tmp / name, info, platform::FollowLinks::kNo).ok() || info.type != platform::FileType::kRegular ||
            info.mtimeNs >= cutoffNs)
            continue;
        // A file that is already gone is neither counted nor logged.
        if (const platform::Status gone = fs.remove(tmp / name); gone.ok())
            ++removed;
        else if (!gone.notFound())
            platform::DebugOutF("Maildir: cannot remove the stray %s: %s\n", (tmp / name).c_str(),
                                gone.reason().c_str());
    }
    return removed;
}
