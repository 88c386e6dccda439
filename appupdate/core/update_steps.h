// The widget update's rules between the dialog's steps: what the widget service is asked, what
// its answer offers, what the user's ticks add up to, and the summary at the end.
//
// Threads: the user-interface thread (the application state's owner).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "appupdate/core/tidewater_app.h"
#include "clientcommon/service_call.h"

namespace tidewater {

// Step 0's set-up: reads the installed list (all 13 elements) into app.m_installedWidgets
// (rebuilt). The service call naming them; nullopt when no widget is installed.
std::optional<clientcommon::ServiceCall> PrepareServiceCall(CTidewaterApp& app);

// The service's reply (1025): its widgets, values trimmed, become app.m_offeredWidgets
// (rebuilt). False when it offers none (a reply that does not parse offers none).
bool TakeServiceReply(CTidewaterApp& app, std::string_view reply);

// A widget's SIZE as a 64-bit number (decimal; 0 when it is none).
uint64_t WidgetSize(const clientcommon::CZELWidgetInfo& widget);
// The sum of SIZE over the offered widgets whose GROUP_NAME is among `ticked`.
uint64_t ChosenTotal(const clientcommon::CZELWidgetList& offered, const std::vector<std::string>& ticked);

// What became of one chosen widget.
struct WidgetResult {
    enum class Kind {
        kUpdated,      // its files are in place
        kDeferred,     // some of its files are put in place when the main program next starts
        kRefused,      // its package is not safe to install: nothing of it was written
        kFailed,       // it could not be installed (reason)
        kUnusableName  // its package's or archive's file name cannot be a file name here
    };
    Kind kind = Kind::kUpdated;
    std::string reason;
};

// "[Update details]" CR LF, then for each chosen widget GROUP_NAME ":" GROUP_VERSION CR LF, a
// widget that was not simply updated with " - " and what became of it. `results` runs parallel
// to `chosen` (missing entries count as updated).
std::string UpdateSummary(const clientcommon::CZELWidgetList& chosen, const std::vector<WidgetResult>& results);

}  // namespace tidewater
