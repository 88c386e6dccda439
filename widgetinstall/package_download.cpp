/*
 * Turns a package address into a local download path: the name the address ends in must pass the
 * safe-file-name check before it is joined to the folder and queued.
 */
#include "widgetinstall/package_download.h"

#include "clientcommon/folder_path.h"

namespace widgetinstall {

std::optional<std::string> PackageFileName(std::string_view address) {
    std::string name = clientcommon::UrlFileName(address);
    if (!clientcommon::IsSafeFileName(name)) {
        return std::nullopt;
    }
    return name;
}

std::optional<std::string> QueuePackage(clientcommon::CHttpMultiFileDown& downloader, const std::string& address,
                                        const std::string& folder, platform::HWND progressWindow,
                                        platform::HWND ownerWindow) {
    const std::optional<std::string> name = PackageFileName(address);
    if (!name) {
        return std::nullopt;
    }
    std::string local = folder;
    // A separator is added only when missing, so "dl" and "dl/" both give "dl/clock.zip"; an empty
    // folder leaves the bare name.
    if (!local.empty() && local.back() != '/') {
        local += '/';
    }
    local += *name;
    downloader.AddFile(address, local, clientcommon::CHttpMultiFileDown::kModeBinaryPatch, progressWindow, ownerWindow);
    return local;
}

}  // namespace widgetinstall
