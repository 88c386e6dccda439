// The checker with the main program's stand-in host: `zelwork` serving a `phonesim` phone on
// the session bus lists it on the device tab and hears "ZEL_RUN_BINARYUPDATE"; the program
// itself, started with "WND:<zelwork's window>", tells the host of its window and its end,
// answers "ZELM_CANCLOSE" and runs once; Update hands over to the updater through the host.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QPushButton>
#include <QTabWidget>
#include <algorithm>
#include <cstdio>

#include "platform/win/registry.h"
#include "tools/zelwork/testing/host_process.h"
#include "platform/win/window_messages.h"
#include "updatecheck/core/texts.h"
#include "updatecheck/ui/label.h"
#include "updatecheck/ui/tests/watchtower_fixture.h"
#include "updatecheck/ui/watchtower_dlg.h"

namespace watchtower {
namespace {

namespace fs = std::filesystem;
using zelwork::testing::HostProcess;
using testing::ScopedSuite;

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

// Update with the main program running: "RunUpdate" names the widget updater, the host hears
// "ZEL_CLOSE_FROM_UPDATE", closes and starts that updater (a stand-in script here), and the
// checker closes with the host's window.
TEST_F(WatchtowerWithTheHost, UpdateClosesTheMainProgramWhichStartsTheUpdater) {
    ASSERT_TRUE(startHost("IMEI=350000000000779"));
    m_suite.ServeManifest(testing::Manifest("4.0.1.10815"));
    m_suite.ServeWidgets(testing::TwoNewerWidgets());
    m_suite.InstallWidgets({"Clock", "Weather"});
    const fs::path updater = m_suite.installFolder() / "tidewater";
    const fs::path marker = m_suite.root() / "updater-ran";
    {
        std::ofstream stub(updater);
        stub << "#!/bin/sh\necho \"$0 $#\" > '" << marker.string() << "'\n";
    }
    fs::permissions(updater, fs::perms::owner_all);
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
    EXPECT_EQ(boxes.texts(), std::vector<std::string>{Text(kTextCloseQuestion)});
    const auto stage = platform::RegistryKey::Open(platform::Hive::kCurrentUser, "Software\\Orvane\\Zelwork\\Stage");
    ASSERT_TRUE(stage.has_value());
    EXPECT_EQ(stage->readString("RunUpdate"), updater.string());
    EXPECT_EQ(m_host->lineStarting("received ZEL_CLOSE_FROM_UPDATE"),
              "received ZEL_CLOSE_FROM_UPDATE wParam=0 lParam=0");
    EXPECT_EQ(m_host->exitCode(), 0);
    ASSERT_TRUE(testing::WaitFor([&] { return fs::exists(marker) && fs::file_size(marker) > 0; }));
    std::string started;
    std::getline(std::ifstream(marker), started);
    EXPECT_EQ(started, updater.string() + " 0");  // the updater itself, without arguments
    EXPECT_TRUE(testing::WaitFor([&] { return !quits.empty(); }));
    EXPECT_EQ(quits, std::vector<int>{0});
}

}  // namespace
}  // namespace watchtower
