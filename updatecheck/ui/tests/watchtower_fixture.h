// Test fixture pieces of the program's window tests: a fresh ZEL_ROOT with the suite's
// settings pointing at a mock update server, the program's texts in a chosen language, the
// installed-application list, message boxes answered and recorded, and pictures saved into
// the build folder.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <QWidget>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "clientcommon/suite_settings.h"
#include "platform/ui/zel_message_box.h"
#include "platform/win/registry.h"
#include "platform/win/string_table.h"
#include "platform/win/testing/scoped_root.h"
#include "platform/win/thread_language.h"
#include "tools/mockserver/mock_update_server.h"
#include "updatecheck/core/watchtower_app.h"
#include "widgetinstall/testing/widget_suite.h"

namespace watchtower::testing {

inline constexpr const char* kServicePath = "/ZELRegisterWidget/ZELRegisterWidget.aspx";
inline constexpr const char* kManifestPath = "/ZEL/ZEL_LIVEUPDATE.xml";

// A manifest offering `version` to every country ("0") with a note in English and Korean.
inline std::string Manifest(const std::string& version, const std::string& english = "Faster sync#New clock face",
                            const std::string& korean = "더 빠른 동기화#새 시계 화면") {
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<LIVEUPDATE>\r\n  <PATCH_PACKAGE ZELREGION=\"0\">\r\n"
           "    <PACKAGE_VERSION>" +
           version + "</PACKAGE_VERSION>\r\n    <RELEASE_NOTE><x2057>" + english + "</x2057><x1042>" + korean +
           "</x1042></RELEASE_NOTE>\r\n  </PATCH_PACKAGE>\r\n</LIVEUPDATE>\r\n";
}

// Two widgets with newer versions, as the service lists them.
inline std::string TwoNewerWidgets() {
    return "<Groups><Group><GUID>6f1c</GUID><GROUP_NAME>Clock</GROUP_NAME><GROUP_VERSION>1.1</GROUP_VERSION>"
           "<RELEASENOTE_TITLE>Clock 1.1</RELEASENOTE_TITLE><RELEASENOTE_BODY>Alarms#Snooze</RELEASENOTE_BODY></Group>"
           "<Group><GUID>9a2e</GUID><GROUP_NAME>Weather</GROUP_NAME><GROUP_VERSION>2.2</GROUP_VERSION>"
           "<RELEASENOTE_TITLE>Weather 2.2</RELEASENOTE_TITLE><RELEASENOTE_BODY>Radar maps</RELEASENOTE_BODY></Group>"
           "</Groups>";
}

class ScopedSuite {
public:
    // Installs the texts in `language` (also the "Locale" setting), starts the mock server and
    // writes the machine's and the user's settings.
    explicit ScopedSuite(platform::LANGID language = 2057) {
        EXPECT_TRUE(platform::StringTable::Load(":/zel/strings", "watchtower", m_strings).ok());
        m_strings->setFallbackLanguage(2057);
        platform::InstallStringTable(m_strings.get());
        platform::SetThreadUILanguage(language);
        EXPECT_TRUE(mockserver::MockUpdateServer::Start("127.0.0.1", 0, {}, server).ok());
        m_install = m_root.path() / "install";
        std::filesystem::create_directories(m_install);
        auto machine = platform::RegistryKey::Create(platform::Hive::kLocalMachine, "Software\\Orvane\\Zelwork");
        EXPECT_TRUE(machine->writeString("LiveUpdateServerRoot", server->baseUrl() + "/ZEL/").ok());
        EXPECT_TRUE(machine->writeString("AppWidgetServerRoot", server->baseUrl() + kServicePath).ok());
        EXPECT_TRUE(machine->writeString("PackageVersion", "4.0.1.10815").ok());
        EXPECT_TRUE(machine->writeString("install", m_install.string() + "/").ok());
        auto user = platform::RegistryKey::Create(platform::Hive::kCurrentUser, "Software\\Orvane\\Zelwork\\Setting");
        EXPECT_TRUE(user->writeDword("Locale", language).ok());
    }
    ~ScopedSuite() {
        server.reset();
        platform::InstallStringTable(nullptr);
        platform::SetThreadUILanguage(platform::kDefaultUiLanguage);
    }
    ScopedSuite(const ScopedSuite&) = delete;
    ScopedSuite& operator=(const ScopedSuite&) = delete;

    static void SetMachineValue(const char* name, const std::string& value) {
        auto machine = platform::RegistryKey::Create(platform::Hive::kLocalMachine, "Software\\Orvane\\Zelwork");
        EXPECT_TRUE(machine->writeString(name, value).ok());
    }

    // The settings as the program reads them at start, with the live-update folder made.
    CWatchtowerApp App() const {
        CWatchtowerApp app;
        app.LoadSettings();
        EXPECT_TRUE(app.CreateLiveUpdateFolder());
        return app;
    }

    void ServeManifest(const std::string& text) {
        mockserver::MockFile file;
        file.body = text;
        file.contentType = "text/xml";
        server->setFile(kManifestPath, file);
    }
    void ServeBytes(const std::string& path, const std::string& bytes) {
        mockserver::MockFile file;
        file.body = bytes;
        server->setFile(path, file);
    }
    void ServeWidgets(const std::string& groups, int escapeLevels = 1) {
        mockserver::MockService service;
        service.groupsXml = groups;
        service.escapeLevels = escapeLevels;
        server->setService(kServicePath, service);
    }
    // The installed-application list with the widgets named (version 1.0 each).
    void InstallWidgets(const std::vector<std::string>& names) {
        const std::filesystem::path folder = clientcommon::WidgetsFolder();
        std::filesystem::create_directories(folder);
        std::string xml = "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<Groups>";
        for (const std::string& name : names) {
            xml += "<Group><GUID>" + name + "-guid</GUID><GROUP_NAME>" + name +
                   "</GROUP_NAME><GROUP_VERSION>1.0</GROUP_VERSION></Group>";
        }
        std::ofstream(folder / "ZEL_Installed_App.xml", std::ios::binary) << xml << "</Groups>\r\n";
    }

    const std::filesystem::path& root() const { return m_root.path(); }
    const std::filesystem::path& installFolder() const { return m_install; }

    std::unique_ptr<mockserver::MockUpdateServer> server;

private:
    platform::testing::ScopedZelRoot m_root;
    std::filesystem::path m_install;
    std::unique_ptr<platform::StringTable> m_strings;
};

// Message boxes answered and recorded, pictures and bounded waits: the update programs' shared
// test pieces.
using widgetinstall::testing::RecordedBoxes;
using widgetinstall::testing::SavePicture;
using widgetinstall::testing::WaitFor;

}  // namespace watchtower::testing
