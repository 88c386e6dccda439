// The widget updater's wizard, offscreen, against the mock update server: two widgets updated
// (one zipped, one plain) with a download cut short and retried, and the main program started
// again at the end; a cancel during the download asked first; the service's and the
// packages' failures; a hostile package refused and reported; the keys it ignores and the
// commands other programs send. Each step is saved as a picture in the build folder.
#include <gtest/gtest.h>
#include <signal.h>

#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <thread>

#include "appupdate/core/texts.h"
#include "appupdate/ui/tidewater_dlg.h"
#include "clientcommon/ui_language.h"
#include "platform/ui/progress_ctrl.h"
#include "platform/win/suite_messages.h"
#include "platform/win/window_messages.h"
#include "widgetinstall/testing/widget_suite.h"

namespace tidewater {
namespace {

namespace fs = std::filesystem;
using widgetinstall::testing::OfferedWidget;
using widgetinstall::testing::ReadBytes;
using widgetinstall::testing::RecordedBoxes;
using widgetinstall::testing::SavePicture;
using widgetinstall::testing::ScopedWidgetSuite;
using widgetinstall::testing::WaitFor;

// Loads a resource text so that expected box texts and summaries compare against what the wizard
// itself loads.
std::string text(uint32_t id) {
    return clientcommon::LoadText(id);
}

class TidewaterWizard : public ::testing::Test {
protected:
    // Every test starts with Clock 1.0 and Weather 2.0 installed, so the offered 1.2 and 2.2 are
    // newer.
    TidewaterWizard() : suite("tidewater") { suite.InstallWidgets({{"Clock", "1.0"}, {"Weather", "2.0"}}); }

    // The clock's zip (folders and a UTF-8 name) and the weather widget's plain file, offered
    // as newer versions.
    void offerTwoWidgets() {
        const fs::path zip = suite.root() / "clock_1.2.zip";
        widgetinstall::testing::MakeZip(zip, {{"widget.html", "<p>clock 1.2</p>"},
                                              {"img/face.png", std::string(40000, 'f')},
                                              {"\xC3\xA9t\xC3\xA9.txt", "summer"}});
        // The exact zip bytes are kept to give the offered size and to compare against the copy
        // that ends up in the widget folder.
        clockZip = ReadBytes(zip);
        weather = std::string(300000, 'w');
        suite.ServeFile("/pkg/clock_1.2.zip", clockZip);
        suite.ServeFile("/pkg/weather_2.2.dat", weather);
        // Each offered size is the byte count actually served, so the size the wizard sums matches
        // what arrives. The clock is offered as a zip with a file name and an icon; the weather
        // widget has neither.
        suite.ServeWidgets({{"clock-guid", "Clock", "1.2", std::to_string(clockZip.size()), "/pkg/clock_1.2.zip", true,
                             "clock_1.2.zip", "clock.png", "aWNvbg=="},
                            {"weather-guid", "Weather", "2.2", std::to_string(weather.size()), "/pkg/weather_2.2.dat",
                             false, "", "", ""}});
    }

    // A wizard that asked the service and lists what it offers (or was told it offers none).
    std::unique_ptr<CTidewaterDlg> wizard(bool waitForRows = true) {
        // Settings are loaded for every wizard because the failure cases replace the state with a
        // fresh CTidewaterApp before each round.
        state.LoadSettings();
        EXPECT_TRUE(state.CreateUpdateFolder());
        WizardServices services;
        // Records each end result in order; the tests expect 0 after a cancel, and 1 after a
        // finished update or when nothing is offered.
        services.end = [this](int result) { ends.push_back(result); };
        auto dialog = std::make_unique<CTidewaterDlg>(state, services);
        dialog->show();
        dialog->Start();
        // Callers pass false where the service offers no row, since waiting for rows would then
        // only time out.
        if (waitForRows) {
            EXPECT_TRUE(WaitFor([&] { return dialog->list()->count() > 0; }));
        }
        return dialog;
    }

    ScopedWidgetSuite suite;
    CTidewaterApp state;
    std::vector<int> ends;
    std::string clockZip;
    std::string weather;
};

TEST_F(TidewaterWizard, UpdatesTwoWidgetsWithADownloadCutShortAndRetriedThenStartsTheMainProgram) {
    offerTwoWidgets();
    // The first fetch of the weather package stops after 100000 of its 300000 bytes, so the
    // download fails and the retry question comes up.
    suite.ServeFile("/pkg/weather_2.2.dat", weather, 100000);  // the connection closes early
    // Every box is recorded. The retry question is answered yes after the file is served whole and
    // paced, so the progress pictures can be taken; any other box gets OK.
    RecordedBoxes boxes(platform::ui::IDYES, [&](const platform::ui::MessageBoxRequest& r) {
        if (r.text == text(kTextRetryQuestion)) {
            suite.ServeFile("/pkg/weather_2.2.dat", weather, -1, 20);  // whole the second time, at a pace
            return platform::ui::IDYES;
        }
        return platform::ui::IDOK;
    });
    std::unique_ptr<CTidewaterDlg> dialog = wizard();
    ASSERT_EQ(dialog->list()->count(), 2);
    EXPECT_EQ(dialog->list()->item(0)->text().toStdString(), "Clock");
    EXPECT_EQ(dialog->list()->item(1)->checkState(), Qt::Checked);
    EXPECT_EQ(dialog->step(), WizardStep::kSelect);
    SavePicture(*dialog, "tidewater_step1_select.png");
    const auto asked = suite.server->requests();
    ASSERT_FALSE(asked.empty());
    // Each installed widget is sent as package version, name and version separated by '|', each
    // entry ended by '#', in list order.
    EXPECT_EQ(asked[0].form.at("strClientInstalledWidget"), "4.0.1.10815|Clock|1.0#4.0.1.10815|Weather|2.0#");

    // Pictures of the download and the install steps, taken while they run.
    bool downloadSeen = false;
    bool installSeen = false;
    // Pictures are saved from the progress bar's value changes, because the download and install
    // steps end without waiting for the test.
    const QMetaObject::Connection watcher = QObject::connect(dialog->progressBar(), &QProgressBar::valueChanged, [&] {
        // Once the bar is a third of the way, so the picture shows the step under way.
        const platform::ui::CProgressCtrl* bar = dialog->progressBar();
        // Example: with a range high of 900, a position of 300 or more counts as moving, provided
        // the byte label already shows a count.
        const bool moving = bar->GetPos64() * 3 >= bar->RangeHigh() && !dialog->bytesLabel()->text().isEmpty();
        if (!downloadSeen && dialog->step() == WizardStep::kDownload && moving) {
            downloadSeen = true;
            SavePicture(*dialog, "tidewater_step2_download.png");
        }
        if (!installSeen && dialog->step() == WizardStep::kInstall && moving) {
            installSeen = true;
            SavePicture(*dialog, "tidewater_step3_install.png");
        }
    });
    // Both rows are ticked by default, so OK moves to the download of both packages.
    dialog->okButton()->click();
    ASSERT_TRUE(WaitFor([&] { return dialog->step() == WizardStep::kDone; }));
    QObject::disconnect(watcher);
    EXPECT_TRUE(downloadSeen);
    EXPECT_TRUE(installSeen);
    EXPECT_EQ(boxes.texts(), std::vector<std::string>{text(kTextRetryQuestion)});
    EXPECT_EQ(suite.server->requestCount("/pkg/weather_2.2.dat"), 2);
    // The retry queues every chosen package again, so the clock zip, which had arrived whole, is
    // fetched twice too.
    EXPECT_EQ(suite.server->requestCount("/pkg/clock_1.2.zip"), 2) << "a retry fetches every package again";
    EXPECT_TRUE(dialog->okButton()->isEnabled());
    EXPECT_FALSE(dialog->cancelButton()->isEnabled());
    // Neither line has a " - " suffix, so both widgets count as updated.
    EXPECT_EQ(dialog->summary()->toPlainText().toStdString(), "[Update details]\nClock:1.2\nWeather:2.2\n");
    SavePicture(*dialog, "tidewater_step4_done.png");

    const fs::path widgets = ScopedWidgetSuite::widgets();
    EXPECT_EQ(ReadBytes(widgets / "Clock/widget.html"), "<p>clock 1.2</p>");
    EXPECT_EQ(ReadBytes(widgets / "Clock/\xC3\xA9t\xC3\xA9.txt"), "summer");
    // The zip itself is kept in the widget folder beside the files unpacked from it.
    EXPECT_TRUE(ReadBytes(widgets / "Clock/clock_1.2.zip") == clockZip);
    EXPECT_TRUE(ReadBytes(widgets / "Weather/weather_2.2.dat") == weather);
    EXPECT_EQ(ReadBytes(widgets / "Clock/clock.png"), "icon");
    const std::string list = ReadBytes(ScopedWidgetSuite::installedList());
    EXPECT_NE(list.find("<GROUP_NAME>Clock</GROUP_NAME><GROUP_VERSION>1.2</GROUP_VERSION>"), std::string::npos);
    EXPECT_NE(list.find("<GROUP_NAME>Weather</GROUP_NAME><GROUP_VERSION>2.2</GROUP_VERSION>"), std::string::npos);
    // Installed packages leave the update folder, so nothing stays behind after a successful run.
    EXPECT_TRUE(fs::is_empty(ScopedWidgetSuite::updateFolder()));

    // The second OK, on the done step, ends the wizard with 1.
    dialog->okButton()->click();
    EXPECT_EQ(ends, std::vector<int>{1});

    // The end of the run: the main program (here its stand-in) starts again.
    fs::create_symlink(ZELWORK_EXE, suite.installFolder() / "zelwork");
    ASSERT_TRUE(state.RestartMainProgram().ok());
    platform::HWND host = 0;
    // The started program is found by its main window class; it is then stopped with SIGTERM so no
    // process outlives the test.
    ASSERT_TRUE(WaitFor([&] { return (host = platform::FindWindow(platform::kMainWindowClass)) != 0; }));
    ::kill(static_cast<pid_t>(platform::HandlePid(host)), SIGTERM);
    EXPECT_TRUE(WaitFor([&] { return !platform::IsWindow(host); }));
}

TEST_F(TidewaterWizard, CancelDuringTheDownloadAsksFirstAndLeavesTheInstalledListAsItWas) {
    offerTwoWidgets();
    mockserver::MockFile slow;
    // 8 MiB in 16 KiB pieces is 512 pieces, each 50 ms apart, about 25.6 seconds: long enough that
    // the cancel always falls inside the download.
    slow.generatedSize = 8u << 20;
    slow.delayMs = 50;  // 16 KiB a piece: the download outlasts the test
    suite.server->setFile("/pkg/clock_1.2.zip", slow);
    const std::string listBefore = ReadBytes(ScopedWidgetSuite::installedList());
    // The cancel question is answered no the first time and yes the second; any other box, or any
    // further question, gets OK.
    std::vector<int> answers = {platform::ui::IDNO, platform::ui::IDYES};
    RecordedBoxes boxes(platform::ui::IDYES, [&](const platform::ui::MessageBoxRequest& r) {
        if (r.text != text(kTextCancelQuestion) || answers.empty()) {
            return platform::ui::IDOK;
        }
        const int answer = answers.front();
        answers.erase(answers.begin());
        return answer;
    });
    std::unique_ptr<CTidewaterDlg> dialog = wizard();
    dialog->okButton()->click();
    // Waiting for a byte count makes sure the cancel presses fall during the download, not before
    // it starts.
    ASSERT_TRUE(WaitFor([&] { return !dialog->bytesLabel()->text().isEmpty(); }));

    dialog->cancelButton()->click();  // "No": the download goes on
    ASSERT_TRUE(WaitFor([&] { return boxes.boxes.size() == 1; }));
    const std::string seen = dialog->bytesLabel()->text().toStdString();
    // A changing byte count after the "No" proves the worker went on receiving.
    ASSERT_TRUE(WaitFor([&] { return dialog->bytesLabel()->text().toStdString() != seen; }));
    EXPECT_TRUE(ends.empty());

    dialog->cancelButton()->click();  // "Yes": the wizard ends
    ASSERT_TRUE(WaitFor([&] { return !ends.empty(); }));
    EXPECT_EQ(ends, std::vector<int>{0});
    EXPECT_EQ(boxes.texts(), (std::vector<std::string>{text(kTextCancelQuestion), text(kTextCancelQuestion)}));
    // A cancelled update writes neither the installed list nor the widget files, which still hold
    // what InstallWidgets put there.
    EXPECT_EQ(ReadBytes(ScopedWidgetSuite::installedList()), listBefore);
    EXPECT_EQ(ReadBytes(ScopedWidgetSuite::widgets() / "Clock/widget.html"), "Clock 1.0");
}

TEST_F(TidewaterWizard, TheServicesAndThePackagesFailuresEachEndTheirWay) {
    // One failure scenario: how to serve it, whether widgets are installed, the boxes shown in
    // order, the end results, and whether OK is pressed first.
    struct Case {
        const char* what;
        std::function<void()> serve;
        bool installed;
        std::vector<uint32_t> boxes;
        std::vector<int> ends;  // empty: the wizard stays until it is cancelled
        bool download = false;  // the failure comes once the user pressed OK
    };
    // Unreachable: the loopback port 1 refuses, so the retry question comes twice, yes then no,
    // and the wizard ends with 0. A missing package shows its box and also ends with 0.
    const Case cases[] = {
        {"no widget installed", [] {}, false, {kTextNoWidgets}, {}},
        {"nothing offered", [this] { suite.ServeWidgets({}); }, true, {kTextNothingOffered}, {1}},
        {"service unreachable",
         [this] { ScopedWidgetSuite::SetMachineValue("AppWidgetServerRoot", "http://127.0.0.1:1/x.aspx"); },
         true,
         {kTextRetryQuestion, kTextRetryQuestion},
         {0}},
        {"package not on the server",
         [this] {
             offerTwoWidgets();
             suite.server->setFile("/pkg/weather_2.2.dat", {"", 0, 404});
         },
         true,
         {kTextNotFound},
         {0},
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ends.clear();
        // The list is removed so the first case finds nothing installed; the other cases install
        // the two widgets again.
        fs::remove(ScopedWidgetSuite::installedList());
        if (c.installed) {
            suite.InstallWidgets({{"Clock", "1.0"}, {"Weather", "2.0"}});
        }
        // Resets the service address before each case, undoing the unreachable case's change;
        // serve() runs afterwards and may override it.
        ScopedWidgetSuite::SetMachineValue("AppWidgetServerRoot",
                                           suite.server->baseUrl() + widgetinstall::testing::kServicePath);
        c.serve();
        // Taken after serve() so the check below proves that the failure left the list untouched.
        const std::string listBefore = c.installed ? ReadBytes(ScopedWidgetSuite::installedList()) : "";
        int retries = 0;
        RecordedBoxes boxes(platform::ui::IDYES, [&](const platform::ui::MessageBoxRequest& r) {
            // In each round, the first yes/no question gets yes and any later one gets no, so a
            // retried failure asks exactly twice.
            if ((r.type & 0xF) == platform::ui::MB_YESNO) {
                return retries++ == 0 ? platform::ui::IDYES : platform::ui::IDNO;  // one retry, then no
            }
            return platform::ui::IDOK;
        });
        // A fresh state keeps the previous round's installed, offered and chosen lists out of this
        // round.
        state = CTidewaterApp();
        std::unique_ptr<CTidewaterDlg> dialog = wizard(c.download);
        if (c.download) {
            dialog->okButton()->click();
        }
        // Both counts must be reached together, because a box may come before the end or without
        // one.
        ASSERT_TRUE(WaitFor([&] { return boxes.boxes.size() == c.boxes.size() && ends.size() == c.ends.size(); }));
        std::vector<std::string> expected;
        for (uint32_t id : c.boxes) {
            expected.push_back(text(id));
        }
        EXPECT_EQ(boxes.texts(), expected);
        EXPECT_EQ(ends, c.ends);
        if (c.installed) {
            EXPECT_EQ(ReadBytes(ScopedWidgetSuite::installedList()), listBefore);
        }
        // Cases whose wizard stays open end here by Cancel, which ends with 0.
        if (c.ends.empty()) {
            dialog->cancelButton()->click();
            EXPECT_EQ(ends, std::vector<int>{0});
        }
    }
}

TEST_F(TidewaterWizard, AHostilePackageIsRefusedAndTheSummarySaysSo) {
    offerTwoWidgets();
    const fs::path zip = suite.root() / "evil.zip";
    // An entry whose name climbs four folders up must make the whole package refused.
    widgetinstall::testing::MakeZip(zip, {{"widget.html", "evil"}, {"../../../../evil.txt", "x"}});
    const std::string evil = ReadBytes(zip);
    suite.ServeFile("/pkg/clock_1.2.zip", evil);
    // The hostile zip is offered as the clock, with a size that matches the served bytes, so only
    // its content is at fault.
    suite.ServeWidgets({{"clock-guid", "Clock", "1.2", std::to_string(evil.size()), "/pkg/clock_1.2.zip", true,
                         "clock_1.2.zip", "", ""},
                        {"weather-guid", "Weather", "2.2", std::to_string(weather.size()), "/pkg/weather_2.2.dat",
                         false, "", "", ""}});
    // A snapshot of the Clock folder's tree proves that the refused package wrote nothing there.
    const auto clockBefore = widgetinstall::testing::Tree(ScopedWidgetSuite::widgets() / "Clock");
    RecordedBoxes boxes;
    std::unique_ptr<CTidewaterDlg> dialog = wizard();
    dialog->okButton()->click();
    ASSERT_TRUE(WaitFor([&] { return dialog->step() == WizardStep::kDone; }));
    const std::string summary = dialog->summary()->toPlainText().toStdString();
    // The refused widget's line names the offending entry as its reason, while the weather widget
    // is still updated with no suffix.
    EXPECT_NE(summary.find("Clock:1.2 - refused, the package is not safe to install: ../../../../evil.txt"),
              std::string::npos)
        << summary;
    EXPECT_NE(summary.find("Weather:2.2\n"), std::string::npos) << summary;
    SavePicture(*dialog, "tidewater_refused.png");
    EXPECT_EQ(widgetinstall::testing::Tree(ScopedWidgetSuite::widgets() / "Clock"), clockBefore);
    // The installed list still records Clock at its old version.
    EXPECT_NE(ReadBytes(ScopedWidgetSuite::installedList()).find("<GROUP_NAME>Clock</GROUP_NAME><GROUP_VERSION>1.0"),
              std::string::npos);
    // The refusal is reported only in the summary: no box comes up.
    EXPECT_TRUE(boxes.boxes.empty());
}

TEST_F(TidewaterWizard, KeysDoNothingAndTheCommandsWorkFromOtherThreads) {
    offerTwoWidgets();
    RecordedBoxes boxes;
    std::unique_ptr<CTidewaterDlg> dialog = wizard();
    // Escape, Return, Enter and Space go to the dialog, the list and the Cancel button; none of
    // them ends the wizard or changes a tick.
    for (Qt::Key key : {Qt::Key_Escape, Qt::Key_Return, Qt::Key_Enter, Qt::Key_Space}) {
        QTest::keyClick(dialog.get(), key);
        QTest::keyClick(dialog->list(), key);
        QTest::keyClick(dialog->cancelButton(), key);
    }
    // Alt+F4 is ignored as well.
    QTest::keyClick(dialog.get(), Qt::Key_F4, Qt::AltModifier);
    EXPECT_TRUE(ends.empty());
    EXPECT_EQ(dialog->list()->item(0)->checkState(), Qt::Checked) << "Space ticks nothing";

    // Unticked rows: OK asks for a widget first.
    for (int i = 0; i < dialog->list()->count(); ++i) {
        dialog->list()->item(i)->setCheckState(Qt::Unchecked);
    }
    // SendMessage from another thread blocks until the dialog's thread has handled the command,
    // including its box, so the thread is joined only after the box appears.
    std::thread sender([hwnd = dialog->GetSafeHwnd()] {
        platform::SendMessage(hwnd, CTidewaterDlg::WM_COMMAND, CTidewaterDlg::IDC_OK, 0);
    });
    EXPECT_TRUE(WaitFor([&] { return !boxes.boxes.empty(); }));
    sender.join();
    EXPECT_EQ(boxes.texts(), std::vector<std::string>{text(kTextSelectWidget)});
    // With no row ticked, OK stays on the select step after the box.
    EXPECT_EQ(dialog->step(), WizardStep::kSelect);

    // Closing the window is the Cancel command.
    ASSERT_TRUE(platform::PostMessage(dialog->GetSafeHwnd(), platform::WM_CLOSE));
    ASSERT_TRUE(WaitFor([&] { return !ends.empty(); }));
    EXPECT_EQ(ends, std::vector<int>{0});
}

}  // namespace
}  // namespace tidewater
