// Where the suite was installed, as its installer recorded it: the value "InstallLocation" of
// the suite's own uninstall key below "SOFTWARE\Microsoft\Windows\CurrentVersion\Uninstall\" in
// the machine hive, the key named by the installer's product code. The deferred-replacement
// file "Rebooting.inf" lives below that folder, in "Update/INF/", where the main program
// looks for it when it starts.
//
// Any thread.
#pragma once

#include <string>
#include <string_view>

namespace widgetinstall {

inline constexpr std::string_view kUninstallKey = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";
// The suite installer's product code, which names its uninstall key.
inline constexpr std::string_view kInstallerProductCode = "{4F6C1D2A-8B3E-4C57-9A10-6E2D7B5F3C81}";
inline constexpr size_t kMaxInstallLocation = 260;
inline constexpr std::string_view kRebootingInfName = "Rebooting.inf";

// The installation folder, with a trailing "/"; empty when the installer recorded none, or a
// value longer than kMaxInstallLocation or not an absolute path (no folder to trust).
std::string InstallLocation();

// installLocation + "Update/INF/Rebooting.inf"; empty when `installLocation` is empty.
std::string RebootingInfPath(std::string_view installLocation);

}  // namespace widgetinstall
