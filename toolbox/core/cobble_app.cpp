/*
 * Fills the installer's shared state from the suite settings and the parsed command line. Call
 * LoadSettings before CreateWidgetsFolder or the list-path getters, because they build on
 * m_strWidgetsFolder, which is empty until then.
 */
#include "toolbox/core/cobble_app.h"

#include "clientcommon/folder_path.h"
#include "clientcommon/suite_settings.h"

namespace cobble {

void CCobbleInstallerApp::LoadSettings() {
    m_strWidgetService = clientcommon::AppWidgetServerRoot();
    m_strLocale = clientcommon::LocaleText();
    m_strWidgetsFolder = clientcommon::WidgetsFolder();
    m_strPackageVersion = clientcommon::PackageVersion();
}

bool CCobbleInstallerApp::CreateWidgetsFolder() const {
    return clientcommon::CreateFolderPath(m_strWidgetsFolder);
}

// A valid mode sets exactly one of the three flags, and kNone leaves all three false. Each call
// overwrites the values from any earlier call.
void CCobbleInstallerApp::TakeArgs(const CobbleArgs& args) {
    m_bSearchMode = args.mode == CobbleMode::kSearch;
    m_bInstallMode = args.mode == CobbleMode::kInstall;
    m_bRemoveMode = args.mode == CobbleMode::kRemove;
    m_strGuid = args.guid;
    m_hMainWindow = args.mainWindow;
}

}  // namespace cobble
