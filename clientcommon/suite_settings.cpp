/*
 * Reads the suite's settings through a fresh CRegistryValue for each call, so nothing is cached
 * between calls. Every value path is kSuiteKey plus a relative part. Machine texts fall back to a
 * default when missing or empty, and user numbers fall back to 0. The data subfolders are built by
 * appending to the platform's data folder.
 */
#include "clientcommon/suite_settings.h"

#include "clientcommon/registry_value.h"
#include "platform/win/locations.h"

namespace clientcommon {
namespace {

std::string path(std::string_view below) {
    std::string p(kSuiteKey);
    p += '\\';
    p += below;
    return p;
}

// ReadString's own default is empty, so a missing value and an empty stored text both end at
// defaultValue.
std::string machineText(std::string_view name, std::string_view defaultValue = {}) {
    const std::string value = CRegistryValue(platform::Hive::kLocalMachine, path(name)).ReadString();
    return value.empty() ? std::string(defaultValue) : value;
}

uint32_t userNumber(std::string_view name) {
    // For "Locale" the path is kSuiteKey + "\Setting\Locale", which CRegistryValue splits into the
    // key ending in "Setting" and the value "Locale".
    return CRegistryValue(platform::Hive::kCurrentUser, path("Setting\\" + std::string(name))).ReadDword(0);
}

}  // namespace

std::string InstallFolder() {
    return machineText("install");
}

std::string PackageVersion() {
    return machineText("PackageVersion");
}

std::string LiveUpdateServerRoot() {
    return machineText("LiveUpdateServerRoot", kDefaultLiveUpdateServerRoot);
}

std::string AppWidgetServerRoot() {
    return machineText("AppWidgetServerRoot", kDefaultAppWidgetServerRoot);
}

uint32_t LocaleSetting() {
    return userNumber("Locale");
}

uint32_t CountrySetting() {
    return userNumber("Country");
}

uint32_t EnableBinaryUpgrade() {
    return userNumber("EnableBinaryUpgrade");
}

uint32_t EnableShadow() {
    return userNumber("EnableShadow");
}

std::string LocaleText() {
    return std::to_string(LocaleSetting());
}

std::string CountryText() {
    return std::to_string(CountrySetting());
}

bool WriteRunUpdate(std::string_view updaterPath) {
    return CRegistryValue(platform::Hive::kCurrentUser, path("Stage\\RunUpdate"), CRegistryValue::WriteMode::kAlways)
        .WriteString(updaterPath);
}

std::string DataFolder() {
    return platform::DataFolder().string();
}

std::string LiveUpdateFolder() {
    // DataFolder already ends in a separator, so plain appending gives ".../LiveUpdate/".
    return DataFolder() + "LiveUpdate/";
}

std::string WidgetsFolder() {
    return DataFolder() + "Widgets/";
}

std::string AppUpdateFolder() {
    return DataFolder() + "AppUpdate/";
}

}  // namespace clientcommon
