/*
 * Checks the atomic whole-file writer and the whole-file reader. A write replaces all of the
 * content or none of it, and a failing file call at any step leaves the old content and removes
 * the temporary file. New files get mode 0600, replaced files keep their mode, an uncommitted
 * AtomicFileWriter leaves nothing, and a missing file reads as not found. Each test works inside a
 * fresh ScopedZelRoot folder, and filesIn counts the folder's entries so that a stray temporary
 * file shows up as an extra one.
 */
#include "platform/win/atomic_file.h"

#include <gtest/gtest.h>

#include <cerrno>

#include "platform/win/testing/fault_file_system.h"
#include "platform/win/testing/scoped_root.h"

namespace platform {
namespace {

namespace fs = std::filesystem;

// Counts only the direct entries of folder, without recursing; a count above the expected one
// means a temporary file was left beside the target.
size_t filesIn(const fs::path& folder) {
    size_t n = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(folder)) {
        ++n;
    }
    return n;
}

TEST(AtomicFile, WritesAndReplacesWholeContent) {
    testing::ScopedZelRoot root;
    const fs::path file = root.path() / "a.dat";
    ASSERT_TRUE(WriteFileAtomically(file, "first version"));
    // The shorter second content shows the file is replaced, not overwritten in place: over "first
    // version" (13 bytes), an in-place write of "2nd" would read "2ndst version".
    ASSERT_TRUE(WriteFileAtomically(file, "2nd"));
    std::string text;
    ASSERT_TRUE(ReadWholeFile(file, text));
    EXPECT_EQ(text, "2nd");
    EXPECT_EQ(filesIn(root.path()), 1u) << "no temporary file left behind";
}

TEST(AtomicFile, EveryFailingCallKeepsTheOldContentAndLeavesNoTemporaryFile) {
    testing::ScopedZelRoot root;
    const fs::path file = root.path() / "state.dat";
    ASSERT_TRUE(WriteFileAtomically(file, "old"));
    // A fresh FaultFileSystem is made on each pass, so each call fails alone and no rule carries
    // over to the next pass.
    for (testing::FsCall failing : {testing::FsCall::kCreateFile, testing::FsCall::kWrite, testing::FsCall::kSync,
                                    testing::FsCall::kClose, testing::FsCall::kRename}) {
        testing::FaultFileSystem faults;
        faults.addFault(testing::FaultRule::Fail(failing, ENOSPC));
        const Status written = faults.writeFileAtomically(file, "new");
        EXPECT_FALSE(written) << testing::FsCallName(failing);
        // Whichever step failed, its ENOSPC reaches the Status unchanged.
        EXPECT_EQ(written.sysError(), ENOSPC) << written.reason();
        std::string text;
        ASSERT_TRUE(ReadWholeFile(file, text));
        EXPECT_EQ(text, "old") << testing::FsCallName(failing);
        EXPECT_EQ(filesIn(root.path()), 1u) << testing::FsCallName(failing);
    }
}

TEST(AtomicFile, NewFilesArePrivateAndReplacedFilesKeepTheirMode) {
    testing::ScopedZelRoot root;
    const fs::path file = root.path() / "user.reg";
    ASSERT_TRUE(WriteFileAtomically(file, "a"));
    // Masking with perms::all keeps only the read, write and execute bits, so the check is exactly
    // owner read and write, 0600.
    EXPECT_EQ(fs::status(file).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
    // Widening the file to 0640 makes the next write prove that it copies the existing mode
    // instead of creating 0600 again.
    fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    ASSERT_TRUE(WriteFileAtomically(file, "b"));
    EXPECT_EQ(fs::status(file).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
}

TEST(AtomicFile, WriterWithoutCommitLeavesNothing) {
    testing::ScopedZelRoot root;
    const fs::path file = root.path() / "pending.dat";
    {
        AtomicFileWriter writer(file);
        ASSERT_TRUE(writer.write("abc"));
    }
    EXPECT_FALSE(fs::exists(file));
    // Zero entries means the writer's temporary file is removed too, not just the target.
    EXPECT_EQ(filesIn(root.path()), 0u);
}

TEST(AtomicFile, MissingFileReadsAsNotFound) {
    std::string text;
    const Status s = ReadWholeFile("/nonexistent/zel/file", text);
    EXPECT_FALSE(s);
    EXPECT_TRUE(s.notFound());
    // rfind from position 0 only matches at the start, so this checks that the reason begins with
    // "not found".
    EXPECT_EQ(s.reason().rfind("not found", 0), 0u) << s.reason();
}

}  // namespace
}  // namespace platform
