/*
 * Reads the suite's recorded installation folder from the machine hive and builds the
 * Rebooting.inf path below it. Both guarantee a trailing '/' before anything is appended.
 */
#include "widgetinstall/install_location.h"

#include "clientcommon/registry_value.h"

namespace widgetinstall {

std::string InstallLocation() {
    const std::string path = std::string(kUninstallKey) + std::string(kInstallerProductCode) + "\\InstallLocation";
    std::string folder = clientcommon::CRegistryValue(platform::Hive::kLocalMachine, path).ReadString();
    // Because of the emptiness test first, front() and back() are never called on an empty string.
    if (folder.empty() || folder.size() > kMaxInstallLocation || folder.front() != '/') {
        return {};
    }
    if (folder.back() != '/') {
        folder += '/';
    }
    return folder;
}

std::string RebootingInfPath(std::string_view installLocation) {
    if (installLocation.empty()) {
        return {};
    }
    std::string path(installLocation);
    if (path.back() != '/') {
        path += '/';
    }
    return path + "Update/INF/" + std::string(kRebootingInfName);
}

}  // namespace widgetinstall
