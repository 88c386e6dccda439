// UpdateWorkers: the widget update's two workers -- the form poster that asks the widget
// service (the reply lands in the application's m_strLastResult) and the application updater's
// variant of the multi-file downloader that fetches the chosen widgets' packages into the
// update folder -- and the messages they send to the window that started them:
//   1025 service replied        1026 service request failed
//   3031 bytes received (lParam)
//   2030 every package arrived  2032 a package failed  3032 a package is not on the server (404)
//   3033 a package failed in another mode (not used: packages always download in mode 1)
//   3034 the user pressed Cancel during a download: the window asks the user whether to
//        cancel the update and answers nonzero for yes. It is sent by the download worker and
//        answered on the window's thread, so the question box is the window's own.
//
// Starting a request or a download waits for the end of the worker's earlier run, so it is
// never called from the handler of that worker's message (the worker waits for the handler).
//
// Ownership: owned by the update's window; borrows the application state, which outlives it.
// Destroying it stops both workers. The window must stop receiving messages (DestroyWindow)
// before it destroys the workers, so that no question reaches a half-destroyed window.
// Threads: the user-interface thread; the workers run on their own threads.
#pragma once

#include <atomic>
#include <string>
#include <vector>

#include "appupdate/core/tidewater_app.h"
#include "clientcommon/http_multi_file_down.h"
#include "clientcommon/http_uploader.h"
#include "clientcommon/service_call.h"

namespace tidewater {

class UpdateWorkers {
public:
    static constexpr platform::UINT kMsgServiceReply = clientcommon::CHttpUploader::kMsgReply;
    static constexpr platform::UINT kMsgServiceFailed = clientcommon::CHttpUploader::kMsgProgress;
    static constexpr platform::UINT kMsgBytes = clientcommon::CHttpMultiFileDown::kMsgBytes;
    static constexpr platform::UINT kMsgDownloaded = clientcommon::CHttpMultiFileDown::kMsgBinaryComplete;
    static constexpr platform::UINT kMsgDownloadFailed = clientcommon::CHttpMultiFileDown::kMsgBinaryFailed;
    static constexpr platform::UINT kMsgNotFound = clientcommon::CHttpMultiFileDown::kMsgNotFound;
    static constexpr platform::UINT kMsgOtherFailed = clientcommon::CHttpMultiFileDown::kMsgOtherModeFailed;
    static constexpr platform::UINT kMsgConfirmCancel = 3034;

    explicit UpdateWorkers(CTidewaterApp& app);

    // Posts `call`; the outcome goes to `owner` as 1025 or 1026. False when the worker could
    // not start.
    [[nodiscard]] bool AskService(const clientcommon::ServiceCall& call, platform::HWND owner);

    enum class DownloadStart {
        kStarted,        // 2030, 2032 or 3032 will come
        kNothingQueued,  // no ticked widget has a package that can be fetched
        kFailed,         // the worker could not start (treat as 2032)
    };
    // Step 1: the offered widgets whose GROUP_NAME is ticked, in reply order, are added to the
    // chosen list (unless `retry`: it stays as it was), and each one's FILE_URL is queued into
    // the update folder. `progress` gets the received byte count, `owner` the messages above.
    DownloadStart StartDownloads(const std::vector<std::string>& ticked, bool retry, platform::HWND progress,
                                 platform::HWND owner);

    // The user's Cancel during a download: the worker asks `owner` (3034) and ends the download
    // only when the answer is yes.
    void CancelDownload() { m_down.Cancel(); }
    // True from StartDownloads until the download ended (MarkDownloadEnded).
    bool Downloading() const { return m_downloading; }
    void MarkDownloadEnded() { m_downloading = false; }
    // True when the user confirmed a cancel of the current download.
    bool CancelConfirmed() const { return m_cancelConfirmed.load(); }

private:
    CTidewaterApp& m_app;  // borrowed
    bool m_downloading = false;
    platform::HWND m_owner = 0;
    std::atomic<bool> m_cancelConfirmed{false};
    clientcommon::CHttpUploader m_poster;
    clientcommon::CHttpMultiFileDown m_down{clientcommon::CHttpMultiFileDown::Variant::kAppUpdater, "Tidewater"};
};

}  // namespace tidewater
