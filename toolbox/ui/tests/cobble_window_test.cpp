// The toolbox installer's windows, offscreen, against the mock update server: the hidden search
// writing the new list and telling the main window, the install window downloading and
// unpacking a widget, the remove window asking and removing, and every failure told with
// nothing installed or removed. The install and remove windows are saved as pictures.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

#include "clientcommon/ui_language.h"
#include "platform/ui/progress_ctrl.h"
#include "platform/win/registered_message.h"
#include "platform/win/suite_messages.h"
#include "platform/win/window.h"
#include "platform/win/window_messages.h"
#include "toolbox/core/texts.h"
#include "toolbox/ui/app_installer.h"
#include "toolbox/ui/app_remove_dlg.h"
#include "toolbox/ui/cobble_installer_dlg.h"
#include "widgetinstall/testing/widget_suite.h"

namespace cobble {
namespace {

namespace fs = std::filesystem;
using widgetinstall::testing::OfferedWidget;
using widgetinstall::testing::ReadBytes;
using widgetinstall::testing::RecordedBoxes;
using widgetinstall::testing::SavePicture;
using widgetinstall::testing::ScopedWidgetSuite;
using widgetinstall::testing::Tree;
using widgetinstall::testing::WaitFor;

// The GUID of the Radar entry the server offers; install cases name it, while removal names the
// "Radar-guid" that InstallWidgets gives the installed copy.
constexpr const char* kRadarGuid = "3f2b7c1e-9a4d-4e8b-b6f0-1c2d3e4f5a6b";

// The main program's window in this process, found by its class, recording what it hears.
class MainWindow : public platform::Window {
public:
    // Made with the main program's window class, and the fixture puts its handle in every
    // application state, so each window's notifications and answers land here.
    MainWindow() : platform::Window(std::string(platform::kMainWindowClass)) {}
    ~MainWindow() override { DestroyWindow(); }
    // Records each message by name: WM_APP and WM_APP+1 are the creation and end notices, and
    // anything else is looked up as a registered message. Every message is answered with 1.
    platform::LRESULT WindowProc(platform::UINT message, platform::WPARAM, platform::LPARAM) override {
        heard.push_back(message == platform::WM_APP       ? "WM_APP"
                        : message == platform::WM_APP + 1 ? "WM_APP+1"
                                                          : platform::RegisteredMessageName(message));
        return 1;
    }
    std::vector<std::string> heard;
};

// Starts with Clock 1.0 installed while the server offers Radar 0.9 and Clock 1.1. The search test
// shows that Clock stays off the new list even at a higher version.
class CobbleWindows : public ::testing::Test {
protected:
    CobbleWindows() : suite("cobble") {
        suite.InstallWidgets({{"Clock", "1.0"}});
        const fs::path zip = suite.root() / "radar.zip";
        // Pseudo-random bytes keep the zip at least about 300000 bytes, so the download takes many
        // 16384-byte pieces and the progress bar has values in between.
        std::string picture(300000, '\0');  // does not deflate: the package keeps its size
        uint32_t noise = 12345;
        for (char& c : picture) {
            // Each step keeps the top byte of the 32-bit state, with unsigned wrap-around giving
            // the modulus.
            noise = noise * 1103515245u + 12345u;
            c = static_cast<char>(noise >> 24);
        }
        widgetinstall::testing::MakeZip(
            zip, {{"radar.html", "<p>radar</p>"}, {"js/radar.js", "rain();"}, {"img/map.png", picture}});
        // Kept so tests can serve it again at a slower pace or cut short, and so radar() can
        // announce its exact size.
        radarZip = ReadBytes(zip);
        suite.ServeFile("/pkg/radar_0.9.zip", radarZip);
        suite.ServeWidgets(
            {radar(), {"clock-guid", "Clock", "1.1", "10", "/pkg/clock.zip", true, "clock.zip", "", ""}});
    }

    // The announced size is the package's real byte count, so a full download matches it and a cut
    // one falls short of it.
    OfferedWidget radar() const {
        return {kRadarGuid,      "Radar",     "0.9",     std::to_string(radarZip.size()), "/pkg/radar_0.9.zip", true,
                "radar_0.9.zip", "radar.png", "cmFkYXI="};
    }

    // A fresh state for each window, with settings loaded and the GUID to act on (empty for the
    // search). Windows borrow it, so callers keep it in a local that outlives the window.
    CCobbleInstallerApp app(const std::string& guid = {}) {
        CCobbleInstallerApp state;
        state.LoadSettings();
        state.m_strGuid = guid;
        state.m_hMainWindow = main.handle();
        return state;
    }
    // Recording the exit code in place of posting quit lets the test process go on and lets
    // WaitFor see the end; the file system stays the default one.
    ToolboxServices services() {
        ToolboxServices s;
        s.end = [this](int code) { ends.push_back(code); };
        return s;
    }
    // Runs the search to its end.
    void search() {
        CCobbleInstallerApp state = app();
        CCobbleInstallerDlg dialog(state, services());
        dialog.Start();
        ASSERT_TRUE(WaitFor([&] { return !ends.empty(); }));
        EXPECT_FALSE(dialog.isVisible()) << "the search is never shown";
        // Cleared so that the next window's end is noticed on its own.
        ends.clear();
    }

    ScopedWidgetSuite suite;
    // Declared after the suite and before any window is made, so main.handle() is valid when app()
    // copies it.
    MainWindow main;
    std::vector<int> ends;
    std::string radarZip;
};

TEST_F(CobbleWindows, TheSearchListsTheNewWidgetWithItsShortcutAndTellsTheMainWindow) {
    search();
    // The completion message comes last, after the window's creation and destruction notices.
    EXPECT_EQ(main.heard, (std::vector<std::string>{"WM_APP", "WM_APP+1", "ZEL_WIDGET_SEARCH_COMPLETE"}));
    const std::string list = ReadBytes(ScopedWidgetSuite::newList());
    EXPECT_NE(list.find("<GROUP_NAME>Radar</GROUP_NAME>"), std::string::npos);
    EXPECT_EQ(list.find("<GROUP_NAME>Clock</GROUP_NAME>"), std::string::npos) << "installed already";
    EXPECT_EQ(ReadBytes(ScopedWidgetSuite::widgets() / "Radar/radar.png"), "radar");
    // The search makes exactly one service request, and its form carries the package version.
    const auto asked = suite.server->requests();
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].form.at("PackageVersion"), widgetinstall::testing::kPackageVersion);
}

TEST_F(CobbleWindows, AFailedSearchEndsWithNothingWrittenOrTold) {
    // Nothing listens on port 1 of the loopback address, so the request fails and the search must
    // end without writing the new list or telling the main window.
    ScopedWidgetSuite::SetMachineValue("AppWidgetServerRoot", "http://127.0.0.1:1/x.aspx");
    search();
    EXPECT_FALSE(fs::exists(ScopedWidgetSuite::newList()));
    EXPECT_EQ(std::count(main.heard.begin(), main.heard.end(), "ZEL_WIDGET_SEARCH_COMPLETE"), 0);
}

TEST_F(CobbleWindows, InstallDownloadsUnpacksAndListsTheWidget) {
    search();
    // Cleared so that only the install window's notices are compared at the end.
    main.heard.clear();
    // With a 30 ms pause before each 16384-byte piece, the package of at least 300000 bytes takes
    // 19 pieces and more than half a second, long enough to catch the bar partway.
    suite.ServeFile("/pkg/radar_0.9.zip", radarZip, -1, 30);  // at a pace the picture can catch
    CCobbleInstallerApp state = app(kRadarGuid);
    CAppInstaller window(state, services());
    bool pictured = false;
    QObject::connect(window.progressBar(), &QProgressBar::valueChanged, [&] {
        const platform::ui::CProgressCtrl* bar = window.progressBar();
        // The picture is taken once, at the first change where the bar has reached a third of its
        // range and the byte label shows kilobytes. With a range of 300, position 100 qualifies
        // because 100*3 >= 300.
        if (!pictured && bar->GetPos64() * 3 >= bar->RangeHigh() && window.bytesLabel()->text().contains("KB")) {
            pictured = true;
            SavePicture(window, "cobble_install.png");
        }
    });
    window.Start();
    ASSERT_TRUE(WaitFor([&] { return !ends.empty(); }));
    EXPECT_TRUE(pictured);
    EXPECT_EQ(ends, std::vector<int>{0});
    // The status keeps the last step's text after the window has ended.
    EXPECT_EQ(window.statusLabel()->text().toStdString(), "Unpacking Radar...");
    EXPECT_EQ(ReadBytes(ScopedWidgetSuite::widgets() / "Radar/radar.html"), "<p>radar</p>");
    // Installing moves the GUID from the new list into the installed list.
    EXPECT_NE(ReadBytes(ScopedWidgetSuite::installedList()).find(kRadarGuid), std::string::npos);
    EXPECT_EQ(ReadBytes(ScopedWidgetSuite::newList()).find(kRadarGuid), std::string::npos);
    EXPECT_EQ(main.heard, (std::vector<std::string>{"WM_APP", "WM_APP+1", "ZEL_WIDGET_ADD_COMPLETE"}));
}

TEST_F(CobbleWindows, InstallFailuresAreToldAndInstallNothing) {
    search();
    // Snapshots taken after the search; every failure case must leave all three exactly as they
    // were.
    const std::string installedBefore = ReadBytes(ScopedWidgetSuite::installedList());
    const std::string newBefore = ReadBytes(ScopedWidgetSuite::newList());
    const auto widgetsBefore = Tree(ScopedWidgetSuite::widgets());
    const fs::path evil = suite.root() / "evil.zip";
    // An entry whose path climbs four folders up, which the installer must refuse with the reason
    // named in the box.
    widgetinstall::testing::MakeZip(evil, {{"radar.html", "evil"}, {"../../../../evil.txt", "x"}});
    struct Case {
        const char* what;
        std::string guid;
        std::function<void()> serve;
        std::string box;
    };
    // The cases run in order and each serve() changes the served file for the ones after it. The
    // unknown GUID does not depend on the package, because it is not offered at all.
    const Case cases[] = {
        {"not on the server", kRadarGuid,
         [&] {
             suite.server->setFile("/pkg/radar_0.9.zip", {"", 0, 404});
         },
         clientcommon::LoadText(kTextNoServer)},
        {"cut short", kRadarGuid, [&] { suite.ServeFile("/pkg/radar_0.9.zip", radarZip, 100); },
         clientcommon::LoadText(kTextDownloadFailed)},
        {"not a new widget", "0b1c2d3e-0000-4000-8000-000000000000", [] {}, clientcommon::LoadText(kTextNotOffered)},
        {"hostile", kRadarGuid, [&] { suite.ServeFile("/pkg/radar_0.9.zip", ReadBytes(evil)); },
         clientcommon::LoadTextWith(kTextRefused, {"Radar", "../../../../evil.txt: relative path part"})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.serve();
        ends.clear();
        main.heard.clear();
        RecordedBoxes boxes;
        CCobbleInstallerApp state = app(c.guid);
        CAppInstaller window(state, services());
        window.Start();
        ASSERT_TRUE(WaitFor([&] { return !ends.empty(); }));
        // Exactly one box per failure, with the text chosen for that case.
        EXPECT_EQ(boxes.texts(), std::vector<std::string>{c.box});
        EXPECT_EQ(std::count(main.heard.begin(), main.heard.end(), "ZEL_WIDGET_ADD_COMPLETE"), 0);
        EXPECT_EQ(ReadBytes(ScopedWidgetSuite::installedList()), installedBefore);
        EXPECT_EQ(ReadBytes(ScopedWidgetSuite::newList()), newBefore);
        EXPECT_EQ(Tree(ScopedWidgetSuite::widgets()), widgetsBefore);
    }
    // The refused entry must not have been written anywhere under the suite's root, including
    // outside the widgets folder.
    for (const auto& entry : fs::recursive_directory_iterator(suite.root())) {
        EXPECT_NE(entry.path().filename(), "evil.txt") << entry.path();
    }
}

TEST_F(CobbleWindows, RemoveAsksThenTakesTheWidgetAndNothingElse) {
    suite.InstallWidgets({{"Clock", "1.0"}, {"Radar", "0.9"}});
    // A read-only file inside Radar, which the test expects to be removed with the rest of the
    // folder.
    widgetinstall::testing::WriteBytes(ScopedWidgetSuite::widgets() / "Radar/img/locked.png", "png");
    fs::permissions(ScopedWidgetSuite::widgets() / "Radar/img/locked.png", fs::perms::owner_read);
    const auto clock = Tree(ScopedWidgetSuite::widgets() / "Clock");
    CCobbleInstallerApp state = app("Radar-guid");
    CAppRemoveDlg window(state, services());
    // While the question is open, the window is pictured and the box is answered: Yes when its
    // button set (the low four bits of the type) is Yes/No, OK for any other box.
    RecordedBoxes boxes(platform::ui::IDYES, [&](const platform::ui::MessageBoxRequest& r) {
        SavePicture(window, "cobble_remove.png");  // the window as the question stands over it
        return (r.type & 0xF) == platform::ui::MB_YESNO ? platform::ui::IDYES : platform::ui::IDOK;
    });
    window.Start();
    ASSERT_TRUE(WaitFor([&] { return !ends.empty(); }));
    EXPECT_EQ(boxes.texts(), std::vector<std::string>{"Remove 'Radar'?"});
    EXPECT_EQ(window.statusLabel()->text().toStdString(), "Removing Radar...");
    EXPECT_FALSE(fs::exists(ScopedWidgetSuite::widgets() / "Radar"));
    EXPECT_EQ(Tree(ScopedWidgetSuite::widgets() / "Clock"), clock);
    const std::string list = ReadBytes(ScopedWidgetSuite::installedList());
    EXPECT_EQ(list.find("Radar"), std::string::npos);
    EXPECT_NE(list.find("Clock-guid"), std::string::npos);
    EXPECT_EQ(main.heard.back(), "ZEL_WIDGET_REMOVE_COMPLETE");
    // The bar ends two steps short of kProgressRange.
    EXPECT_EQ(window.progressBar()->GetPos64(), CAppRemoveDlg::kProgressRange - 2);
}

TEST_F(CobbleWindows, ARemoveThatNamesNoWidgetOrIsDeclinedRemovesNothing) {
    suite.InstallWidgets({{"Clock", "1.0"}, {"Radar", "0.9"}});
    // The new list is written before the snapshot, so the snapshot also shows that neither list
    // changes.
    widgetinstall::testing::WriteBytes(ScopedWidgetSuite::newList(), "<Groups/>");
    const auto before = Tree(suite.root());
    struct Case {
        std::string guid;
        int answer;
        std::string box;
    };
    // An unknown GUID and an empty one both give the not-installed box without any question;
    // declining the question removes nothing.
    const Case cases[] = {
        {"0b1c2d3e-0000-4000-8000-000000000000", platform::ui::IDYES, clientcommon::LoadText(kTextNotInstalled)},
        {"", platform::ui::IDYES, clientcommon::LoadText(kTextNotInstalled)},
        {"Radar-guid", platform::ui::IDNO, "Remove 'Radar'?"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.guid);
        ends.clear();
        main.heard.clear();
        RecordedBoxes boxes(c.answer);
        CCobbleInstallerApp state = app(c.guid);
        CAppRemoveDlg window(state, services());
        window.Start();
        ASSERT_TRUE(WaitFor([&] { return !ends.empty(); }));
        EXPECT_EQ(boxes.texts(), std::vector<std::string>{c.box});
        EXPECT_EQ(Tree(suite.root()), before);
        EXPECT_EQ(std::count(main.heard.begin(), main.heard.end(), "ZEL_WIDGET_REMOVE_COMPLETE"), 0);
    }
    // A list that does not parse.
    widgetinstall::testing::WriteBytes(ScopedWidgetSuite::installedList(), "<Groups><Group>");
    ends.clear();
    RecordedBoxes boxes;
    CCobbleInstallerApp state = app("Radar-guid");
    CAppRemoveDlg window(state, services());
    window.Start();
    ASSERT_TRUE(WaitFor([&] { return !ends.empty(); }));
    EXPECT_EQ(boxes.texts(), std::vector<std::string>{std::string(kInvalidXmlRemove)});
    EXPECT_TRUE(fs::exists(ScopedWidgetSuite::widgets() / "Radar"));
}

TEST_F(CobbleWindows, TheWindowsAnswerTheMainProgramAndTheSearchHasItsAboutBox) {
    CCobbleInstallerApp state = app("Radar-guid");
    // main.heard starts empty because this window was never started, so its creation was never
    // announced.
    CAppRemoveDlg window(state, services());  // not started: it only answers
    platform::SendMessage(window.GetSafeHwnd(), clientcommon::MainWindowLink::CanCloseMessage());
    // The answer to the main program's question reaches `main` as the registered ZELM_CANCLOSE
    // message.
    ASSERT_TRUE(WaitFor([&] { return !main.heard.empty(); }));
    EXPECT_EQ(main.heard, std::vector<std::string>{"ZELM_CANCLOSE"});

    // The search's system menu: "About ZEL Toolbox".
    CCobbleInstallerDlg search(state, services());
    bool shown = false;
    // SendMessage blocks while the About box runs modally, so this zero-delay timer fires inside
    // the box's own event loop; it checks and pictures the box, then closes it so the send can
    // return.
    QTimer::singleShot(0, [&] {
        QWidget* about = QApplication::activeModalWidget();
        ASSERT_NE(about, nullptr);
        shown = about->objectName() == "aboutDialog";
        SavePicture(*about, "cobble_about.png");
        about->close();
    });
    platform::SendMessage(search.GetSafeHwnd(), CCobbleInstallerDlg::WM_SYSCOMMAND, CCobbleInstallerDlg::IDM_ABOUTBOX);
    EXPECT_TRUE(shown);

    // The main program closing the search ends the program.
    ASSERT_TRUE(platform::PostMessage(search.GetSafeHwnd(), platform::RegisterWindowMessage("ZELM_APPCLOSE")));
    ASSERT_TRUE(WaitFor([&] { return !ends.empty(); }));
    EXPECT_EQ(ends, std::vector<int>{0});
}

}  // namespace
}  // namespace cobble
