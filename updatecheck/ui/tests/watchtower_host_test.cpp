// The checker with the main program's stand-in host: `zelwork` serving a `phonesim` phone on
// the session bus lists it on the device tab and hears "ZEL_RUN_BINARYUPDATE"; the program
// itself, started with "WND:<zelwork's window>", tells the host of its window and its end,
// answers "ZELM_CANCLOSE" and runs once; Update hands over through the host to the widget
// updater, which updates the widgets and starts the host again.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QPushButton>
#include <QTabWidget>
#include <algorithm>
#include <cstdio>

#include "clientcommon/suite_settings.h"
#include "platform/win/registry.h"
#include "platform/win/window_messages.h"
#include "tools/zelwork/testing/host_process.h"
#include "updatecheck/core/texts.h"
#include "updatecheck/ui/label.h"
#include "updatecheck/ui/tests/watchtower_fixture.h"
#include "updatecheck/ui/watchtower_dlg.h"
#include "widgetinstall/testing/zip_fixtures.h"

namespace watchtower {
namespace {

namespace fs = std::filesystem;
using testing::ScopedSuite;
using zelwork::testing::HostProcess;

class WatchtowerWithTheHost : public ::testing::Test {
protected:
    // Starts the host with a phone served by `phonesim serve`; false when either fails.
    bool startHost(const std::string& phoneSettings) {
        const fs::path store = m_suite.root() / "phone";
        HostProcess init(PHONESIM_EXE, {"init", store.string(), "Inbox"});
        if (init.exitCode() != 0) {
            return false;
        }
        m_phone = std::make_unique<HostProcess>(
            PHONESIM_EXE,
            std::vector<std::string>{"serve", store.string(), "--socket", (m_suite.root() / "phone.sock").string()});
        const std::optional<std::string> serving = m_phone->lineStarting("serving on ");
        if (!serving) {
            return false;
        }
        m_host = std::make_unique<HostProcess>(
            ZELWORK_EXE, std::vector<std::string>{"--phone", serving->substr(11) + "," + phoneSettings});
        const std::optional<std::string> window = m_host->lineStarting("zelwork window ");
        if (!window) {
            return false;
        }
        m_hostWindow = static_cast<platform::HWND>(std::stoul(window->substr(15)));
        return true;
    }

    ScopedSuite m_suite;
    std::unique_ptr<HostProcess> m_phone;
    std::unique_ptr<HostProcess> m_host;
    platform::HWND m_hostWindow = 0;
};

TEST_F(WatchtowerWithTheHost, TheDeviceTabListsTheHostsPhoneAndAsksForItsUpdate) {
    ASSERT_TRUE(startHost("Name=Anna's phone,IMEI=350000000000777"));
    m_suite.ServeManifest(testing::Manifest("4.0.1.10815"));
    CWatchtowerApp app = m_suite.App();
    app.m_hMainWindow = m_hostWindow;
    DialogServices services;
    services.quit = [](int) {};
    services.binaryUpgrade = true;
    CWatchtowerDlg dialog(app, services);
    dialog.show();
    dialog.StartCheck();
    EXPECT_TRUE(m_host->lineStarting("received WM_APP wParam=" + std::to_string(dialog.GetSafeHwnd())));

    dialog.tabs()->setCurrentIndex(1);
    QComboBox* combo = dialog.deviceCombo();
    ASSERT_EQ(combo->count(), 1);
    EXPECT_EQ(combo->itemText(0).toStdString(), "Anna's phone");
    combo->setCurrentIndex(0);
    EXPECT_EQ(dialog.devicePanel()->line1()->text().toStdString(), "ZX-1");
    EXPECT_EQ(dialog.devicePanel()->line2()->text().toStdString(), "350000000000777");
    testing::SavePicture(dialog, "watchtower_host_device.png");
    dialog.devicePanel()->updateButton()->click();
    const int32_t index = combo->itemData(0).toInt();
    EXPECT_TRUE(m_host->lineStarting("received ZEL_RUN_BINARYUPDATE wParam=1 lParam=" + std::to_string(index)));
}

TEST_F(WatchtowerWithTheHost, TheProgramStartedByTheMainProgram) {
    ASSERT_TRUE(startHost("IMEI=350000000000778"));
    m_suite.ServeManifest(testing::Manifest("4.0.2.10901"));
    const std::string wnd = "WND:" + std::to_string(m_hostWindow);
    HostProcess program(WATCHTOWER_EXE, {wnd});
    const std::optional<std::string> created = m_host->lineStarting("received WM_APP wParam=");
    ASSERT_TRUE(created.has_value());
    unsigned window = 0;
    ASSERT_EQ(std::sscanf(created->c_str(), "received WM_APP wParam=%u", &window), 1);
    EXPECT_TRUE(platform::IsWindow(window));

    // A second start ends at once, without a window.
    HostProcess second(WATCHTOWER_EXE, {wnd});
    EXPECT_EQ(second.exitCode(), 0);

    // The main program asks whether it may close the checker: always.
    ASSERT_TRUE(platform::PostMessage(window, platform::RegisterWindowMessage("ZELM_CANCLOSE"), 0, 0));
    EXPECT_EQ(m_host->lineStarting("received ZELM_CANCLOSE"),
              "received ZELM_CANCLOSE wParam=1 lParam=" + std::to_string(window));

    ASSERT_TRUE(platform::PostMessage(window, platform::WM_CLOSE, 0, 0));
    EXPECT_EQ(m_host->lineStarting("received WM_APP+1"),
              "received WM_APP+1 wParam=" + std::to_string(window) + " lParam=0");
    EXPECT_EQ(program.exitCode(), 0);
    EXPECT_EQ(m_suite.server->requestCount(testing::kManifestPath), 1);
    const auto& heard = m_host->lines();
    EXPECT_EQ(std::count_if(heard.begin(), heard.end(),
                            [](const std::string& line) { return line.rfind("received WM_APP wParam=", 0) == 0; }),
              1);  // the second start made no window
}

// The whole hand-over: the checker offers a widget update and the user accepts; the host hears
// "ZEL_CLOSE_FROM_UPDATE", closes and starts the widget updater that "RunUpdate" names (the real
// `tidewater`); the updater, driven by its wizard's commands as a user would, downloads and
// installs both widgets and starts the main program (the host again) when it ends.
TEST_F(WatchtowerWithTheHost, UpdateHandsOverThroughTheHostToTheWidgetUpdater) {
    ASSERT_TRUE(startHost("IMEI=350000000000779"));
    m_suite.ServeManifest(testing::Manifest("4.0.1.10815"));
    m_suite.InstallWidgets({"Clock", "Weather"});
    const std::string clock = "<p>clock 1.1</p>";
    const std::string weather(50000, 'w');
    const fs::path zip = m_suite.root() / "clock_1.1.zip";
    widgetinstall::testing::MakeZip(zip, {{"clock.html", clock}});
    m_suite.ServeBytes("/pkg/clock_1.1.zip", widgetinstall::testing::ReadBytes(zip));
    m_suite.ServeBytes("/pkg/weather_2.2.dat", weather);
    m_suite.ServeWidgets(
        "<Groups><Group><GUID>6f1c</GUID><GROUP_NAME>Clock</GROUP_NAME><GROUP_VERSION>1.1</GROUP_VERSION>"
        "<SIZE>200</SIZE><FILE_URL>" +
        m_suite.server->baseUrl() +
        "/pkg/clock_1.1.zip</FILE_URL><IS_ZIPPED>YES"
        "</IS_ZIPPED><EXE_FILENAME>clock_1.1.zip</EXE_FILENAME></Group>"
        "<Group><GUID>9a2e</GUID><GROUP_NAME>Weather</GROUP_NAME><GROUP_VERSION>2.2</GROUP_VERSION><SIZE>50000"
        "</SIZE><FILE_URL>" +
        m_suite.server->baseUrl() + "/pkg/weather_2.2.dat</FILE_URL></Group></Groups>");
    // The suite's installation folder holds the updater and the main program.
    fs::create_symlink(TIDEWATER_EXE, m_suite.installFolder() / "tidewater");
    fs::create_symlink(ZELWORK_EXE, m_suite.installFolder() / "zelwork");
    {
        testing::RecordedBoxes boxes(platform::ui::IDYES);
        CWatchtowerApp app = m_suite.App();
        app.m_hMainWindow = m_hostWindow;
        std::vector<int> quits;
        DialogServices services;
        services.quit = [&](int code) { quits.push_back(code); };
        services.binaryUpgrade = false;
        CWatchtowerDlg dialog(app, services);
        dialog.show();
        dialog.StartCheck();
        ASSERT_TRUE(testing::WaitFor([&] { return dialog.widgetPanel() != nullptr; }));
        ASSERT_TRUE(dialog.widgetPanel()->updateButton()->isVisible());
        dialog.widgetPanel()->updateButton()->click();
        EXPECT_EQ(m_host->lineStarting("closing for an update: "),
                  "closing for an update: " + (m_suite.installFolder() / "tidewater").string());
        EXPECT_EQ(m_host->exitCode(), 0);
        EXPECT_TRUE(testing::WaitFor([&] { return !quits.empty(); })) << "the checker closes with the host";
    }
    const std::optional<std::string> started = m_host->lineStarting("started ");
    ASSERT_TRUE(started.has_value());
    unsigned pid = 0;
    ASSERT_EQ(std::sscanf(started->c_str(), "started %*s as pid %u", &pid), 1) << *started;

    // The wizard is the updater's dialog; this process has none left.
    platform::HWND wizard = 0;
    ASSERT_TRUE(testing::WaitFor([&] {
        wizard = platform::FindWindow("#32770");
        return wizard != 0 && platform::HandlePid(wizard) == pid;
    }));
    // OK (WM_COMMAND, control 1003) until the packages are asked for: the offered widgets are
    // ticked once the service has answered; before that OK only asks for a tick.
    constexpr platform::UINT kCommand = 0x0111;
    constexpr platform::WPARAM kOk = 1003;
    ASSERT_TRUE(testing::WaitFor([&] {
        if (m_suite.server->requestCount("/pkg/weather_2.2.dat") > 0) {
            return true;
        }
        platform::SendMessage(wizard, kCommand, kOk);
        return false;
    }));
    // OK again ends the wizard once it shows its summary; before that OK does nothing.
    ASSERT_TRUE(testing::WaitFor([&] {
        if (!platform::IsWindow(wizard)) {
            return true;
        }
        platform::SendMessage(wizard, kCommand, kOk);
        return false;
    }));
    const fs::path widgets = clientcommon::WidgetsFolder();
    EXPECT_EQ(widgetinstall::testing::ReadBytes(widgets / "Clock/clock.html"), clock);
    EXPECT_TRUE(widgetinstall::testing::ReadBytes(widgets / "Weather/weather_2.2.dat") == weather);
    const std::string list = widgetinstall::testing::ReadBytes(widgets / "ZEL_Installed_App.xml");
    EXPECT_NE(list.find("<GROUP_NAME>Clock</GROUP_NAME><GROUP_VERSION>1.1</GROUP_VERSION>"), std::string::npos);
    EXPECT_NE(list.find("<GROUP_NAME>Weather</GROUP_NAME><GROUP_VERSION>2.2</GROUP_VERSION>"), std::string::npos);

    // The updater started the main program again: the host is back, reading the same input.
    const std::optional<std::string> again = m_host->lineStarting("zelwork window ");
    ASSERT_TRUE(again.has_value());
    const auto restarted = static_cast<platform::HWND>(std::stoul(again->substr(15)));
    EXPECT_TRUE(platform::IsWindow(restarted));
    m_host->command("quit");
    EXPECT_TRUE(testing::WaitFor([&] { return !platform::IsWindow(restarted); }));
}

}  // namespace
}  // namespace watchtower
