// The widget web service's two calls as the update programs make them with the form poster
// (CHttpUploader, url-encoded POST): the address (the service's root with the call's name,
// trailing blank included) and the form fields in their order.
//
// Threads: the poster's owner's thread.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "clientcommon/http_uploader.h"
#include "clientcommon/zel_widget_info.h"

namespace clientcommon {

struct ServiceCall {
    std::string address;
    std::vector<std::pair<std::string, std::string>> fields;
};

// "/GetAvailableWidgetList ": which of the installed widgets have newer versions.
// strClientInstalledWidget = the request text of `installed`, LCID = `locale`.
ServiceCall AvailableWidgetsCall(const std::string& service, const std::string& packageVersion,
                                 const CZELWidgetList& installed, const std::string& locale);

// "/GetPackageLevelGroupInfo ": every widget for the installed package.
// PackageVersion = `packageVersion`, LCID = `locale`.
ServiceCall PackageWidgetsCall(const std::string& service, const std::string& packageVersion,
                               const std::string& locale);

// Starts `call` on `poster`: the reply goes to `owner` as 1025 (text in `*resultText` and the
// poster's ReplyText()), a failure as 1026. False when the worker could not start (traced).
[[nodiscard]] bool StartServiceCall(CHttpUploader& poster, const ServiceCall& call, platform::HWND owner,
                                    std::string* resultText = nullptr);

}  // namespace clientcommon
