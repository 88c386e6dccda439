/*
 * Builds the plain-text description from the system and suite facts: an operating system line, one
 * line per local disk with total and free space in gigabytes, the system folder, swap in
 * kilobytes, a separator, then the suite's version, locale number, install folder and whether the
 * user is an administrator.
 */
#include "feedback/core/feedback_description.h"

#include <cinttypes>
#include <cstdio>

namespace murmur {
namespace {

// The remainder below one megabyte is dropped before dividing, so 1610612736 bytes gives 1536 MB,
// printed as 1.50; anything under 1 MB prints as 0.00.
double gigabytes(uint64_t bytes) {
    return static_cast<double>(bytes >> 20) / 1024.0;
}

}  // namespace

std::string BuildDescription(const SystemFacts& system, const SuiteFacts& suite) {
    std::string text = "O.S:" + system.osName + " " + system.osRelease + " Build Number:" + system.osBuild + "\n";
    for (const LocalDisk& disk : system.disks) {
        char sizes[96];
        std::snprintf(sizes, sizeof sizes, " drive , Total:%.2fGB , Free:%.2fGB\n", gigabytes(disk.space.totalBytes),
                      gigabytes(disk.space.freeBytes));
        text += "HDD:" + disk.mountPoint + sizes;
    }
    text += "System:" + system.systemFolder + "\n";
    char pageFile[96];
    std::snprintf(pageFile, sizeof pageFile, "Page File :Total %" PRIu64 "KB,Free %" PRIu64 "KB\n", system.swapTotalKb,
                  system.swapFreeKb);
    text += pageFile;
    text += "--------------------------------------\n";
    // The locale is written as its decimal number, with no name looked up.
    text += "ZEL Version:" + suite.packageVersion + "\nZEL Language Code:" + std::to_string(suite.locale) + "\n";
    text += "ZEL Root dir:" + suite.installFolder + "\n";
    text += system.administrator ? "Current Authority:Administrator.\n" : "Current Authority:Not Administrator.\n";
    return text;
}

}  // namespace murmur
