#include "updatecheck/core/watchtower_app.h"

#include "clientcommon/folder_path.h"
#include "clientcommon/suite_settings.h"

namespace watchtower {

// Reads the check's settings from the suite's settings into the shared app object, and creates the
// live-update folder from the folder it read.
void CWatchtowerApp::LoadSettings() {
    m_strServerRoot = clientcommon::LiveUpdateServerRoot();
    m_strLiveUpdateFolder = clientcommon::LiveUpdateFolder();
    // Resets the manifest name to the same fixed name the member starts with.
    m_strManifestFileName = kManifestFileName;
    m_strLocale = clientcommon::LocaleText();
    m_strCountry = clientcommon::CountryText();
    m_strWidgetService = clientcommon::AppWidgetServerRoot();
    m_strWidgetsFolder = clientcommon::WidgetsFolder();
    m_strPackageVersion = clientcommon::PackageVersion();
    m_strInstallFolder = clientcommon::InstallFolder();
    m_nEnableBinaryUpgrade = clientcommon::EnableBinaryUpgrade();
}

// Uses m_strLiveUpdateFolder, so LoadSettings must run first or an empty path is passed.
bool CWatchtowerApp::CreateLiveUpdateFolder() const {
    return clientcommon::CreateFolderPath(m_strLiveUpdateFolder);
}

}  // namespace watchtower
