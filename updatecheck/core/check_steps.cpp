/*
 * Runs the live-update check's steps on CWatchtowerApp. TakeManifest reads the downloaded
 * manifest's package offer and compares versions. PrepareWidgetRequest builds the widget service's
 * form call from the installed list. TakeWidgetReply parses that service's reply. Each step writes
 * what it finds into the app's fields and returns the form its panel takes, which defaults to up
 * to date.
 */
#include "updatecheck/core/check_steps.h"

#include "clientcommon/widget_list_file.h"
#include "clientcommon/widget_service.h"
#include "updatecheck/core/compare_version.h"
#include "updatecheck/core/package_check.h"

namespace watchtower {

ManifestOutcome TakeManifest(CWatchtowerApp& app) {
    const PackageOffer offer = CheckPackageFile(app.ManifestPath(), app.m_strCountry, app.m_strLocale);
    // The region is stored before the outcome is checked, so it is kept even for invalid XML or
    // when nothing is offered.
    app.m_strPackageRegion = offer.region;
    ManifestOutcome outcome;
    if (offer.outcome == PackageOffer::Outcome::kInvalidXml) {
        outcome.invalidXml = true;
        return outcome;
    }
    if (offer.outcome != PackageOffer::Outcome::kFound) {
        return outcome;
    }
    app.m_strOfferedVersion = offer.version;
    app.m_strReleaseNote = offer.releaseNote;
    // Only a result of 1 sets the flag. Equal, older and missing versions leave it as it was,
    // since this step only ever sets it and never clears it.
    if (CompareVersion(app.m_strOfferedVersion, app.m_strPackageVersion) == 1) {
        app.m_nFullUpdate = 1;
        outcome.form = PanelForm::kUpdateAvailable;
    }
    return outcome;
}

std::optional<WidgetRequest> PrepareWidgetRequest(CWatchtowerApp& app) {
    // Cleared first so that every early return leaves an empty list.
    app.m_installedWidgets.clear();
    const std::string listPath = app.m_strWidgetsFolder + std::string(clientcommon::kInstalledListName);
    if (clientcommon::ReadWidgetList(listPath, clientcommon::ListReader::kLiveUpdateChecker, app.m_installedWidgets) !=
            clientcommon::ListReadResult::kRead ||
        app.m_installedWidgets.empty()) {
        return std::nullopt;
    }
    std::string request = clientcommon::InstalledWidgetRequest(app.m_strPackageVersion, app.m_installedWidgets);
    if (request.empty()) {
        return std::nullopt;
    }
    WidgetRequest call;
    call.address = app.m_strWidgetService + std::string(clientcommon::kGetAvailableWidgetList);
    // The order of the fields is kept, because PostWidgetRequest adds them to the form one by one
    // in this order.
    call.fields = {{"strClientInstalledWidget", std::move(request)}, {"LCID", app.m_strLocale}};
    return call;
}

PanelForm TakeWidgetReply(CWatchtowerApp& app, std::string_view reply) {
    app.m_offeredWidgets.clear();
    if (!clientcommon::ParseServiceReply(reply, clientcommon::ValueTrim::kTrim, app.m_offeredWidgets)) {
        // Cleared again so that a reply which fails partway leaves no widget offered.
        app.m_offeredWidgets.clear();
        return PanelForm::kUpToDate;
    }
    return app.m_offeredWidgets.empty() ? PanelForm::kUpToDate : PanelForm::kUpdateAvailable;
}

}  // namespace watchtower
