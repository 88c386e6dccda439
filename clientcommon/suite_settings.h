// The suite's settings and folders that the live-update checker, the application updater and
// the toolbox installer share. Settings live under the suite's key "Software\Orvane\Zelwork" of
// the two hives (registry.h); folders under the user's data folder (locations.h).
//
// Every read falls back to its default; nothing here reports a failure. Any thread.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace clientcommon {

inline constexpr std::string_view kSuiteKey = "Software\\Orvane\\Zelwork";

// Built-in server addresses, used when the machine's settings leave them missing or empty.
inline constexpr std::string_view kDefaultLiveUpdateServerRoot = "http://update.orvane.com/ZEL/";
inline constexpr std::string_view kDefaultAppWidgetServerRoot =
    "http://widget.orvane.com/ZELRegisterWidget/ZELRegisterWidget.aspx";

// Local machine: the installation folder with a trailing separator ("install"; empty default).
std::string InstallFolder();
// Local machine: the installed suite package version, dotted numbers ("PackageVersion"; empty).
std::string PackageVersion();
// Local machine: "LiveUpdateServerRoot" / "AppWidgetServerRoot"; the built-in addresses above
// when missing or empty.
std::string LiveUpdateServerRoot();
std::string AppWidgetServerRoot();

// Current user, key "Setting": 32-bit numbers, 0 when missing.
uint32_t LocaleSetting();
uint32_t CountrySetting();
uint32_t EnableBinaryUpgrade();
uint32_t EnableShadow();
// The decimal text of "Locale" ("0" when unset): the "LCID" the widget service is asked with.
std::string LocaleText();
// The decimal text of "Country" ("0" when unset).
std::string CountryText();

// Current user, "Stage\RunUpdate": the updater the main program is to start after closing.
bool WriteRunUpdate(std::string_view updaterPath);

// The user's data folder "<application data>/Orvane/Zelwork/" (with its trailing separator).
std::string DataFolder();
// Its subfolders the update programs use, each with a trailing separator.
std::string LiveUpdateFolder();  // "LiveUpdate/"
std::string WidgetsFolder();     // "Widgets/"
std::string AppUpdateFolder();   // "AppUpdate/"

}  // namespace clientcommon
