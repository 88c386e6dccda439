// The install step: a plain and a zipped widget put in place (the zip unpacked, the downloads
// removed) and the installed list rewritten byte for byte as the fixture shows it; a copy that
// fails mid-file deferred to "Rebooting.inf" with its archive still unpacked; a hostile package
// refused with the widget's folder and its list entry as they were; names that cannot be paths.
#include "appupdate/core/update_install.h"

#include <gtest/gtest.h>

#include <QTest>

#include "clientcommon/widget_list_file.h"
#include "platform/win/string_table.h"
#include "platform/win/testing/fault_file_system.h"
#include "platform/win/testing/scoped_root.h"
#include "widgetinstall/install_location.h"
#include "widgetinstall/testing/zip_fixtures.h"

namespace tidewater {
namespace {

namespace fs = std::filesystem;
using F = clientcommon::CZELWidgetInfo::Field;
using widgetinstall::testing::ReadBytes;
using widgetinstall::testing::Tree;
using widgetinstall::testing::WriteBytes;

// Reads an expected file from FIXTURE_DIR and replaces every "@WIDGETS@" with this run's widgets
// folder. The 9 is the length of that placeholder. This lets a fixture written once match any
// temporary root.
std::string fixture(const std::string& name, const std::string& widgetsFolder) {
    std::string text = ReadBytes(fs::path(FIXTURE_DIR) / name);
    for (size_t at; (at = text.find("@WIDGETS@")) != std::string::npos;) {
        text.replace(at, 9, widgetsFolder);
    }
    return text;
}

// Each test starts from the same state under its own ScopedZelRoot. The install step's strings are
// installed, and the settings are read and then pointed into the root. The update folder is empty.
// An installed list of Clock 1.0, Weather 2.0 and Notes 1.0 is both on disk and in
// m_installedWidgets, and the Clock and Weather folders hold old files.
class UpdateInstallTest : public ::testing::Test {
protected:
    UpdateInstallTest() {
        EXPECT_TRUE(platform::StringTable::Load(":/zel/strings", "tidewater", m_strings).ok());
        // The table is installed for the whole process. The destructor sets it back to nullptr,
        // and that runs before m_strings is destroyed, so no later code sees a freed table.
        platform::InstallStringTable(m_strings.get());
        app.LoadSettings();
        // This is set after LoadSettings, which would otherwise overwrite it, so "Rebooting.inf"
        // is written inside the temporary root.
        app.m_strInstallLocation = (m_root.path() / "install").string() + "/";
        fs::create_directories(app.m_strUpdateFolder);
        // No test here chooses Notes, so its entry, with EXEC_URL and SHORTCUT, shows how an
        // untouched widget comes through the rewrite. Clock is listed as "clock-guid", while some
        // tests choose it as "clock-guid-2".
        WriteBytes(app.m_strWidgetsFolder + "ZEL_Installed_App.xml",
                   "<Groups><Group><GUID>clock-guid</GUID><GROUP_NAME>Clock</GROUP_NAME><GROUP_VERSION>1.0"
                   "</GROUP_VERSION><EXEC_URL>/old/clock_1.0.dat</EXEC_URL></Group>"
                   "<Group><GUID>weather-guid</GUID><GROUP_NAME>Weather</GROUP_NAME><GROUP_VERSION>2.0"
                   "</GROUP_VERSION></Group>"
                   "<Group><GUID>notes-guid</GUID><GROUP_NAME>Notes</GROUP_NAME><GROUP_VERSION>1.0</GROUP_VERSION>"
                   "<EXEC_URL>/old/notes.dat</EXEC_URL><SHORTCUT>/old/notes.png</SHORTCUT></Group></Groups>");
        (void)clientcommon::ReadWidgetList(app.m_strWidgetsFolder + "ZEL_Installed_App.xml",
                                           clientcommon::ListReader::kAllChildren, app.m_installedWidgets);
        // The old Clock files give the refusal test a non-empty tree to compare, and let the first
        // test see widget.html replaced.
        WriteBytes(widgets() / "Clock/widget.html", "<p>clock 1.0</p>");
        WriteBytes(widgets() / "Clock/clock_1.0.dat", "old");
        WriteBytes(widgets() / "Weather/weather.dat", "weather 2.0");
    }
    ~UpdateInstallTest() override { platform::InstallStringTable(nullptr); }

    fs::path widgets() const { return app.m_strWidgetsFolder; }
    fs::path update() const { return app.m_strUpdateFolder; }

    // Appends a chosen widget shaped the way the service offers it. The package name is the last
    // part of FILE_URL. EXE_FILENAME defaults to that same name, so a zipped package is its own
    // archive unless archive is given. Only Clock gets a shortcut image and its encoded bytes.
    void choose(const std::string& guid, const std::string& name, const std::string& version,
                const std::string& package, bool zipped, const std::string& archive = {}) {
        auto w = std::make_unique<clientcommon::CZELWidgetInfo>();
        w->Set(F::GUID, guid);
        w->Set(F::GROUP_NAME, name);
        w->Set(F::GROUP_VERSION, version);
        w->Set(F::SIZE, "100");
        w->Set(F::FILE_URL, "http://updates.example/pkg/" + package);
        w->Set(F::IS_ZIPPED, zipped ? "YES" : "NO");
        w->Set(F::EXE_FILENAME, archive.empty() ? package : archive);
        w->Set(F::SHORTCUT_IMAGE, name == "Clock" ? "clock.png" : "");
        w->Set(F::SHORTCUT_BINARY, name == "Clock" ? "aWNvbg==" : "");  // "icon"
        w->Set(F::WIDTH, "120");
        w->Set(F::HEIGHT, "80");
        w->Set(F::TOOLTIP_TITLE, name);
        w->Set(F::RELEASENOTE_BODY, name + " " + version + "#fixes");
        app.m_chosenWidgets.push_back(std::move(w));
    }

    // Runs the install step and waits until it is finished.
    std::vector<WidgetResult> run(platform::FileSystem& fs, UpdateInstall** keep = nullptr) {
        // The finished hook sets this flag. qWaitFor runs the event loop for up to 20000 ms,
        // because a zipped widget finishes only after its archive is unpacked on the extractor's
        // worker.
        bool finished = false;
        UpdateInstall::Hooks hooks;
        hooks.installing = [this](const std::string& name) { installing.push_back(name); };
        hooks.finished = [&] { finished = true; };
        // The install is kept in a member so the pointer handed out through keep stays valid after
        // run returns. A later run replaces and destroys the previous one.
        m_install = std::make_unique<UpdateInstall>(app, fs, hooks);
        m_install->Run();
        EXPECT_TRUE(QTest::qWaitFor([&] { return finished; }, 20000));
        if (keep != nullptr) {
            *keep = m_install.get();
        }
        return m_install->Results();
    }

    platform::testing::ScopedZelRoot m_root;
    std::unique_ptr<platform::StringTable> m_strings;
    CTidewaterApp app;
    std::vector<std::string> installing;
    std::unique_ptr<UpdateInstall> m_install;
};

// Clock is zipped and its download is the archive, so it is checked, copied and unpacked over the
// old widget.html. Weather is a plain file. The installing hook sees the packages in chosen order.
// Both downloads are removed, and since nothing is deferred, no "Rebooting.inf" exists.
TEST_F(UpdateInstallTest, APlainAndAZippedWidgetAreInstalledAndListed) {
    widgetinstall::testing::MakeZip(update() / "clock_1.2.zip",
                                    {{"widget.html", "<p>clock 1.2</p>"}, {"img/face.png", "face"}});
    WriteBytes(update() / "weather_2.2.dat", "weather 2.2");
    choose("clock-guid-2", "Clock", "1.2", "clock_1.2.zip", true);
    choose("weather-guid", "Weather", "2.2", "weather_2.2.dat", false);

    const std::vector<WidgetResult> results = run(platform::DefaultFileSystem());
    ASSERT_EQ(results.size(), 2u);
    EXPECT_EQ(results[0].kind, WidgetResult::Kind::kUpdated) << results[0].reason;
    EXPECT_EQ(results[1].kind, WidgetResult::Kind::kUpdated) << results[1].reason;
    EXPECT_EQ(installing, (std::vector<std::string>{"clock_1.2.zip", "weather_2.2.dat"}));
    EXPECT_EQ(ReadBytes(widgets() / "Clock/widget.html"), "<p>clock 1.2</p>");
    EXPECT_EQ(ReadBytes(widgets() / "Clock/img/face.png"), "face");
    EXPECT_EQ(ReadBytes(widgets() / "Clock/clock.png"), "icon");
    EXPECT_EQ(ReadBytes(widgets() / "Weather/weather_2.2.dat"), "weather 2.2");
    EXPECT_TRUE(fs::is_empty(update())) << "installed downloads are removed";
    EXPECT_EQ(ReadBytes(widgets() / "ZEL_Installed_App.xml"),
              fixture("installed_after_update.xml", widgets().string()));
    EXPECT_FALSE(fs::exists(widgetinstall::RebootingInfPath(app.m_strInstallLocation)));
}

// A write to the Clock destination fails with ENOSPC, so the copy is deferred. The old archive in
// the folder stays, and the download stays for the next start. The archive is unpacked from the
// download instead.
TEST_F(UpdateInstallTest, ACopyFailingMidFileIsDeferredAndItsArchiveStillUnpacked) {
    std::string big(5000, 'z');
    widgetinstall::testing::MakeZip(update() / "clock_1.2.zip",
                                    {{"widget.html", "<p>clock 1.2</p>"}, {"big.bin", big}});
    const std::string package = ReadBytes(update() / "clock_1.2.zip");
    WriteBytes(widgets() / "Clock/clock_1.2.zip", "the old archive");
    choose("clock-guid", "Clock", "1.2", "clock_1.2.zip", true);
    platform::testing::FaultFileSystem faults;
    faults.addFault(platform::testing::FaultRule::Fail(platform::testing::FsCall::kWrite, ENOSPC,
                                                       "Widgets/Clock/clock_1.2.zip", 1));
    UpdateInstall* install = nullptr;
    const std::vector<WidgetResult> results = run(faults, &install);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].kind, WidgetResult::Kind::kDeferred);
    EXPECT_TRUE(install->RebootNeeded());
    EXPECT_EQ(ReadBytes(widgets() / "Clock/clock_1.2.zip"), "the old archive");
    EXPECT_TRUE(ReadBytes(update() / "clock_1.2.zip") == package) << "the download waits for the next start";
    EXPECT_EQ(ReadBytes(widgets() / "Clock/widget.html"), "<p>clock 1.2</p>") << "unpacked from the download";
    const std::string inf = ReadBytes(widgetinstall::RebootingInfPath(app.m_strInstallLocation));
    // Each deferred file gets one section, named by the package, holding Source, Destination and
    // Register=0. Every line ends in CRLF.
    EXPECT_EQ(inf, "[clock_1.2.zip]\r\nSource=" + (update() / "clock_1.2.zip").string() +
                       "\r\nDestination=" + (widgets() / "Clock/clock_1.2.zip").string() + "\r\nRegister=0\r\n");
    EXPECT_NE(ReadBytes(widgets() / "ZEL_Installed_App.xml").find("<GROUP_VERSION>1.2</GROUP_VERSION>"),
              std::string::npos)
        << "a deferred widget is listed with its new version";
}

// The archive holds an entry that climbs out of its folder. The check refuses it before any copy,
// so Clock's tree is unchanged and no evil.txt appears anywhere under the root. The reason names
// the entry, and Weather is still updated after the refusal.
TEST_F(UpdateInstallTest, AHostilePackageIsRefusedAndItsWidgetStaysAsItWas) {
    widgetinstall::testing::MakeZip(update() / "clock_1.2.zip",
                                    {{"widget.html", "<p>evil</p>"}, {"../../../evil.txt", "x"}});
    WriteBytes(update() / "weather_2.2.dat", "weather 2.2");
    choose("clock-guid-2", "Clock", "1.2", "clock_1.2.zip", true);
    choose("weather-guid", "Weather", "2.2", "weather_2.2.dat", false);
    const auto clockBefore = Tree(widgets() / "Clock");
    const std::vector<WidgetResult> results = run(platform::DefaultFileSystem());
    ASSERT_EQ(results.size(), 2u);
    EXPECT_EQ(results[0].kind, WidgetResult::Kind::kRefused);
    EXPECT_NE(results[0].reason.find("../../../evil.txt"), std::string::npos) << results[0].reason;
    EXPECT_EQ(results[1].kind, WidgetResult::Kind::kUpdated);
    EXPECT_EQ(Tree(widgets() / "Clock"), clockBefore);
    EXPECT_FALSE(fs::exists(update() / "clock_1.2.zip")) << "the refused download is removed";
    for (const auto& entry : fs::recursive_directory_iterator(m_root.path())) {
        EXPECT_NE(entry.path().filename(), "evil.txt") << entry.path();
    }
    const std::string list = ReadBytes(widgets() / "ZEL_Installed_App.xml");
    // The refused widget keeps its old GUID and version in the rewritten list.
    EXPECT_NE(list.find("<GUID>clock-guid</GUID><GROUP_NAME>Clock</GROUP_NAME><GROUP_VERSION>1.0</GROUP_VERSION>"),
              std::string::npos)
        << list;
    EXPECT_NE(list.find("<GROUP_NAME>Weather</GROUP_NAME><GROUP_VERSION>2.2</GROUP_VERSION>"), std::string::npos);
}

// Each case must stop before any copy. A FILE_URL ending in ".." yields no package name, and an
// archive whose last part is unusable is rejected, so the installing hook is never called.
TEST_F(UpdateInstallTest, NamesThatCannotBePathsInstallNothing) {
    struct Case {
        const char* package;
        bool zipped;
        const char* archive;
    };
    const Case cases[] = {
        {"..", false, ""},
        {"clock.zip", true, "../../etc/clock.zip"},  // only its last part counts: "clock.zip"
        {"clock.zip", true, "..\\.."},
    };
    for (const Case& c : cases) {
        // Both lists are cleared so each case installs exactly one widget and only its own hook
        // calls are counted.
        app.m_chosenWidgets.clear();
        choose("clock-guid", "Clock", "1.2", c.package, c.zipped, c.archive);
        installing.clear();
        const std::vector<WidgetResult> results = run(platform::DefaultFileSystem());
        ASSERT_EQ(results.size(), 1u);
        // This archive's last part is a usable name, but no download was written for it, so only
        // the kind is checked: anything but kUnusableName.
        if (std::string(c.archive) == "../../etc/clock.zip") {
            EXPECT_NE(results[0].kind, WidgetResult::Kind::kUnusableName) << c.archive;
            continue;
        }
        EXPECT_EQ(results[0].kind, WidgetResult::Kind::kUnusableName) << c.package << " " << c.archive;
        EXPECT_TRUE(installing.empty());
    }
}

}  // namespace
}  // namespace tidewater
