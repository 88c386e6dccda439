// "Rebooting.inf": the sections deferred files get (named by the file, three keys, CR LF), the
// names that can never be a section, two files of one name kept apart, other sections kept,
// and applying the file at the main program's start.
#include "widgetinstall/rebooting_inf.h"

#include <gtest/gtest.h>

#include "platform/win/registry.h"
#include "platform/win/testing/fault_file_system.h"
#include "platform/win/testing/scoped_root.h"
#include "widgetinstall/install_location.h"
#include "widgetinstall/testing/zip_fixtures.h"

namespace widgetinstall {
namespace {

namespace fs = std::filesystem;
using testing::ReadBytes;
using testing::WriteBytes;

// Each Add appends a section named after the source's file name, which the optional third argument
// receives. Text writes every section as Source, Destination and Register=0, each line ending in
// CR LF, with a blank CR LF line between sections.
TEST(RebootingInf, EachDeferredFileGetsASectionNamedAfterIt) {
    RebootingInf inf;
    std::string section;
    ASSERT_TRUE(inf.Add("/d/AppUpdate/clock_1.2.zip", "/d/Widgets/Clock/clock_1.2.zip", &section).ok());
    EXPECT_EQ(section, "clock_1.2.zip");
    ASSERT_TRUE(inf.Add("/d/AppUpdate/weather.dat", "/d/Widgets/Weather/weather.dat").ok());
    EXPECT_EQ(inf.Text(),
              "[clock_1.2.zip]\r\nSource=/d/AppUpdate/clock_1.2.zip\r\nDestination=/d/Widgets/Clock/clock_1.2.zip\r\n"
              "Register=0\r\n"
              "\r\n"
              "[weather.dat]\r\nSource=/d/AppUpdate/weather.dat\r\nDestination=/d/Widgets/Weather/weather.dat\r\n"
              "Register=0\r\n");
}

// Each case gets a fresh inf, so Empty shows whether that one Add wrote anything. A file name
// holding "[", "]", "=" or a line break is refused, and so is an empty or ".." last component;
// only the plain name is recorded.
TEST(RebootingInf, NamesThatCannotBeASectionAreNeverWritten) {
    struct Case {
        std::string source;
        bool recorded;
    };
    const Case cases[] = {
        {"/d/AppUpdate/clock.zip", true},
        {"/d/AppUpdate/clock [2].zip", false},
        {"/d/AppUpdate/clock].zip", false},
        {"/d/AppUpdate/a=b.zip", false},
        {"/d/AppUpdate/", false},
        {"/d/AppUpdate/..", false},
        {"/d/AppUpdate/line\nbreak.zip", false},
    };
    for (const Case& c : cases) {
        RebootingInf inf;
        EXPECT_EQ(inf.Add(c.source, "/d/Widgets/Clock/clock.zip").ok(), c.recorded) << c.source;
        EXPECT_EQ(inf.Empty(), !c.recorded) << c.source;
    }
    // A destination holding CR LF and a bracket is refused too, so a value can never open a
    // section of its own.
    EXPECT_FALSE(RebootingInf().Add("/d/AppUpdate/clock.zip", "/d/Widgets/Clock/\r\n[x]").ok());
}

// The same file name with a second destination gets a ".2" suffix. The same source and destination
// pair added again gets its first section back rather than a new one, so only two replacements
// remain.
TEST(RebootingInf, TwoFilesOfOneNameKeepSectionsOfTheirOwn) {
    RebootingInf inf;
    ASSERT_TRUE(inf.Add("/d/AppUpdate/widget.dat", "/d/Widgets/Clock/widget.dat").ok());
    std::string second;
    ASSERT_TRUE(inf.Add("/d/AppUpdate/widget.dat", "/d/Widgets/Weather/widget.dat", &second).ok());
    EXPECT_EQ(second, "widget.dat.2");
    std::string again;
    ASSERT_TRUE(inf.Add("/d/AppUpdate/widget.dat", "/d/Widgets/Clock/widget.dat", &again).ok());
    EXPECT_EQ(again, "widget.dat") << "the same file deferred again keeps its section";
    const auto all = inf.Replacements();
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[1].destination, "/d/Widgets/Weather/widget.dat");
}

// Parse accepts LF, CR LF and a lone CR as line ends. It trims spaces around keys and values and
// matches keys in any case. The comment line and the [Setup] section are not replacements, but
// Text keeps them, rewritten with CR LF.
TEST(RebootingInf, ReadsAnyLineEndAndKeyCaseAndKeepsOtherSections) {
    const RebootingInf inf = RebootingInf::Parse(
        "; written by the installer\n[Setup]\nMode=quiet\n\n[clock.zip]\r\n source = /a/clock.zip \r\n"
        "DESTINATION=/b/clock.zip\rregister=0\n");
    const auto all = inf.Replacements();
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0].section, "clock.zip");
    EXPECT_EQ(all[0].source, "/a/clock.zip");
    EXPECT_EQ(all[0].destination, "/b/clock.zip");
    EXPECT_NE(inf.Text().find("[Setup]\r\nMode=quiet\r\n"), std::string::npos);
}

// Three replacements are recorded. clock.zip goes over a destination made read-only, radar.png is
// made to fail once, and gone.dat's download never existed.
TEST(RebootingInf, TheMainProgramsStartAppliesWhatItCanAndKeepsTheRest) {
    platform::testing::ScopedZelRoot root;
    const fs::path inf = root.path() / "install/Update/INF/Rebooting.inf";
    const fs::path widgets = root.path() / "Widgets";
    WriteBytes(root.path() / "AppUpdate/clock.zip", "new clock");
    WriteBytes(widgets / "Clock/clock.zip", "old clock");
    WriteBytes(root.path() / "AppUpdate/radar.png", "new radar");
    WriteBytes(widgets / "Weather/radar.png", "old radar");
    fs::permissions(widgets / "Clock/clock.zip", fs::perms::owner_read);
    platform::FileSystem& files = platform::DefaultFileSystem();
    ASSERT_TRUE(RecordDeferredReplacement(files, inf, (root.path() / "AppUpdate/clock.zip").string(),
                                          (widgets / "Clock/clock.zip").string())
                    .ok());
    ASSERT_TRUE(RecordDeferredReplacement(files, inf, (root.path() / "AppUpdate/radar.png").string(),
                                          (widgets / "Weather/radar.png").string())
                    .ok());
    ASSERT_TRUE(RecordDeferredReplacement(files, inf, (root.path() / "AppUpdate/gone.dat").string(),
                                          (widgets / "Weather/gone.dat").string())
                    .ok());

    // The weather widget's file cannot be written this time.
    platform::testing::FaultFileSystem faults;
    faults.addFault(platform::testing::FaultRule::Fail(platform::testing::FsCall::kCreateFile, EACCES, "Weather", 0));
    // The outcome is sorted three ways: clock.zip is applied, gone.dat is dropped because its
    // source is missing, and radar.png is kept. Each kept entry is a pair whose first member is
    // the replacement.
    AppliedReplacements first;
    ASSERT_TRUE(ApplyDeferredReplacements(faults, inf, first).ok());
    ASSERT_EQ(first.applied.size(), 1u);
    EXPECT_EQ(first.applied[0].section, "clock.zip");
    ASSERT_EQ(first.dropped.size(), 1u);
    EXPECT_EQ(first.dropped[0].section, "gone.dat");
    ASSERT_EQ(first.kept.size(), 1u);
    EXPECT_EQ(first.kept[0].first.section, "radar.png");
    EXPECT_EQ(ReadBytes(widgets / "Clock/clock.zip"), "new clock");
    EXPECT_FALSE(fs::exists(root.path() / "AppUpdate/clock.zip")) << "an applied download is removed";
    EXPECT_EQ(ReadBytes(widgets / "Weather/radar.png"), "old radar");
    // The rewritten file on disk now holds only the kept section.
    RebootingInf left;
    ASSERT_TRUE(RebootingInf::Load(files, inf, left).ok());
    ASSERT_EQ(left.Replacements().size(), 1u);
    EXPECT_EQ(left.Replacements()[0].section, "radar.png");

    // The next start succeeds; the file goes with its last section.
    AppliedReplacements second;
    // With the real file system, the remaining section applies, and the file is deleted once no
    // sections are left.
    ASSERT_TRUE(ApplyDeferredReplacements(files, inf, second).ok());
    EXPECT_EQ(second.applied.size(), 1u);
    EXPECT_EQ(ReadBytes(widgets / "Weather/radar.png"), "new radar");
    EXPECT_FALSE(fs::exists(inf));
}

// A read failure on the existing file makes Record fail instead of starting a new file, so the old
// section's bytes stay exactly as they were.
TEST(RebootingInf, AnUnreadableFileIsNeverOverwritten) {
    platform::testing::ScopedZelRoot root;
    const fs::path inf = root.path() / "Rebooting.inf";
    WriteBytes(inf, "[old.zip]\r\nSource=/a\r\nDestination=/b\r\nRegister=0\r\n");
    platform::testing::FaultFileSystem faults;
    faults.addFault(platform::testing::FaultRule::Fail(platform::testing::FsCall::kReadFile, EIO, "Rebooting", 0));
    EXPECT_FALSE(RecordDeferredReplacement(faults, inf, "/u/new.zip", "/w/new.zip").ok());
    EXPECT_EQ(ReadBytes(inf), "[old.zip]\r\nSource=/a\r\nDestination=/b\r\nRegister=0\r\n");
}

// InstallLocation reads the InstallLocation value under the uninstall key for the installer's
// product code and adds a trailing "/". It returns "" when the value is missing or relative.
// RebootingInfPath("") is "", and any other location gets "Update/INF/Rebooting.inf" appended.
TEST(InstallLocation, FromTheInstallersUninstallKey) {
    platform::testing::ScopedZelRoot root;
    EXPECT_EQ(InstallLocation(), "");
    EXPECT_EQ(RebootingInfPath(""), "");
    auto key = platform::RegistryKey::Create(platform::Hive::kLocalMachine,
                                             std::string(kUninstallKey) + std::string(kInstallerProductCode));
    ASSERT_TRUE(key.has_value());
    ASSERT_TRUE(key->writeString("InstallLocation", "/opt/zelwork").ok());
    EXPECT_EQ(InstallLocation(), "/opt/zelwork/");
    EXPECT_EQ(RebootingInfPath(InstallLocation()), "/opt/zelwork/Update/INF/Rebooting.inf");
    ASSERT_TRUE(key->writeString("InstallLocation", "relative/folder").ok());
    EXPECT_EQ(InstallLocation(), "");
    // "/" plus 300 'x' is 301 characters, which is rejected as too long.
    ASSERT_TRUE(key->writeString("InstallLocation", "/" + std::string(300, 'x')).ok());
    EXPECT_EQ(InstallLocation(), "") << "longer than the installer can record";
}

}  // namespace
}  // namespace widgetinstall
