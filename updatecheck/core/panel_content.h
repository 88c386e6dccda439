// What the update panels show: one panel per update kind, each in one of its forms, with two
// lines of text and which of its two buttons (Details, Update) are shown.
//
// Threads: any thread with the program's string table installed (the texts are resources).
#pragma once

#include <string>
#include <string_view>

namespace watchtower {

// The panel kinds; the panel hands its kind text to the dialog's button handler.
enum class PanelKind { kFullUpdate, kWidgetUpdate, kDeviceUpdate };
inline constexpr std::string_view kKindFullUpdate = "PC_FULL_UPDATE";
inline constexpr std::string_view kKindWidgetUpdate = "WIDGET_UPDATE";
inline constexpr std::string_view kKindDeviceUpdate = "DEVICE_UPDATE";
std::string_view KindText(PanelKind kind);

enum class PanelForm {
    kUpdateAvailable,  // full update: the two versions; widgets: "Application update is available."
    kUpToDate,         // "The latest version is already installed."
};

struct PanelContent {
    std::string line1;
    std::string line2;
    bool buttonsShown = false;  // Details (not on the device panel) and Update

    bool operator==(const PanelContent&) const = default;
};

// The full-update panel: the installed version on the first line in both forms, the offered
// one (or the up-to-date text) on the second. Versions are shown in their display form
// (clientcommon/display_version.h).
PanelContent FullUpdatePanel(PanelForm form, std::string_view installedVersion, std::string_view offeredVersion);

// The widget panel.
PanelContent WidgetUpdatePanel(PanelForm form);

// The device panel: "No device has been selected." without a device, else its model name and
// its IMEI with the Update button.
struct UpdatableDevice;
PanelContent DeviceUpdatePanel(const UpdatableDevice* selected);

// The About box's first two lines: "ZEL Version %s" with the installed version in its display
// form, and the checker's own version followed by its build tag.
std::string AboutSuiteVersion(std::string_view installedVersion);
std::string AboutCheckerVersion();

}  // namespace watchtower
