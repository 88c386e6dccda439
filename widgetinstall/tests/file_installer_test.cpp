// The file installer: a new file copied over the old one in 1024-byte blocks with the running
// count told after each, read-only and missing folders dealt with, the download removed; a copy
// that fails mid-file leaves the old file whole and a section in "Rebooting.inf", which the
// main program's stand-in applies when it next starts.
#include "widgetinstall/file_installer.h"

#include <gtest/gtest.h>

#include "platform/win/registry.h"
#include "platform/win/testing/child_process.h"
#include "platform/win/testing/fault_file_system.h"
#include "platform/win/testing/scoped_root.h"
#include "widgetinstall/install_location.h"
#include "widgetinstall/rebooting_inf.h"
#include "widgetinstall/testing/zip_fixtures.h"

namespace widgetinstall {
namespace {

namespace fs = std::filesystem;
using platform::testing::FaultFileSystem;
using platform::testing::FaultRule;
using platform::testing::FsCall;
using testing::ReadBytes;
using testing::WriteBytes;

// Deterministic bytes: i * 7 alone repeats every 256 bytes, so the i / 251 term is added to shift
// it. Blocks at 0 and 1024 then differ by 4 or 5, and a block written at the wrong offset shows in
// the comparison.
std::string pattern(size_t size) {
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i) {
        bytes[i] = static_cast<char>(i * 7 + i / 251);
    }
    return bytes;
}

class FileInstallerTest : public ::testing::Test {
protected:
    fs::path update() const { return m_root.path() / "data/AppUpdate"; }
    fs::path widgets() const { return m_root.path() / "data/Widgets"; }
    fs::path install() const { return m_root.path() / "install"; }
    // Rebooting.inf's path derived from this test's install folder. The installer writes deferred
    // copies there.
    std::string inf() const { return RebootingInfPath(install().string()); }

    // Builds an installer over `fs` that defers into inf(). It records each announced file name
    // and every running byte count, so the tests can compare both sequences whole.
    CFileInstaller installer(platform::FileSystem& fs) {
        return CFileInstaller(fs, inf(),
                              {[this](const std::string& name) { announced.push_back(name); },
                               [this](uint64_t copied) { counts.push_back(copied); }});
    }

    // A fresh ZEL_ROOT for each test, so folders and Rebooting.inf from one test are not seen by
    // the next.
    platform::testing::ScopedZelRoot m_root;
    std::vector<std::string> announced;
    std::vector<uint64_t> counts;
};

TEST_F(FileInstallerTest, CopiesInBlocksOverAReadOnlyFileAndIntoNewFolders) {
    // 2500 bytes needs three blocks (1024, 1024, 452). The weather file is exactly one block, with
    // no short tail.
    WriteBytes(update() / "clock.zip", pattern(2500));
    WriteBytes(update() / "weather.dat", pattern(1024));
    WriteBytes(widgets() / "Clock/clock.zip", "old");
    // Owner and group read only. The copy must clear this before it can replace the file.
    fs::permissions(widgets() / "Clock/clock.zip", fs::perms::owner_read | fs::perms::group_read);
    CFileInstaller run = installer(platform::DefaultFileSystem());

    EXPECT_EQ(run.CopyFile((update() / "clock.zip").string(), (widgets() / "Clock/clock.zip").string()),
              CFileInstaller::Outcome::kInstalled);
    // Weather and Weather/deep do not exist yet; the copy has to create them.
    EXPECT_EQ(run.CopyFile((update() / "weather.dat").string(), (widgets() / "Weather/deep/weather.dat").string()),
              CFileInstaller::Outcome::kInstalled);
    EXPECT_TRUE(ReadBytes(widgets() / "Clock/clock.zip") == pattern(2500));
    EXPECT_TRUE(ReadBytes(widgets() / "Weather/deep/weather.dat") == pattern(1024));
    EXPECT_NE(fs::status(widgets() / "Clock/clock.zip").permissions() & fs::perms::owner_write, fs::perms::none)
        << "the read-only file was cleared before it was replaced";
    EXPECT_FALSE(fs::exists(update() / "clock.zip")) << "an installed download is removed";
    EXPECT_EQ(announced, (std::vector<std::string>{"clock.zip", "weather.dat"}));
    // The running count of the whole run, block by block.
    EXPECT_EQ(counts, (std::vector<uint64_t>{1024, 2048, 2500, 3524}));
    // 3524 = 2500 + 1024: the count carries on from the first file into the second instead of
    // restarting per file.
    EXPECT_EQ(run.BytesCopied(), 3524u);
    EXPECT_FALSE(run.RebootNeeded());
    EXPECT_FALSE(fs::exists(inf()));
    // Five entries: Clock, Clock/clock.zip, Weather, Weather/deep and Weather/deep/weather.dat. A
    // leftover temporary file would make six.
    EXPECT_EQ(testing::Tree(widgets()).size(), 5u) << "no temporary file stays behind";
}

// The write fails in the middle of the file: the widget keeps its old file, the download stays
// and "Rebooting.inf" names it; the main program's stand-in, started afterwards, puts it in
// place and removes the section.
TEST_F(FileInstallerTest, ACopyFailingMidFileIsDeferredAndTheHostAppliesItAtItsStart) {
    auto key = platform::RegistryKey::Create(platform::Hive::kLocalMachine,
                                             std::string(kUninstallKey) + std::string(kInstallerProductCode));
    ASSERT_TRUE(key->writeString("InstallLocation", install().string()).ok());
    // The path the installer writes to and the path the host derives from the registry must agree,
    // or the host would look elsewhere.
    ASSERT_EQ(RebootingInfPath(InstallLocation()), inf());
    WriteBytes(update() / "clock_1.2.zip", pattern(5000));
    WriteBytes(widgets() / "Clock/clock_1.2.zip", "the old clock");
    FaultFileSystem faults;
    // Writes under Widgets/Clock fail with ENOSPC after two blocks have gone out (see the counts
    // below). 5000 bytes would need five blocks.
    faults.addFault(FaultRule::Fail(FsCall::kWrite, ENOSPC, "Widgets/Clock", 3));
    CFileInstaller run = installer(faults);
    EXPECT_EQ(run.CopyFile((update() / "clock_1.2.zip").string(), (widgets() / "Clock/clock_1.2.zip").string()),
              CFileInstaller::Outcome::kDeferred);
    EXPECT_TRUE(run.RebootNeeded());
    // The reason text is the system's message for ENOSPC.
    EXPECT_NE(run.ErrorText().find("No space left"), std::string::npos) << run.ErrorText();
    EXPECT_EQ(counts, (std::vector<uint64_t>{1024, 2048})) << "two blocks went out before the failure";
    EXPECT_EQ(ReadBytes(widgets() / "Clock/clock_1.2.zip"), "the old clock");
    EXPECT_EQ(fs::directory_iterator(widgets() / "Clock")->path().filename(), "clock_1.2.zip")
        << "no temporary file stays behind";
    EXPECT_TRUE(ReadBytes(update() / "clock_1.2.zip") == pattern(5000));
    // Sections are named by the file name and written with CRLF line ends. Source is the kept
    // download and Destination the widget's file.
    EXPECT_EQ(ReadBytes(inf()), "[clock_1.2.zip]\r\nSource=" + (update() / "clock_1.2.zip").string() +
                                    "\r\nDestination=" + (widgets() / "Clock/clock_1.2.zip").string() +
                                    "\r\nRegister=0\r\n");

    platform::testing::ChildProcess host(ZELWORK_EXE, {});
    const std::optional<std::string> applied = host.readLine(std::chrono::seconds(20));
    ASSERT_TRUE(applied.has_value());
    EXPECT_EQ(*applied, "Rebooting.inf: " + (widgets() / "Clock/clock_1.2.zip").string() + " replaced");
    EXPECT_TRUE(ReadBytes(widgets() / "Clock/clock_1.2.zip") == pattern(5000));
    EXPECT_FALSE(fs::exists(inf())) << "its last section applied, the file goes";
    // Once the host has applied the section, the download is gone as well.
    EXPECT_FALSE(fs::exists(update() / "clock_1.2.zip"));
}

TEST_F(FileInstallerTest, WhatCannotBeDeferredFailsWithItsReason) {
    struct Case {
        const char* name;
        std::string infPath;
        std::string source;
        const char* reason;
    };
    // The brackets in this name cannot stand inside an INI section header, so a copy of this file
    // cannot be deferred.
    WriteBytes(update() / "clock [1].zip", "new");
    WriteBytes(update() / "clock.zip", "new");
    const Case cases[] = {
        {"no download", inf(), (update() / "missing.zip").string(), "missing"},
        {"no installation folder", "", (update() / "clock.zip").string(), "no installation folder"},
        {"not a section name", inf(), (update() / "clock [1].zip").string(), "cannot name a section"},
    };
    for (const Case& c : cases) {
        FaultFileSystem faults;
        // Renames under Widgets fail with EBUSY. A copy that got as far as putting its file in
        // place would have to be deferred, so each case must fail for its own reason instead.
        faults.addFault(FaultRule::Fail(FsCall::kRename, EBUSY, "Widgets", 0));
        // Default-constructed callbacks: the installer has to run with no reporting at all.
        CFileInstaller run(faults, c.infPath, {});
        EXPECT_EQ(run.CopyFile(c.source, (widgets() / "Clock/clock.zip").string()), CFileInstaller::Outcome::kFailed)
            << c.name;
        EXPECT_NE(run.ErrorText().find(c.reason), std::string::npos) << c.name << ": " << run.ErrorText();
        EXPECT_FALSE(run.RebootNeeded()) << c.name;
        // No case may write Rebooting.inf, not even partly.
        EXPECT_FALSE(fs::exists(inf())) << c.name;
    }
}

}  // namespace
}  // namespace widgetinstall
