// The checker's window, offscreen, against the mock update server: the panels of every kind
// and form, the manifest's failures, the widget service's answers, the details and About
// boxes, the buttons' hand-overs, the main program's messages and the scrolling. Each window a
// user sees is saved as a picture in the build folder, in English and in Korean.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QComboBox>
#include <QPushButton>
#include <QScrollBar>
#include <QTabWidget>
#include <QTimer>
#include <QWheelEvent>
#include <chrono>
#include <thread>

#include "platform/win/registry.h"
#include "platform/win/window.h"
#include "platform/win/window_messages.h"
#include "updatecheck/core/texts.h"
#include "updatecheck/ui/about_dlg.h"
#include "updatecheck/ui/detail_dlg.h"
#include "updatecheck/ui/label.h"
#include "updatecheck/ui/my_edit.h"
#include "updatecheck/ui/tests/watchtower_fixture.h"
#include "updatecheck/ui/watchtower_dlg.h"

namespace watchtower {
namespace {

namespace fs = std::filesystem;
using testing::RecordedBoxes;
using testing::SavePicture;
using testing::ScopedSuite;
using testing::WaitFor;

// The main program's window, in this process, recording what it receives.
class MainWindow : public platform::Window {
public:
    MainWindow() : platform::Window("WatchtowerTestMain") {}
    ~MainWindow() override { DestroyWindow(); }
    // Records every message in arrival order and answers each with 1, so a test can later check
    // what the dialog sent, such as the WM_APP on creation and the WM_APP + 1 on destruction.
    platform::LRESULT WindowProc(platform::UINT message, platform::WPARAM wParam, platform::LPARAM lParam) override {
        received.push_back({message, wParam, lParam});
        return 1;
    }
    struct Message {
        platform::UINT message;
        platform::WPARAM wParam;
        platform::LPARAM lParam;
        // The defaulted equality compares all three fields, which heard() relies on through
        // std::find.
        bool operator==(const Message&) const = default;
    };
    bool heard(const Message& m) const { return std::find(received.begin(), received.end(), m) != received.end(); }
    std::vector<Message> received;
};

// Takes the place of ending the program: the dialog's quit service appends each exit code here, so
// a test checks both whether and with which code the dialog asked to quit. The handler captures
// this, so a Quits must outlive every dialog holding it.
struct Quits {
    std::vector<int> codes;
    std::function<void(int)> handler() {
        return [this](int code) { codes.push_back(code); };
    }
};

// A dialog that has run its checks, both panels shown.
struct CheckedDialog {
    // Shows the dialog before starting the check, in the same order main uses; the panels appear
    // only later, so tests call waitForPanels before reading them.
    CheckedDialog(CWatchtowerApp& app, DialogServices services) : dialog(app, std::move(services)) {
        dialog.show();
        dialog.StartCheck();
    }
    // True once both the full-package panel and the widget panel exist; false when the bounded
    // wait runs out first.
    bool waitForPanels() {
        return WaitFor([&] { return dialog.fullPanel() && dialog.widgetPanel(); });
    }
    CWatchtowerDlg dialog;
};

// Joins a panel's two lines with " | ", e.g. "Installed version: 4.0.1 AHF | The latest version is
// already installed.", so one comparison checks both; an empty second line leaves a trailing " |
// ".
std::string lines(const CUpdateItemDlg* panel) {
    return panel->line1()->text().toStdString() + " | " + panel->line2()->text().toStdString();
}

// Runs `inside` on the modal dialog a click opens, then closes it.
void onModal(const std::function<void(QDialog&)>& inside) {
    // The timer is posted before the click; the click then blocks in the modal dialog's own event
    // loop, which runs the timer. So onModal must be called before the click, never after it.
    QTimer::singleShot(0, [inside] {
        ASSERT_TRUE(WaitFor([] { return QApplication::activeModalWidget() != nullptr; }));
        auto* modal = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(modal, nullptr);
        inside(*modal);
        // Accepting ends the modal loop, so the click that opened the dialog returns.
        modal->accept();
    });
}

class WatchtowerWindow : public ::testing::Test {
protected:
    // Every dialog in these tests quits into m_quits and starts without the device tab unless a
    // test turns binaryUpgrade on.
    DialogServices services() {
        DialogServices s;
        s.quit = m_quits.handler();
        s.binaryUpgrade = false;
        return s;
    }
    Quits m_quits;
};

TEST_F(WatchtowerWindow, ANewerPackageIsOfferedAndAnEqualOneIsNot) {
    struct Case {
        const char* offered;
        const char* line2;
        bool buttons;
    };
    // Offered versions newer, equal and older than the installed 4.0.1.10815. Only the newer one
    // gets the buttons and sets m_nFullUpdate. 4.0.0.20101 is older despite its larger last part,
    // because the earlier parts decide first.
    const Case cases[] = {
        {"4.0.2.10901", "Update version: 4.0.2 AI1", true},
        {"4.0.1.10815", "The latest version is already installed.", false},
        {"4.0.0.20101", "The latest version is already installed.", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.offered);
        // A fresh suite per case gives a fresh mock server, so each case's manifest request count
        // starts at zero.
        ScopedSuite suite;
        suite.ServeManifest(testing::Manifest(c.offered));
        CWatchtowerApp app = suite.App();
        CheckedDialog checked(app, services());
        ASSERT_TRUE(checked.waitForPanels());
        const CUpdateItemDlg* full = checked.dialog.fullPanel();
        // The expected texts are English, ScopedSuite's default language.
        EXPECT_EQ(lines(full), std::string("Installed version: 4.0.1 AHF | ") + c.line2);
        EXPECT_EQ(full->detailsButton()->isVisible(), c.buttons);
        EXPECT_EQ(full->updateButton()->isVisible(), c.buttons);
        EXPECT_EQ(app.m_nFullUpdate, c.buttons ? 1 : 0);
        // Exactly one manifest download per check, and the downloaded file is kept at
        // ManifestPath().
        EXPECT_EQ(suite.server->requestCount(testing::kManifestPath), 1);
        EXPECT_TRUE(fs::exists(app.ManifestPath()));
    }
}

TEST_F(WatchtowerWindow, TwoNewerWidgetsInTheServicesAnswerEscapedOnceOrTwice) {
    // The service's answer is served XML-escaped once and then twice; both must give the same two
    // offered widgets.
    for (int escape : {1, 2}) {
        SCOPED_TRACE(escape);
        ScopedSuite suite;
        suite.ServeManifest(testing::Manifest("4.0.1.10815"));
        suite.ServeWidgets(testing::TwoNewerWidgets(), escape);
        suite.InstallWidgets({"Clock", "Weather"});
        CWatchtowerApp app = suite.App();
        CheckedDialog checked(app, services());
        ASSERT_TRUE(checked.waitForPanels());
        EXPECT_EQ(lines(checked.dialog.widgetPanel()), "Application update is available. | ");
        EXPECT_TRUE(checked.dialog.widgetPanel()->updateButton()->isVisible());
        ASSERT_EQ(app.m_offeredWidgets.size(), 2u);

        const auto requests = suite.server->requests();
        // The first POST the server saw is the widget query.
        const auto call =
            std::find_if(requests.begin(), requests.end(), [](const auto& r) { return r.method == "POST"; });
        ASSERT_NE(call, requests.end());
        EXPECT_EQ(call->path, std::string(testing::kServicePath) + "/GetAvailableWidgetList");
        // Each installed widget becomes package version, "|", name, "|", version and "#",
        // URL-encoded (%7C is "|", %23 is "#"), followed by the language. Here that is
        // 4.0.1.10815|Clock|1.0#4.0.1.10815|Weather|1.0# with LCID 2057.
        EXPECT_EQ(call->body,
                  "strClientInstalledWidget=4.0.1.10815%7CClock%7C1.0%234.0.1.10815%7CWeather%7C1.0%23&LCID=2057");

        // Details: the offered widgets' notes, "#" as line breaks.
        onModal([](QDialog& modal) {
            // Each widget adds its RELEASENOTE_TITLE in brackets, then its body, in the order the
            // service listed them.
            auto* details = dynamic_cast<CDetailDlg*>(&modal);
            ASSERT_NE(details, nullptr);
            EXPECT_EQ(details->edit()->toPlainText().toStdString(),
                      "[Clock 1.1]\nAlarms\nSnooze\n[Weather 2.2]\nRadar maps");
        });
        // The click opens the box modally; the timer set by onModal checks it and accepts it.
        checked.dialog.widgetPanel()->detailsButton()->click();
    }
}

TEST_F(WatchtowerWindow, TheManifestsFailuresEachWithTheirMessage) {
    struct Case {
        const char* name;
        std::function<void(ScopedSuite&)> serve;
        std::vector<std::string> boxes;
        bool panels;  // the check goes on to the widget service
        std::vector<int> quits;
    };
    // A missing file passes silently as "up to date". An answer cut after 40 bytes is told as no
    // connection and ends the program with 0 before any panel. A non-XML answer is told, but the
    // check goes on.
    const Case cases[] = {
        {"missing (404)", [](ScopedSuite&) {}, {}, true, {}},
        {"cut short",
         [](ScopedSuite& s) {
             mockserver::MockFile file;
             file.body = testing::Manifest("4.0.2.10901");
             // The server stops partway through the body, so the download is cut short rather than
             // refused outright.
             file.cutAfter = 40;
             s.server->setFile(testing::kManifestPath, file);
         },
         {"Internet connection is not available. Please try again."},
         false,
         {0}},
        {"not XML",
         [](ScopedSuite& s) { s.ServeManifest("<html><body>Service Unavailable"); },
         {"Invalid XML"},
         true,
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScopedSuite suite;
        c.serve(suite);
        suite.ServeWidgets(testing::TwoNewerWidgets());
        suite.InstallWidgets({"Clock"});
        RecordedBoxes boxes;
        CWatchtowerApp app = suite.App();
        // m_quits is shared by all cases, so it is emptied before each dialog.
        m_quits.codes.clear();
        CheckedDialog checked(app, services());
        if (c.panels) {
            ASSERT_TRUE(checked.waitForPanels());
            EXPECT_EQ(lines(checked.dialog.fullPanel()),
                      "Installed version: 4.0.1 AHF | The latest version is already installed.");
            // Even after a manifest failure, the widget service is asked exactly once.
            EXPECT_EQ(suite.server->requestCount(std::string(testing::kServicePath) + "/GetAvailableWidgetList"), 1);
            EXPECT_TRUE(checked.dialog.widgetPanel()->updateButton()->isVisible());
        } else {
            // Without panels, the quit is the only thing to wait for.
            ASSERT_TRUE(WaitFor([&] { return !m_quits.codes.empty(); }));
            EXPECT_EQ(checked.dialog.fullPanel(), nullptr);
            EXPECT_FALSE(checked.dialog.isVisible());
            // 0xF0 masks the icon bits of the box's type, here the warning icon.
            EXPECT_EQ(boxes.boxes.at(0).type & 0xF0, platform::ui::MB_ICONWARNING);
        }
        EXPECT_EQ(boxes.texts(), c.boxes);
        EXPECT_EQ(m_quits.codes, c.quits);
    }
}

TEST_F(WatchtowerWindow, TheWidgetServiceIsAskedOnlyAboutInstalledWidgetsAndItsFailureIsTold) {
    struct Case {
        const char* name;
        bool installed;
        bool reachable;
        std::vector<std::string> boxes;
        int posts;
    };
    // The widget panel reads "up to date" in all three cases. With nothing installed the service
    // is not asked at all, an unreachable service is told as no connection, and an empty answer
    // means nothing newer. posts counts only requests that reach the mock server.
    const Case cases[] = {
        {"no installed widgets", false, true, {}, 0},
        {"service unreachable", true, false, {"Internet connection is not available. Please try again."}, 0},
        {"no newer widgets", true, true, {}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScopedSuite suite;
        suite.ServeManifest(testing::Manifest("4.0.1.10815"));
        suite.ServeWidgets("<Groups/>");
        if (c.installed) {
            suite.InstallWidgets({"Clock"});
        }
        if (!c.reachable) {
            // Points the service at port 1 of the loopback address instead of the mock server, so
            // the mock server sees no POST.
            ScopedSuite::SetMachineValue("AppWidgetServerRoot",
                                         "http://127.0.0.1:1/ZELRegisterWidget/ZELRegisterWidget.aspx");
        }
        RecordedBoxes boxes;
        CWatchtowerApp app = suite.App();
        CheckedDialog checked(app, services());
        ASSERT_TRUE(checked.waitForPanels());
        EXPECT_EQ(lines(checked.dialog.widgetPanel()), "The latest version is already installed. | ");
        EXPECT_FALSE(checked.dialog.widgetPanel()->detailsButton()->isVisible());
        EXPECT_FALSE(checked.dialog.widgetPanel()->updateButton()->isVisible());
        EXPECT_EQ(boxes.texts(), c.boxes);
        EXPECT_EQ(suite.server->requestCount(std::string(testing::kServicePath) + "/GetAvailableWidgetList"), c.posts);
    }
}

TEST_F(WatchtowerWindow, ServerAndPhoneTextsAreShownAsPlainText) {
    ScopedSuite suite;
    // The escaped markup reads "<i>not italic</i>#second" after XML parsing and must come out
    // literally, with only the "#" turned into a line break.
    suite.ServeManifest(testing::Manifest("4.0.9.10901", "&lt;i&gt;not italic&lt;/i&gt;#second"));
    CWatchtowerApp app = suite.App();
    DialogServices s = services();
    s.binaryUpgrade = true;
    // Every device field carries markup that would change the rendering if it were interpreted.
    s.enumerateDevices = [] {
        return DeviceEnumeration{true, {{1, "<b>phone</b>", "<u>ZX-1</u>", "<br>350000000000011"}}};
    };
    CheckedDialog checked(app, s);
    ASSERT_TRUE(checked.waitForPanels());
    onModal([](QDialog& modal) {
        auto* details = dynamic_cast<CDetailDlg*>(&modal);
        ASSERT_NE(details, nullptr);
        EXPECT_EQ(details->edit()->toPlainText().toStdString(), "<i>not italic</i>\nsecond");
    });
    checked.dialog.fullPanel()->detailsButton()->click();

    checked.dialog.tabs()->setCurrentIndex(1);
    EXPECT_EQ(checked.dialog.deviceCombo()->itemText(0).toStdString(), "<b>phone</b>");
    checked.dialog.deviceCombo()->setCurrentIndex(0);
    const CUpdateItemDlg* panel = checked.dialog.devicePanel();
    // The device panel's lines must be in plain-text format, not merely show the literal text now.
    for (const CLabel* line : {panel->line1(), panel->line2()}) {
        EXPECT_EQ(line->textFormat(), Qt::PlainText);
    }
    EXPECT_EQ(lines(panel), "<u>ZX-1</u> | <br>350000000000011");
    for (const CLabel* line : {checked.dialog.fullPanel()->line1(), checked.dialog.fullPanel()->line2()}) {
        EXPECT_EQ(line->textFormat(), Qt::PlainText);
    }
}

TEST_F(WatchtowerWindow, AnEmptyReleaseNoteHasNoDetailsToShow) {
    ScopedSuite suite;
    // A note of a single space in both languages counts as empty, as does a widget without a note
    // title. Each Details click then gives the same message box instead of the details box.
    suite.ServeManifest(testing::Manifest("4.0.2.10901", " ", " "));
    suite.ServeWidgets(
        "<Groups><Group><GROUP_NAME>Clock</GROUP_NAME><GROUP_VERSION>1.1</GROUP_VERSION></Group></Groups>");
    suite.InstallWidgets({"Clock"});
    RecordedBoxes boxes;
    CWatchtowerApp app = suite.App();
    CheckedDialog checked(app, services());
    ASSERT_TRUE(checked.waitForPanels());
    checked.dialog.fullPanel()->detailsButton()->click();
    checked.dialog.widgetPanel()->detailsButton()->click();  // a widget without a note title
    EXPECT_EQ(boxes.texts(), std::vector<std::string>(2, "There are no update details."));
}

// The main program's messages: WM_APP when the window is made, the answer to "ZELM_CANCLOSE",
// WM_APP + 1 when it goes; Close ends the program with 0, Escape with 18.
TEST_F(WatchtowerWindow, TheMainProgramHearsOfTheWindowAndItsEnd) {
    ScopedSuite suite;
    suite.ServeManifest(testing::Manifest("4.0.1.10815"));
    MainWindow main;
    CWatchtowerApp app = suite.App();
    app.m_hMainWindow = main.handle();
    platform::HWND dialogWindow = 0;
    {
        CheckedDialog checked(app, services());
        dialogWindow = checked.dialog.GetSafeHwnd();
        // The WM_APP carrying the dialog's own handle has already arrived once the dialog is
        // constructed and shown.
        EXPECT_TRUE(main.heard({platform::WM_APP, dialogWindow, 0}));
        ASSERT_TRUE(platform::PostMessage(dialogWindow, MainProgramLink::CanCloseMessage(), 0, 0));
        // The dialog answers "ZELM_CANCLOSE" with the same message back, wParam 1 and its own
        // handle in lParam.
        const MainWindow::Message answer{MainProgramLink::CanCloseMessage(), 1,
                                         static_cast<platform::LPARAM>(dialogWindow)};
        EXPECT_TRUE(WaitFor([&] { return main.heard(answer); }));

        // Escape quits with kEscapeExitCode and WM_CLOSE then quits with 0. Both only reach the
        // quit service, so the dialog object still exists afterwards.
        QTest::keyClick(&checked.dialog, Qt::Key_Escape);
        EXPECT_EQ(m_quits.codes, std::vector<int>{CWatchtowerDlg::kEscapeExitCode});
        EXPECT_TRUE(platform::PostMessage(dialogWindow, platform::WM_CLOSE, 0, 0));
        EXPECT_TRUE(WaitFor([&] { return m_quits.codes.size() == 2; }));
        EXPECT_EQ(m_quits.codes.back(), 0);
        EXPECT_FALSE(checked.dialog.isVisible());
        // WM_APP + 1 comes only when the dialog is destroyed, which happens as checked leaves the
        // scope.
        EXPECT_FALSE(main.heard({platform::WM_APP + 1, dialogWindow, 0}));
    }
    EXPECT_TRUE(main.heard({platform::WM_APP + 1, dialogWindow, 0}));
}

// Started by the main program, the checker is its child: it goes when the main program's
// window goes.
TEST_F(WatchtowerWindow, TheCheckerClosesWithTheMainProgram) {
    ScopedSuite suite;
    suite.ServeManifest(testing::Manifest("4.0.1.10815"));
    auto main = std::make_unique<MainWindow>();
    CWatchtowerApp app = suite.App();
    app.m_hMainWindow = main->handle();
    CheckedDialog checked(app, services());
    ASSERT_TRUE(checked.waitForPanels());
    EXPECT_TRUE(m_quits.codes.empty());
    // Destroying the main program's window alone is enough: the dialog hides and quits with 0.
    main.reset();
    ASSERT_TRUE(WaitFor([&] { return !m_quits.codes.empty(); }));
    EXPECT_EQ(m_quits.codes, std::vector<int>{0});
    EXPECT_FALSE(checked.dialog.isVisible());
}

TEST_F(WatchtowerWindow, TheCloseButtonEndsTheProgram) {
    ScopedSuite suite;
    suite.ServeManifest(testing::Manifest("4.0.1.10815"));
    CWatchtowerApp app = suite.App();
    CheckedDialog checked(app, services());
    EXPECT_EQ(checked.dialog.windowTitle().toStdString(), "Update");
    EXPECT_EQ(checked.dialog.closeButton()->text().toStdString(), "Close");
    EXPECT_EQ(checked.dialog.tabs()->count(), 1);  // no device tab without "EnableBinaryUpgrade"
    // Close quits at once with 0, without waiting for the check to finish.
    checked.dialog.closeButton()->click();
    EXPECT_EQ(m_quits.codes, std::vector<int>{0});
}

// Update, without the main program: the updater from the installation folder starts at once;
// one that cannot be started is told.
TEST_F(WatchtowerWindow, WithoutTheMainProgramTheUpdaterStartsDirectly) {
    ScopedSuite suite;
    suite.ServeManifest(testing::Manifest("4.0.2.10901"));
    suite.ServeWidgets(testing::TwoNewerWidgets());
    suite.InstallWidgets({"Clock"});
    const fs::path marker = suite.root() / "updater-ran";
    {
        // A shell script in the updater's place writes its argument count into the marker, so the
        // test learns that it ran and with how many arguments.
        std::ofstream stub(suite.installFolder() / "tidewater");
        stub << "#!/bin/sh\necho \"$#\" > '" << marker.string() << "'\n";
    }
    // owner_all includes the execute bit the script needs to be started.
    fs::permissions(suite.installFolder() / "tidewater", fs::perms::owner_all);
    // Every question box is answered Yes.
    RecordedBoxes boxes(platform::ui::IDYES);
    CWatchtowerApp app = suite.App();
    DialogServices s = services();
    s.handOver.mainProgramRunning = [] { return false; };
    CheckedDialog checked(app, s);
    ASSERT_TRUE(checked.waitForPanels());

    checked.dialog.widgetPanel()->updateButton()->click();
    // Only the shut-down question appears. After Yes, with no main program running, the updater is
    // started directly.
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].text, "ZEL needs to be shut down to continue the update. Do you want to close ZEL?");
    EXPECT_EQ(boxes.boxes[0].caption, "Update");
    EXPECT_EQ(boxes.boxes[0].type & 0xF, platform::ui::MB_YESNO);
    // The script runs in its own process, so the wait is for the marker to have content, not
    // merely to exist.
    ASSERT_TRUE(WaitFor([&] { return fs::exists(marker) && fs::file_size(marker) > 0; }));
    std::string arguments;
    std::ifstream(marker) >> arguments;
    EXPECT_EQ(arguments, "0");  // started without arguments

    checked.dialog.fullPanel()->updateButton()->click();  // "zelfull" is not installed here
    // Box 0 is the widget update's question, box 1 this update's question, and box 2 the start
    // failure.
    ASSERT_EQ(boxes.boxes.size(), 3u);
    // The message goes on after ": " with the system's reason, so only the prefix up to it is
    // compared.
    EXPECT_EQ(boxes.boxes[2].text.rfind(
                  "The update program could not be started (" + (suite.installFolder() / "zelfull").string() + ": ", 0),
              0u)
        << boxes.boxes[2].text;
    EXPECT_EQ(boxes.boxes[2].type & 0xF0, platform::ui::MB_ICONERROR);
}

TEST_F(WatchtowerWindow, NoAnswersNoUpdate) {
    ScopedSuite suite;
    suite.ServeManifest(testing::Manifest("4.0.2.10901"));
    // Answering No ends the hand-over before the dialog asks whether the main program runs.
    RecordedBoxes boxes(platform::ui::IDNO);
    CWatchtowerApp app = suite.App();
    DialogServices s = services();
    bool asked = false;
    s.handOver.mainProgramRunning = [&] {
        asked = true;
        return false;
    };
    CheckedDialog checked(app, s);
    ASSERT_TRUE(checked.waitForPanels());
    checked.dialog.fullPanel()->updateButton()->click();
    EXPECT_EQ(boxes.boxes.size(), 1u);
    EXPECT_FALSE(asked);
}

// Update with the main program running: "RunUpdate" names the updater, then the main program
// is asked to close; a main program that cannot be reached is told.
TEST_F(WatchtowerWindow, WithTheMainProgramRunningItIsAskedToClose) {
    ScopedSuite suite;
    suite.ServeManifest(testing::Manifest("4.0.2.10901"));
    MainWindow main;
    CWatchtowerApp app = suite.App();
    app.m_hMainWindow = main.handle();
    RecordedBoxes boxes(platform::ui::IDYES);
    DialogServices s = services();
    // The test, not the process list, decides that the main program runs.
    s.handOver.mainProgramRunning = [] { return true; };
    {
        CheckedDialog checked(app, s);
        ASSERT_TRUE(checked.waitForPanels());
        checked.dialog.fullPanel()->updateButton()->click();
        // The close request is "ZEL_CLOSE_FROM_UPDATE" with zero parameters; the updater to run is
        // read back from "RunUpdate" under the user's Stage key.
        EXPECT_TRUE(WaitFor([&] { return main.heard({MainProgramLink::CloseFromUpdateMessage(), 0, 0}); }));
        const auto stage =
            platform::RegistryKey::Open(platform::Hive::kCurrentUser, "Software\\Orvane\\Zelwork\\Stage");
        ASSERT_TRUE(stage.has_value());
        EXPECT_EQ(stage->readString("RunUpdate"), (suite.installFolder() / "zelfull").string());
        EXPECT_EQ(boxes.boxes.size(), 1u);  // the question only
    }
    app.m_hMainWindow = main.handle() + (100u << platform::kHandlePidBits);  // a window that is gone
    // The same services are reused, so mainProgramRunning still says yes and the dialog tries to
    // reach a window that is no longer there.
    CheckedDialog checked(app, s);
    ASSERT_TRUE(checked.waitForPanels());
    checked.dialog.fullPanel()->updateButton()->click();
    // Boxes 0 and 1 are the two questions; box 2 tells that the close request could not be
    // delivered.
    ASSERT_EQ(boxes.boxes.size(), 3u);
    EXPECT_EQ(boxes.boxes[2].text, Text(kTextCloseNotAsked));
}

TEST_F(WatchtowerWindow, TheDeviceTabListsUpdatablePhonesAndAsksTheMainProgram) {
    ScopedSuite suite;
    suite.ServeManifest(testing::Manifest("4.0.1.10815"));
    MainWindow main;
    CWatchtowerApp app = suite.App();
    app.m_hMainWindow = main.handle();
    DialogServices s = services();
    s.binaryUpgrade = true;
    // Each phone is index, name, model and serial. The update request carries the index, not the
    // phone's row in the combo.
    std::vector<UpdatableDevice> phones = {{1, "Anna's phone", "ZX-1", "350000000000011"},
                                           {4, "Work phone", "ZX-2", "350000000000044"}};
    int enumerations = 0;
    s.enumerateDevices = [&] {
        ++enumerations;
        return DeviceEnumeration{true, phones};
    };
    CheckedDialog checked(app, s);
    ASSERT_TRUE(checked.waitForPanels());
    ASSERT_EQ(checked.dialog.tabs()->count(), 2);
    EXPECT_EQ(checked.dialog.tabs()->tabText(1).toStdString(), "Device Update");
    QComboBox* combo = checked.dialog.deviceCombo();
    // The combo lives on the second tab, so it is hidden until that tab is selected, and the full
    // panel is hidden in turn.
    EXPECT_FALSE(combo->isVisible());
    checked.dialog.tabs()->setCurrentIndex(1);
    EXPECT_TRUE(combo->isVisible());
    EXPECT_FALSE(checked.dialog.fullPanel()->isVisible());
    ASSERT_EQ(combo->count(), 2);
    // No phone is preselected, so the panel starts with the "no device" text and no buttons.
    EXPECT_EQ(combo->currentIndex(), -1);
    CUpdateItemDlg* panel = checked.dialog.devicePanel();
    EXPECT_EQ(lines(panel), "No device has been selected. | ");
    EXPECT_FALSE(panel->updateButton()->isVisible());
    EXPECT_FALSE(panel->detailsButton()->isVisible());

    combo->setCurrentIndex(1);
    // Selecting a phone enumerates again: once at start and once now.
    EXPECT_EQ(enumerations, 2);  // the phone's details as the host has them now
    EXPECT_EQ(lines(panel), "ZX-2 | 350000000000044");
    EXPECT_TRUE(panel->updateButton()->isVisible());
    EXPECT_FALSE(panel->detailsButton()->isVisible());  // never on a device panel
    panel->updateButton()->click();
    // wParam 1 and lParam 4: the Work phone's own index, although it is row 1 in the combo.
    EXPECT_TRUE(WaitFor([&] { return main.heard({MainProgramLink::RunBinaryUpdateMessage(), 1, 4}); }));

    phones.erase(phones.begin() + 1);  // unplugged meanwhile
    // Another row is selected first so that row 1 counts as a new selection and looks the phone up
    // afresh; the lookup then misses it.
    combo->setCurrentIndex(0);
    combo->setCurrentIndex(1);
    EXPECT_EQ(lines(panel), "No device has been selected. | ");
}

TEST_F(WatchtowerWindow, DeviceFailuresAreTold) {
    ScopedSuite suite;
    suite.ServeManifest(testing::Manifest("4.0.1.10815"));
    RecordedBoxes boxes;
    CWatchtowerApp app = suite.App();  // no main program: the request cannot be delivered
    DialogServices s = services();
    s.binaryUpgrade = true;
    bool hostThere = false;
    s.enumerateDevices = [&] {
        // A default DeviceEnumeration stands for a failed enumeration. It is told with the box
        // "_com_error" and leaves the combo empty.
        return hostThere ? DeviceEnumeration{true, {{2, "Phone", "ZX-1", "1"}}} : DeviceEnumeration{};
    };
    CheckedDialog checked(app, s);
    // The failure box has already been shown by the time the dialog is constructed, before any
    // panel.
    EXPECT_EQ(boxes.texts(), std::vector<std::string>{"_com_error"});
    EXPECT_EQ(checked.dialog.deviceCombo()->count(), 0);
    hostThere = true;
    CheckedDialog second(app, s);
    second.dialog.tabs()->setCurrentIndex(1);
    second.dialog.deviceCombo()->setCurrentIndex(0);
    // With no main program set, the request cannot be delivered, so kTextDeviceNotAsked is told.
    second.dialog.devicePanel()->updateButton()->click();
    EXPECT_EQ(boxes.texts().back(), Text(kTextDeviceNotAsked));
}

TEST_F(WatchtowerWindow, ALowWindowScrollsByLinesPagesAndTheWheel) {
    ScopedSuite suite;
    suite.ServeManifest(testing::Manifest("4.0.2.10901"));
    CWatchtowerApp app = suite.App();
    CheckedDialog checked(app, services());
    ASSERT_TRUE(checked.waitForPanels());
    CWatchtowerDlg& dialog = checked.dialog;
    EXPECT_FALSE(dialog.scrollBar()->isVisible());  // everything fits the dialog's own size

    // A height of 200 is less than kContentHeight, so the bar appears with a maximum of
    // kContentHeight - 200 and a page step of 200.
    dialog.setFixedSize(304, 200);
    QScrollBar* bar = dialog.scrollBar();
    ASSERT_TRUE(bar->isVisible());
    EXPECT_EQ(bar->maximum(), CWatchtowerDlg::kContentHeight - 200);
    EXPECT_EQ(bar->pageStep(), 200);
    // One line step moves the content up 60 pixels.
    bar->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    EXPECT_EQ(dialog.content()->y(), -60);
    // A page step from 60 would pass the maximum, so the content stops at the bottom.
    bar->triggerAction(QAbstractSlider::SliderPageStepAdd);
    EXPECT_EQ(dialog.content()->y(), -(CWatchtowerDlg::kContentHeight - 200));  // clamped
    SavePicture(dialog, "watchtower_scrolled.png");

    const QPointF at(100, 100);
    // A wheel delta of +120, one notch up, moves back one 60-pixel line, and the bar's value
    // follows the content.
    QWheelEvent up(at, dialog.mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                   Qt::NoScrollPhase, false);
    QApplication::sendEvent(&dialog, &up);
    EXPECT_EQ(dialog.content()->y(), -(CWatchtowerDlg::kContentHeight - 200 - 60));
    EXPECT_EQ(bar->value(), CWatchtowerDlg::kContentHeight - 200 - 60);

    // Back at kClientSize everything fits again, so the bar hides and the content returns to the
    // top.
    dialog.setFixedSize(CWatchtowerDlg::kClientSize);
    EXPECT_FALSE(bar->isVisible());
    EXPECT_EQ(dialog.content()->y(), 0);
}

// The pictures a user sees, in English and in Korean.
class WatchtowerPictures : public WatchtowerWindow, public ::testing::WithParamInterface<platform::LANGID> {};

TEST_P(WatchtowerPictures, EveryWindowAUserSees) {
    const platform::LANGID language = GetParam();
    // For example "_1042.png" for Korean, so the two runs keep separate pictures.
    const std::string suffix = "_" + std::to_string(language) + ".png";
    {
        ScopedSuite suite(language);
        suite.ServeManifest(testing::Manifest("4.0.2.10901"));
        suite.ServeWidgets(testing::TwoNewerWidgets());
        suite.InstallWidgets({"Clock", "Weather"});
        CWatchtowerApp app = suite.App();
        CheckedDialog checked(app, services());
        ASSERT_TRUE(checked.waitForPanels());
        // The version text comes from the language's own template, so the check holds in both
        // languages.
        EXPECT_EQ(checked.dialog.fullPanel()->line2()->text(),
                  QString::fromStdString(TextWith(kTextUpdateVersion, "4.0.2 AI1")));
        SavePicture(checked.dialog, "watchtower_updates" + suffix);

        onModal([&](QDialog& modal) {
            auto* details = dynamic_cast<CDetailDlg*>(&modal);
            ASSERT_NE(details, nullptr);
            // The first family is the language's choice; this is the font CMyEdit set, not the
            // dialog font.
            EXPECT_EQ(details->edit()->font().families().front(), language == 1042 ? "Dotum" : "Tahoma");
            EXPECT_EQ(details->edit()->font().pixelSize(), CMyEdit::kFontPixels);
            // The manifest's default note in either language has one "#", so the box shows exactly
            // one line break.
            EXPECT_EQ(details->edit()->toPlainText().count(QLatin1Char('\n')), 1);  // first#second
            SavePicture(modal, "watchtower_details" + suffix);
        });
        checked.dialog.fullPanel()->detailsButton()->click();

        // Armed before the About command below, which carries kAboutCommand + 3; the box still
        // opens, so the low bits of a system command do not change which command it is.
        onModal([&](QDialog& modal) {
            auto* about = dynamic_cast<CAboutDlg*>(&modal);
            ASSERT_NE(about, nullptr);
            EXPECT_EQ(about->suiteVersion()->text(), QString::fromStdString(TextWith(kTextSuiteVersion, "4.0.1 AHF")));
            SavePicture(modal, "watchtower_about" + suffix);
        });
        // As the system menu's command arrives: the box is modal inside the message's handling.
        platform::SendMessage(checked.dialog.GetSafeHwnd(), CWatchtowerDlg::WM_SYSCOMMAND,
                              CWatchtowerDlg::kAboutCommand + 3, 0);
        // SendMessage returns only after the About box has opened and been accepted inside the
        // handler, so no modal widget remains.
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    }
    {
        ScopedSuite suite(language);
        suite.ServeManifest(testing::Manifest("4.0.1.10815"));
        // Nothing newer in the manifest or from the service: the up-to-date picture, then the
        // device tab with no phone selected and with one selected.
        suite.InstallWidgets({"Clock"});
        suite.ServeWidgets("<Groups/>");
        CWatchtowerApp app = suite.App();
        DialogServices s = services();
        s.binaryUpgrade = true;
        s.enumerateDevices = [] { return DeviceEnumeration{true, {{1, "Anna's phone", "ZX-1", "350000000000011"}}}; };
        CheckedDialog checked(app, s);
        ASSERT_TRUE(checked.waitForPanels());
        SavePicture(checked.dialog, "watchtower_up_to_date" + suffix);
        checked.dialog.tabs()->setCurrentIndex(1);
        SavePicture(checked.dialog, "watchtower_device_none" + suffix);
        checked.dialog.deviceCombo()->setCurrentIndex(0);
        SavePicture(checked.dialog, "watchtower_device" + suffix);
    }
}

// Each test of WatchtowerPictures runs once in English (2057) and once in Korean (1042); Korean
// also switches CMyEdit to Dotum.
INSTANTIATE_TEST_SUITE_P(Languages, WatchtowerPictures, ::testing::Values(2057u, 1042u));

}  // namespace
}  // namespace watchtower
