// The toolbox installer's rules: the search's request and the new list it writes, the install
// of a plain and a zipped package with both lists rewritten byte for byte as the fixtures show
// them (installed again: replaced, not doubled), refused packages, the byte label, and the
// removal.
#include "toolbox/core/toolbox_steps.h"

#include <gtest/gtest.h>

#include <QTest>

#include "platform/win/string_table.h"
#include "platform/win/testing/fault_file_system.h"
#include "platform/win/testing/scoped_root.h"
#include "toolbox/core/widget_install_run.h"
#include "widgetinstall/testing/zip_fixtures.h"

namespace cobble {
namespace {

namespace fs = std::filesystem;
using F = clientcommon::CZELWidgetInfo::Field;
using widgetinstall::testing::ReadBytes;
using widgetinstall::testing::Tree;
using widgetinstall::testing::WriteBytes;

// The GUID the search reply offers for the radar widget. The install and refusal tests look it up
// in the new list.
constexpr const char* kRadarGuid = "3f2b7c1e-9a4d-4e8b-b6f0-1c2d3e4f5a6b";

std::string fixture(const std::string& name, const std::string& widgetsFolder) {
    std::string text = ReadBytes(fs::path(FIXTURE_DIR) / name);
    // Each "@WIDGETS@" placeholder (9 characters) is replaced with this run's widgets folder, so
    // fixtures with absolute paths match byte for byte.
    for (size_t at; (at = text.find("@WIDGETS@")) != std::string::npos;) {
        text.replace(at, 9, widgetsFolder);
    }
    return text;
}

// The service's reply holding `groups` (escaped once, as an ASP.NET service sends it).
std::string reply(const std::string& groups) {
    // Only '<' and '>' are escaped, once. TakeSearchReply must unescape them before it can read
    // the groups.
    std::string escaped;
    for (char c : groups) {
        escaped += c == '<' ? "&lt;" : c == '>' ? "&gt;" : std::string(1, c);
    }
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<string xmlns=\"http://tempuri.org/\">" + escaped +
           "</string>";
}

class ToolboxStepsTest : public ::testing::Test {
protected:
    // Package version and locale are set after LoadSettings so the request fields are fixed:
    // PackageVersion "4.0.1.10815" and LCID "1042". The installed list starts with one Clock entry
    // with GUID clock-guid.
    ToolboxStepsTest() {
        app.LoadSettings();
        app.m_strPackageVersion = "4.0.1.10815";
        app.m_strLocale = "1042";
        fs::create_directories(widgets());
        WriteBytes(app.InstalledListPath(),
                   "<Groups><Group><GUID>clock-guid</GUID><GROUP_NAME>Clock</GROUP_NAME><GROUP_VERSION>1.0"
                   "</GROUP_VERSION><EXEC_URL>/old/clock.dat</EXEC_URL></Group></Groups>");
    }

    fs::path widgets() const { return app.m_strWidgetsFolder; }

    // The new list as the search wrote it for the radar widget (and the weather widget).
    void searched() {
        (void)PrepareSearch(app);  // the installed list as it is now
        // Four groups arrive. Radar has a size, a shortcut image and binary, and a tooltip.
        // Weather is a plain .dat package. One group repeats the installed clock-guid. The last
        // has GUID clock2-guid and the name "clock", which differs from the installed name only in
        // case.
        ASSERT_TRUE(TakeSearchReply(
            app, reply(std::string("<Groups><Group><GUID>") + kRadarGuid +
                       "</GUID><GROUP_NAME>Radar</GROUP_NAME><GROUP_VERSION>0.9</GROUP_VERSION><SIZE>102400</SIZE>"
                       "<FILE_URL>http://widgets.example/pkg/radar_0.9.zip</FILE_URL><SHORTCUT_IMAGE>img/radar.png"
                       "</SHORTCUT_IMAGE><SHORTCUT_BINARY>cmFkYXI=</SHORTCUT_BINARY><WIDTH>200</WIDTH><HEIGHT>150"
                       "</HEIGHT><TOOLTIP_TITLE>Radar</TOOLTIP_TITLE><TOOLTIP_BODY>Rain nearby</TOOLTIP_BODY>"
                       "</Group><Group><GUID>weather-guid</GUID><GROUP_NAME>Weather</GROUP_NAME><GROUP_VERSION>2.0"
                       "</GROUP_VERSION><FILE_URL>http://widgets.example/pkg/weather.dat</FILE_URL></Group>"
                       "<Group><GUID>clock-guid</GUID><GROUP_NAME>Clock</GROUP_NAME></Group>"
                       "<Group><GUID>clock2-guid</GUID><GROUP_NAME>clock</GROUP_NAME><GROUP_VERSION> 1.5 "
                       "</GROUP_VERSION></Group></Groups>")));
    }

    // Installs the widget `guid` of the new list from `localFile`; the outcome.
    WidgetInstallRun::Outcome install(const std::string& guid, const fs::path& localFile,
                                      std::string* reason = nullptr) {
        // Reloads both lists from disk, so each install sees what the previous step wrote.
        EXPECT_TRUE(ReadBothLists(app));
        const clientcommon::CZELWidgetInfo* widget = FindByGuid(app.m_newWidgets, guid);
        EXPECT_NE(widget, nullptr) << guid;
        std::optional<WidgetInstallRun::Outcome> outcome;
        // A default CZELWidgetInfo stands in when the GUID is missing, so the run can still be
        // built; EXPECT_NE has already reported the miss.
        WidgetInstallRun run(app, widget ? *widget : clientcommon::CZELWidgetInfo(),
                             [&](WidgetInstallRun::Outcome o, const std::string& r) {
                                 outcome = o;
                                 if (reason != nullptr) {
                                     *reason = r;
                                 }
                             });
        run.PackageArrived(localFile.string());
        // qWaitFor spins the Qt event loop for up to 20000 ms, which lets the run finish and call
        // back. With no outcome the helper returns kFailed.
        EXPECT_TRUE(QTest::qWaitFor([&] { return outcome.has_value(); }, 20000));
        return outcome.value_or(WidgetInstallRun::Outcome::kFailed);
    }

    platform::testing::ScopedZelRoot m_root;
    CCobbleInstallerApp app;
};

TEST_F(ToolboxStepsTest, TheSearchListsTheWidgetsNotInstalledAsTheyCame) {
    const SearchStart start = PrepareSearch(app);
    EXPECT_FALSE(start.damaged);
    // Compared byte for byte against the widget service root, trailing space included. The fields
    // go in the order PackageVersion, then LCID.
    EXPECT_EQ(start.call.address, app.m_strWidgetService + "/GetPackageLevelGroupInfo ");
    EXPECT_EQ(start.call.fields,
              (std::vector<std::pair<std::string, std::string>>{{"PackageVersion", "4.0.1.10815"}, {"LCID", "1042"}}));
    searched();
    EXPECT_EQ(ReadBytes(app.NewListPath()), fixture("new_after_search.xml", widgets().string()));
    // The shortcut file goes in the widget's GROUP_NAME folder, named after the last part of
    // SHORTCUT_IMAGE, and holds the bytes the assertion shows.
    EXPECT_EQ(ReadBytes(widgets() / "Radar/radar.png"), "radar");
    EXPECT_TRUE(fs::is_directory(widgets() / "Weather"));
    EXPECT_TRUE(fs::is_directory(widgets() / "clock")) << "a name differing only in case is a new widget";

    // A truncated installed list makes PrepareSearch report damaged rather than search with a
    // partial list.
    WriteBytes(app.InstalledListPath(), "<Groups><Group>");
    EXPECT_TRUE(PrepareSearch(app).damaged);
}

TEST_F(ToolboxStepsTest, APlainAndAZippedPackageGoInAndBothListsAreRewritten) {
    searched();
    const std::string offered = ReadBytes(app.NewListPath());
    WriteBytes(widgets() / "Weather/weather.dat", "weather 2.0");
    // The .dat package is installed where it was downloaded, without unpacking.
    ASSERT_EQ(install("weather-guid", widgets() / "Weather/weather.dat"), WidgetInstallRun::Outcome::kInstalled);
    // The archive has a folder entry "js/" and a file inside it; both must come out under Radar.
    widgetinstall::testing::MakeZip(widgets() / "Radar/radar_0.9.zip",
                                    {{"radar.html", "<p>radar</p>"}, {"js/", ""}, {"js/radar.js", "rain();"}});
    ASSERT_EQ(install(kRadarGuid, widgets() / "Radar/radar_0.9.zip"), WidgetInstallRun::Outcome::kInstalled);
    EXPECT_EQ(ReadBytes(widgets() / "Radar/radar.html"), "<p>radar</p>");
    EXPECT_EQ(ReadBytes(widgets() / "Radar/js/radar.js"), "rain();");
    EXPECT_EQ(ReadBytes(app.InstalledListPath()), fixture("installed_after_install.xml", widgets().string()));
    EXPECT_EQ(ReadBytes(app.NewListPath()), fixture("new_after_install.xml", widgets().string()));

    // Installed again (a new list that still names it): its entry is replaced, not doubled.
    WriteBytes(app.NewListPath(), offered);
    ASSERT_EQ(install(kRadarGuid, widgets() / "Radar/radar_0.9.zip"), WidgetInstallRun::Outcome::kInstalled);
    const std::string installed = ReadBytes(app.InstalledListPath());
    // find and rfind agree only when the GUID occurs at most once; the next check rules out zero.
    EXPECT_EQ(installed.find(kRadarGuid), installed.rfind(kRadarGuid));
    EXPECT_NE(installed.find(kRadarGuid), std::string::npos);
}

TEST_F(ToolboxStepsTest, OnlyAZipPackageIsUnpackedAndARefusedOneLeavesEverythingAsItWas) {
    searched();
    const std::string offered = ReadBytes(app.NewListPath());
    // The upper-case ".ZIP" package installs but is left packed: no radar.html appears, and the
    // archive stays.
    const fs::path upper = widgets() / "Radar/radar_0.9.ZIP";
    widgetinstall::testing::MakeZip(upper, {{"radar.html", "<p>radar</p>"}});
    ASSERT_EQ(install(kRadarGuid, upper), WidgetInstallRun::Outcome::kInstalled);
    EXPECT_FALSE(fs::exists(widgets() / "Radar/radar.html")) << "the extension test is case-sensitive";
    EXPECT_TRUE(fs::exists(upper));

    WriteBytes(app.NewListPath(), offered);
    const std::string installedBefore = ReadBytes(app.InstalledListPath());
    const std::string newBefore = ReadBytes(app.NewListPath());
    const fs::path hostile = widgets() / "Radar/radar_0.9.zip";
    // The third entry carries a mode value, and the refusal reason must mention a symbolic link.
    widgetinstall::testing::MakeZip(hostile, {{"radar.html", "evil"}, {"link", "/etc", 0120777}});
    // A snapshot of the widgets tree. After the refusal it must equal this snapshot minus the
    // refused archive itself.
    const auto before = Tree(widgets());
    std::string reason;
    EXPECT_EQ(install(kRadarGuid, hostile, &reason), WidgetInstallRun::Outcome::kRefused);
    EXPECT_NE(reason.find("symbolic link"), std::string::npos) << reason;
    auto after = before;
    after.erase("Radar/radar_0.9.zip");
    EXPECT_EQ(Tree(widgets()), after) << "only the refused download is gone";
    EXPECT_EQ(ReadBytes(app.InstalledListPath()), installedBefore);
    EXPECT_EQ(ReadBytes(app.NewListPath()), newBefore);
}

TEST_F(ToolboxStepsTest, TheByteLabelAndTheZipTest) {
    // 12*1024 bytes against a size of "102400" gives "12 KB/100 KB". An empty size reads as 0.
    // 1536 bytes (1.5 KB) shows as 2 KB on both sides.
    EXPECT_EQ(InstallBytesLabel(12 * 1024, "102400"), "12 KB/100 KB");
    EXPECT_EQ(InstallBytesLabel(0, ""), "0 KB/0 KB");
    EXPECT_EQ(InstallBytesLabel(1536, "1536"), "2 KB/2 KB");
    EXPECT_TRUE(IsZipPackage("/w/Radar/radar.zip"));
    // Only a lower-case ".zip" at the end of the file name counts. A ".zip" folder, or ".zip"
    // followed by another extension, does not.
    EXPECT_FALSE(IsZipPackage("/w/Radar/radar.ZIP"));
    EXPECT_FALSE(IsZipPackage("/w/Radar/radar.zip.dat"));
    EXPECT_FALSE(IsZipPackage("/w/Radar.zip/radar"));
}

TEST_F(ToolboxStepsTest, RemovalTakesTheFolderThenTheEntryAndNothingElse) {
    // The entry named ".." is meant to be skipped on read, so a removal can never target the
    // widgets folder's parent.
    WriteBytes(app.InstalledListPath(),
               "<Groups><Group><GUID>clock-guid</GUID><GROUP_NAME>Clock</GROUP_NAME></Group>"
               "<Group><GUID>weather-guid</GUID><GROUP_NAME>Weather</GROUP_NAME></Group>"
               "<Group><GUID>dots-guid</GUID><GROUP_NAME>..</GROUP_NAME></Group></Groups>");
    WriteBytes(widgets() / "Clock/clock.html", "c");
    WriteBytes(widgets() / "Clock/locked.dat", "r");
    // A read-only file in the Clock folder; the successful removal below must still take it.
    fs::permissions(widgets() / "Clock/locked.dat", fs::perms::owner_read);
    WriteBytes(widgets() / "Weather/weather.html", "w");
    ASSERT_TRUE(ReadBothLists(app));
    EXPECT_EQ(FindByGuid(app.m_installedWidgets, "dots-guid"), nullptr) << "an unsafe name is never read";
    EXPECT_EQ(FindByGuid(app.m_installedWidgets, ""), nullptr);

    // A removal that fails midway keeps the entry: removing again finishes the work.
    platform::testing::FaultFileSystem faults;
    // The fault makes removing clock.html fail with EBUSY. RemoveWidget must then report failure
    // and keep the clock entry, so a second attempt can finish.
    faults.addFault(platform::testing::FaultRule::Fail(platform::testing::FsCall::kRemove, EBUSY, "clock.html"));
    EXPECT_FALSE(RemoveWidget(app, *FindByGuid(app.m_installedWidgets, "clock-guid"), faults).ok());
    EXPECT_NE(ReadBytes(app.InstalledListPath()).find("clock-guid"), std::string::npos);

    ASSERT_TRUE(
        RemoveWidget(app, *FindByGuid(app.m_installedWidgets, "clock-guid"), platform::DefaultFileSystem()).ok());
    // The whole Clock folder is gone, read-only file included, while the Weather folder is
    // untouched.
    EXPECT_FALSE(fs::exists(widgets() / "Clock"));
    EXPECT_EQ(ReadBytes(widgets() / "Weather/weather.html"), "w");
    ASSERT_TRUE(ReadBothLists(app));
    // Only weather-guid is left: clock was removed, and the ".." entry is never read.
    ASSERT_EQ(app.m_installedWidgets.size(), 1u);
    EXPECT_EQ(app.m_installedWidgets[0]->Get(F::GUID), "weather-guid");
}

}  // namespace
}  // namespace cobble
