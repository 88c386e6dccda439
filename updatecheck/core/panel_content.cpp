/*
 * Builds each panel's text lines and button flag from resource texts, without touching any window.
 * Versions are trimmed first and then put into their display form. Only the update-available forms
 * and a selected device turn the buttons on; every other form leaves buttonsShown false.
 */
#include "updatecheck/core/panel_content.h"

#include "clientcommon/display_version.h"
#include "updatecheck/core/compare_version.h"
#include "updatecheck/core/device_enum.h"
#include "updatecheck/core/texts.h"

namespace watchtower {

std::string_view KindText(PanelKind kind) {
    switch (kind) {
        case PanelKind::kFullUpdate:
            return kKindFullUpdate;
        case PanelKind::kWidgetUpdate:
            return kKindWidgetUpdate;
        case PanelKind::kDeviceUpdate:
            return kKindDeviceUpdate;
    }
    // Reached only for a value outside the three enumerators, which gets an empty kind text.
    return {};
}

PanelContent FullUpdatePanel(PanelForm form, std::string_view installedVersion, std::string_view offeredVersion) {
    PanelContent content;
    content.line1 = TextWith(kTextInstalledVersion, clientcommon::DisplayVersion(TrimSpace(installedVersion)));
    if (form == PanelForm::kUpdateAvailable) {
        content.line2 = TextWith(kTextUpdateVersion, clientcommon::DisplayVersion(TrimSpace(offeredVersion)));
        content.buttonsShown = true;
    } else {
        content.line2 = Text(kTextUpToDate);
    }
    return content;
}

PanelContent WidgetUpdatePanel(PanelForm form) {
    PanelContent content;
    if (form == PanelForm::kUpdateAvailable) {
        content.line1 = Text(kTextAppUpdateAvailable);
        content.buttonsShown = true;
    } else {
        content.line1 = Text(kTextUpToDate);
    }
    return content;
}

PanelContent DeviceUpdatePanel(const UpdatableDevice* selected) {
    PanelContent content;
    // Without a device, line2 stays empty and the buttons stay hidden.
    if (selected == nullptr) {
        content.line1 = Text(kTextNoDevice);
        return content;
    }
    content.line1 = selected->modelName;
    content.line2 = selected->imei;
    content.buttonsShown = true;
    return content;
}

std::string AboutSuiteVersion(std::string_view installedVersion) {
    // The resource text gets the trimmed version in its display form, the same form the
    // full-update panel uses.
    return TextWith(kTextSuiteVersion, clientcommon::DisplayVersion(TrimSpace(installedVersion)));
}

std::string AboutCheckerVersion() {
    // The build tag is appended after a single space, outside the resource text.
    return Text(kTextCheckerVersion) + " " + std::string(kBuildTag);
}

}  // namespace watchtower
