/*
 * Builds the two widget-service calls as plain values holding an address and ordered fields, then
 * hands one to a form poster. The builders only join the service root with the call-name constant
 * and list the fields. StartServiceCall configures the poster and starts its worker.
 */
#include "clientcommon/service_call.h"

#include "clientcommon/widget_service.h"
#include "platform/win/debug_out.h"

namespace clientcommon {

ServiceCall AvailableWidgetsCall(const std::string& service, const std::string& packageVersion,
                                 const CZELWidgetList& installed, const std::string& locale) {
    return {service + std::string(kGetAvailableWidgetList),
            {{"strClientInstalledWidget", InstalledWidgetRequest(packageVersion, installed)}, {"LCID", locale}}};
}

ServiceCall PackageWidgetsCall(const std::string& service, const std::string& packageVersion,
                               const std::string& locale) {
    return {service + std::string(kGetPackageLevelGroupInfo), {{"PackageVersion", packageVersion}, {"LCID", locale}}};
}

bool StartServiceCall(CHttpUploader& poster, const ServiceCall& call, platform::HWND owner, std::string* resultText) {
    // Clearing first keeps fields from an earlier call on the same poster out of this one.
    poster.ClearParams();
    for (const auto& [name, value] : call.fields) {
        poster.AddParam(name, value);
    }
    poster.SetAddress(call.address);
    poster.SetKind(CHttpUploader::kPostForm);
    poster.SetOwner(owner);
    poster.SetResultText(resultText);
    // A worker that cannot start throws CThreadException, which is turned into a traced false.
    try {
        poster.Start();
        return true;
    } catch (const CThreadException& e) {
        platform::DebugOutF("widget service %s: %s\r\n", call.address.c_str(), e.GetErrorMsg().c_str());
        return false;
    }
}

}  // namespace clientcommon
