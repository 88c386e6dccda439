// CheckWorkers: the two workers of the live-update check -- the manifest's download (the
// live-update checker's variant of the multi-file downloader) and the widget service's form
// call -- and the messages they send to the window that asked.
//
// Both leave their text (completion text, reply body) in the application's m_strLastResult
// and then send their message, so the window reads the text while handling it.
//
// Ownership: owned by the check's window; borrows the application state, which outlives it.
// Destroying it stops both workers (they send nothing after that).
// Threads: the user-interface thread; the workers run on their own threads.
#pragma once

#include "clientcommon/http_multi_file_down.h"
#include "clientcommon/http_uploader.h"
#include "updatecheck/core/check_steps.h"
#include "updatecheck/core/watchtower_app.h"

namespace watchtower {

class CheckWorkers {
public:
    // What the workers send to the window (numbers fixed by the workers).
    static constexpr platform::UINT kMsgManifestDownloaded = clientcommon::CHttpMultiFileDown::kMsgXmlComplete;
    static constexpr platform::UINT kMsgManifestFailed = clientcommon::CHttpMultiFileDown::kMsgXmlFailed;
    static constexpr platform::UINT kMsgManifestNotFound = clientcommon::CHttpMultiFileDown::kMsgNotFound;
    static constexpr platform::UINT kMsgWidgetReply = clientcommon::CHttpUploader::kMsgReply;
    static constexpr platform::UINT kMsgWidgetFailed = clientcommon::CHttpUploader::kMsgProgress;

    explicit CheckWorkers(CWatchtowerApp& app) : m_app(app) {}

    // Downloads the manifest (XML mode) from app.ManifestAddress() to app.ManifestPath(); the
    // outcome goes to `window` as 2029, 2031 or 3032. False when the worker could not start.
    [[nodiscard]] bool StartManifestDownload(platform::HWND window);

    // Posts `request` to the widget service (url-encoded form); the outcome goes to `window` as
    // 1025 or 1026. False when the worker could not start.
    [[nodiscard]] bool PostWidgetRequest(const WidgetRequest& request, platform::HWND window);

private:
    CWatchtowerApp& m_app;  // borrowed
    clientcommon::CHttpMultiFileDown m_down{clientcommon::CHttpMultiFileDown::Variant::kLiveUpdateChecker};
    clientcommon::CHttpUploader m_poster;
};

}  // namespace watchtower
