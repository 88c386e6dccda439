/*
 * Builds the widget service request from the installed list, takes the service's reply into the
 * offered list, adds up the sizes of the ticked widgets and writes the end summary.
 * PrepareServiceCall fills app.m_installedWidgets and TakeServiceReply fills app.m_offeredWidgets,
 * each clearing its list first so that a repeated step starts afresh. UpdateSummary pairs chosen
 * widgets with results by position.
 */
#include "appupdate/core/update_steps.h"

#include <charconv>

#include "appupdate/core/texts.h"
#include "clientcommon/ui_language.h"
#include "clientcommon/widget_list_file.h"
#include "clientcommon/widget_service.h"

namespace tidewater {

using F = clientcommon::CZELWidgetInfo::Field;

std::optional<clientcommon::ServiceCall> PrepareServiceCall(CTidewaterApp& app) {
    // Cleared before reading so that a second preparation does not add rows to the earlier list.
    app.m_installedWidgets.clear();
    (void)clientcommon::ReadWidgetList(app.m_strWidgetsFolder + std::string(clientcommon::kInstalledListName),
                                       clientcommon::ListReader::kAllChildren,
                                       app.m_installedWidgets);  // missing or damaged: no widgets
    // With nothing installed there is nothing to ask about, so the caller gets no call at all.
    if (app.m_installedWidgets.empty()) {
        return std::nullopt;
    }
    return clientcommon::AvailableWidgetsCall(app.m_strWidgetService, app.m_strPackageVersion, app.m_installedWidgets,
                                              app.m_strLocale);
}

bool TakeServiceReply(CTidewaterApp& app, std::string_view reply) {
    app.m_offeredWidgets.clear();
    if (!clientcommon::ParseServiceReply(reply, clientcommon::ValueTrim::kTrim, app.m_offeredWidgets)) {
        // A reply that fails to parse may have left some rows behind; clearing them makes it count
        // as offering nothing.
        app.m_offeredWidgets.clear();
    }
    return !app.m_offeredWidgets.empty();
}

uint64_t WidgetSize(const clientcommon::CZELWidgetInfo& widget) {
    const std::string& text = widget.Get(F::SIZE);
    uint64_t size = 0;
    // from_chars reads leading decimal digits: "300000" gives 300000 and "12kb" gives 12, while an
    // empty text, a leading sign or space, or a value beyond 64 bits is an error and gives 0.
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), size);
    return ec == std::errc() ? size : 0;
}

uint64_t ChosenTotal(const clientcommon::CZELWidgetList& offered, const std::vector<std::string>& ticked) {
    uint64_t total = 0;
    // The break counts each offered widget at most once, even when its name is ticked twice.
    // Example: Clock 1000 and Weather 300000 offered with {"Weather"} ticked gives 300000.
    for (const auto& widget : offered) {
        for (const std::string& name : ticked) {
            if (widget->Get(F::GROUP_NAME) == name) {
                total += WidgetSize(*widget);
                break;
            }
        }
    }
    return total;
}

std::string UpdateSummary(const clientcommon::CZELWidgetList& chosen, const std::vector<WidgetResult>& results) {
    std::string text = clientcommon::LoadText(kTextDetails) + "\r\n";
    for (size_t i = 0; i < chosen.size(); ++i) {
        text += chosen[i]->Get(F::GROUP_NAME) + ":" + chosen[i]->Get(F::GROUP_VERSION);
        // A default result has kind kUpdated, so a widget with no result gets no suffix.
        const WidgetResult result = i < results.size() ? results[i] : WidgetResult{};
        switch (result.kind) {
            case WidgetResult::Kind::kUpdated:
                break;
            case WidgetResult::Kind::kDeferred:
                text += " - " + clientcommon::LoadText(kTextDeferred);
                break;
            case WidgetResult::Kind::kRefused:
                text += " - " + clientcommon::LoadTextWith(kTextRefused, result.reason);
                break;
            case WidgetResult::Kind::kFailed:
                text += " - " + clientcommon::LoadTextWith(kTextNotInstalled, result.reason);
                break;
            case WidgetResult::Kind::kUnusableName:
                text +=
                    " - " + clientcommon::LoadTextWith(kTextNotInstalled, clientcommon::LoadText(kTextUnusableName));
                break;
        }
        text += "\r\n";
    }
    return text;
}

}  // namespace tidewater
