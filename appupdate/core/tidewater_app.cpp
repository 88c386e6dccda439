/*
 * Fills the shared update state from the suite's settings and makes the download folder. At the
 * end of a run it builds the main program's path and starts it.
 */
#include "appupdate/core/tidewater_app.h"

#include "clientcommon/folder_path.h"
#include "clientcommon/suite_settings.h"
#include "platform/win/process_start.h"
#include "widgetinstall/install_location.h"

namespace tidewater {

// Every field is overwritten from the settings, so any value set before this call is lost.
void CTidewaterApp::LoadSettings() {
    m_strLocale = clientcommon::LocaleText();
    m_strWidgetService = clientcommon::AppWidgetServerRoot();
    m_strWidgetsFolder = clientcommon::WidgetsFolder();
    m_strPackageVersion = clientcommon::PackageVersion();
    m_strUpdateFolder = clientcommon::AppUpdateFolder();
    m_strInstallFolder = clientcommon::InstallFolder();
    m_strInstallLocation = widgetinstall::InstallLocation();
}

bool CTidewaterApp::CreateUpdateFolder() const {
    return clientcommon::CreateFolderPath(m_strUpdateFolder);
}

std::string CTidewaterApp::MainProgramPath() const {
    if (m_strInstallFolder.empty()) {
        return {};  // never a bare name: it would be looked up on the PATH
    }
    std::string path = m_strInstallFolder;
    // Adds the separator only when it is missing: "install" and "install/" both give
    // "install/zelwork".
    if (path.back() != '/') {
        path += '/';
    }
    return path + std::string(kMainProgramExe);
}

platform::Status CTidewaterApp::RestartMainProgram() const {
    const std::string program = MainProgramPath();
    if (program.empty()) {
        return platform::Status::Error("the suite's installation folder is not known");
    }
    // Only the status of the start is returned; nothing else from it is kept.
    return platform::StartProcess(program, {}).status;
}

}  // namespace tidewater
