// The live-update check's steps as the dialog runs them on its workers' messages: the package
// check on the downloaded manifest, the widget web service's request and its reply. Each step
// keeps what it learns in the application state and says which form its panel takes.
//
// Threads: the user-interface thread (the state's owner).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "updatecheck/core/panel_content.h"
#include "updatecheck/core/watchtower_app.h"

namespace watchtower {

struct ManifestOutcome {
    bool invalidXml = false;  // tell the user "Invalid XML" (the panel is then up to date)
    PanelForm form = PanelForm::kUpToDate;
};

// The manifest arrived (2029): checks app.ManifestPath() for the user's country and language,
// keeps the offered version, its release note and the last region examined, and sets the
// full-update flag when the offered version is newer than the installed one.
ManifestOutcome TakeManifest(CWatchtowerApp& app);

// The widget service's form call: its address (with the trailing blank the service names its
// calls with) and the form fields in their order.
struct WidgetRequest {
    std::string address;
    std::vector<std::pair<std::string, std::string>> fields;
};

// Reads the installed-application list of the widgets folder into app.m_installedWidgets
// (rebuilt). nullopt when there is nothing to ask: no list, no widget in it, or an empty
// request text; the widget panel is then in its up-to-date form.
std::optional<WidgetRequest> PrepareWidgetRequest(CWatchtowerApp& app);

// The service's reply (1025): the widgets it offers become app.m_offeredWidgets (rebuilt).
// kUpdateAvailable when it offers any; a reply that does not parse offers none.
PanelForm TakeWidgetReply(CWatchtowerApp& app, std::string_view reply);

}  // namespace watchtower
