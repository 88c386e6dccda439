// Test fixture pieces of the widget installers' tests: a fresh ZEL_ROOT whose settings point at
// a mock update server (the widget service and the packages) and name the suite's installation
// folder (also as the installer's "InstallLocation"), the program's texts, widget records as
// the service offers them, the installed list, message boxes answered and recorded, pictures
// saved into the build folder.
#pragma once

#include <gtest/gtest.h>

#include <QTest>
#include <QWidget>
#include <filesystem>
#include <functional>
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
#include "widgetinstall/install_location.h"
#include "widgetinstall/testing/zip_fixtures.h"

namespace widgetinstall::testing {

inline constexpr const char* kServicePath = "/ZELRegisterWidget/ZELRegisterWidget.aspx";
inline constexpr const char* kPackageVersion = "4.0.1.10815";

// One widget as the service describes it.
struct OfferedWidget {
    std::string guid;
    std::string name;
    std::string version;
    std::string size;
    std::string fileUrl;  // absolute, or a path on the mock server ("/pkg/clock_1.2.zip")
    bool zipped = false;
    std::string exeFile;  // EXE_FILENAME
    std::string shortcutImage;
    std::string shortcutBinary;  // Base64
};

class ScopedWidgetSuite {
public:
    // Installs the texts of `domain` in `language` (also the "Locale" setting), starts the mock
    // server and writes the machine's and the user's settings.
    explicit ScopedWidgetSuite(const std::string& domain, platform::LANGID language = 2057) {
        EXPECT_TRUE(platform::StringTable::Load(":/zel/strings", domain, m_strings).ok());
        m_strings->setFallbackLanguage(2057);
        platform::InstallStringTable(m_strings.get());
        platform::SetThreadUILanguage(language);
        EXPECT_TRUE(mockserver::MockUpdateServer::Start("127.0.0.1", 0, {}, server).ok());
        m_install = m_root.path() / "install";
        std::filesystem::create_directories(m_install);
        auto machine = platform::RegistryKey::Create(platform::Hive::kLocalMachine, "Software\\Orvane\\Zelwork");
        EXPECT_TRUE(machine->writeString("AppWidgetServerRoot", server->baseUrl() + kServicePath).ok());
        EXPECT_TRUE(machine->writeString("PackageVersion", kPackageVersion).ok());
        EXPECT_TRUE(machine->writeString("install", m_install.string() + "/").ok());
        auto uninstall = platform::RegistryKey::Create(platform::Hive::kLocalMachine,
                                                       std::string(kUninstallKey) + std::string(kInstallerProductCode));
        EXPECT_TRUE(uninstall->writeString("InstallLocation", m_install.string()).ok());
        auto user = platform::RegistryKey::Create(platform::Hive::kCurrentUser, "Software\\Orvane\\Zelwork\\Setting");
        EXPECT_TRUE(user->writeDword("Locale", language).ok());
        std::filesystem::create_directories(widgets());
    }
    ~ScopedWidgetSuite() {
        server.reset();
        platform::InstallStringTable(nullptr);
        platform::SetThreadUILanguage(platform::kDefaultUiLanguage);
    }
    ScopedWidgetSuite(const ScopedWidgetSuite&) = delete;
    ScopedWidgetSuite& operator=(const ScopedWidgetSuite&) = delete;

    static void SetMachineValue(const char* name, const std::string& value) {
        auto machine = platform::RegistryKey::Create(platform::Hive::kLocalMachine, "Software\\Orvane\\Zelwork");
        EXPECT_TRUE(machine->writeString(name, value).ok());
    }

    const std::filesystem::path& root() const { return m_root.path(); }
    const std::filesystem::path& installFolder() const { return m_install; }
    static std::filesystem::path widgets() { return clientcommon::WidgetsFolder(); }
    static std::filesystem::path updateFolder() { return clientcommon::AppUpdateFolder(); }
    static std::filesystem::path installedList() { return widgets() / "ZEL_Installed_App.xml"; }
    static std::filesystem::path newList() { return widgets() / "ZEL_New_App.xml"; }
    std::filesystem::path rebootingInf() const { return RebootingInfPath(m_install.string()); }

    // The service's answer to both calls: `widgets` as Groups.
    void ServeWidgets(const std::vector<OfferedWidget>& widgets, int escapeLevels = 1) {
        std::string xml = "<Groups>";
        for (const OfferedWidget& w : widgets) {
            xml += "<Group><GUID>" + w.guid + "</GUID><GROUP_NAME>" + mockserver::XmlEscape(w.name) +
                   "</GROUP_NAME><GROUP_VERSION>" + w.version + "</GROUP_VERSION><SIZE>" + w.size +
                   "</SIZE><FILE_URL>" + url(w.fileUrl) + "</FILE_URL><IS_ZIPPED>" + (w.zipped ? "YES" : "NO") +
                   "</IS_ZIPPED><EXE_FILENAME>" + w.exeFile + "</EXE_FILENAME><SHORTCUT_IMAGE>" + w.shortcutImage +
                   "</SHORTCUT_IMAGE><SHORTCUT_BINARY>" + w.shortcutBinary +
                   "</SHORTCUT_BINARY><WIDTH>120</WIDTH><HEIGHT>80</HEIGHT><TOOLTIP_TITLE>" +
                   mockserver::XmlEscape(w.name) + "</TOOLTIP_TITLE></Group>";
        }
        mockserver::MockService service;
        service.groupsXml = xml + "</Groups>";
        service.escapeLevels = escapeLevels;
        server->setService(kServicePath, service);
    }
    void ServeFile(const std::string& path, const std::string& bytes, int64_t cutAfter = -1, int delayMs = 0) {
        mockserver::MockFile file;
        file.body = bytes;
        file.cutAfter = cutAfter;
        file.delayMs = delayMs;
        server->setFile(path, file);
    }
    std::string url(const std::string& path) const { return path.rfind("/", 0) == 0 ? server->baseUrl() + path : path; }

    // The installed list with the widgets named (GUID "<name>-guid"), each with a file in its
    // folder.
    void InstallWidgets(const std::vector<std::pair<std::string, std::string>>& namesAndVersions) {
        std::string xml = "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<Groups>";
        for (const auto& [name, version] : namesAndVersions) {
            xml += "<Group><GUID>" + name + "-guid</GUID><GROUP_NAME>" + name + "</GROUP_NAME><GROUP_VERSION>" +
                   version + "</GROUP_VERSION><SIZE>10</SIZE><EXEC_URL>" + (widgets() / name / "old.dat").string() +
                   "</EXEC_URL></Group>";
            WriteBytes(widgets() / name / "widget.html", name + " " + version);
        }
        WriteBytes(installedList(), xml + "</Groups>\r\n");
    }

    std::unique_ptr<mockserver::MockUpdateServer> server;

private:
    platform::testing::ScopedZelRoot m_root;
    std::filesystem::path m_install;
    std::unique_ptr<platform::StringTable> m_strings;
};

// Every message box of the process answered and recorded: by `answer` when given, else OK for
// a box with one button and `yesNo` for the others.
class RecordedBoxes {
public:
    explicit RecordedBoxes(int yesNo = platform::ui::IDYES,
                           std::function<int(const platform::ui::MessageBoxRequest&)> answer = {})
        : m_answers([this, yesNo, answer](const platform::ui::MessageBoxRequest& r) {
              boxes.push_back(r);
              if (answer) {
                  return answer(r);
              }
              return (r.type & 0xF) == platform::ui::MB_OK ? platform::ui::IDOK : yesNo;
          }) {}
    std::vector<std::string> texts() const {
        std::vector<std::string> out;
        for (const auto& b : boxes) {
            out.push_back(b.text);
        }
        return out;
    }
    std::vector<platform::ui::MessageBoxRequest> boxes;

private:
    platform::ui::ScopedMessageBoxAnswers m_answers;
};

inline void SavePicture(QWidget& widget, const std::string& file) {
    const QString path = QStringLiteral(SCREENSHOT_DIR "/") + QString::fromStdString(file);
    EXPECT_TRUE(widget.grab().save(path)) << file;
}

// Waits for `done`, handling this thread's messages meanwhile; at most 20 s.
template <typename F>
bool WaitFor(F done) {
    return QTest::qWaitFor(done, 20000);
}

}  // namespace widgetinstall::testing
