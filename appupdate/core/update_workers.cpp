#include "appupdate/core/update_workers.h"

#include "platform/win/debug_out.h"
#include "platform/win/window_messages.h"
#include "widgetinstall/package_download.h"

namespace tidewater {

using F = clientcommon::CZELWidgetInfo::Field;

UpdateWorkers::UpdateWorkers(CTidewaterApp& app) : m_app(app) {
    m_down.SetCancelConfirmation([this] {
        // On the download worker: the question is the window's to ask, on its own thread.
        const bool confirmed = platform::SendMessage(m_owner, kMsgConfirmCancel) != 0;
        m_cancelConfirmed = confirmed;
        return confirmed;
    });
}

bool UpdateWorkers::AskService(const clientcommon::ServiceCall& call, platform::HWND owner) {
    m_poster.Stop(true);  // an earlier request has told its outcome: this waits for its thread's end
    return clientcommon::StartServiceCall(m_poster, call, owner, &m_app.m_strLastResult);
}

UpdateWorkers::DownloadStart UpdateWorkers::StartDownloads(const std::vector<std::string>& ticked, bool retry,
                                                           platform::HWND progress, platform::HWND owner) {
    m_owner = owner;
    m_cancelConfirmed = false;
    m_down.Stop(true);  // an earlier run has told its outcome: this waits for its thread's end
    m_down.ClearFiles();
    for (const auto& widget : m_app.m_offeredWidgets) {
        if (std::find(ticked.begin(), ticked.end(), widget->Get(F::GROUP_NAME)) == ticked.end()) {
            continue;
        }
        if (!retry) {
            m_app.m_chosenWidgets.push_back(std::make_unique<clientcommon::CZELWidgetInfo>(*widget));
        }
        if (!widgetinstall::QueuePackage(m_down, widget->Get(F::FILE_URL), m_app.m_strUpdateFolder, progress, owner)) {
            platform::DebugOutF("Tidewater: %s has no package to fetch\r\n", widget->Get(F::GROUP_NAME).c_str());
        }
    }
    if (m_down.Files().empty()) {
        return DownloadStart::kNothingQueued;
    }
    try {
        m_downloading = true;
        m_down.Start();
        return DownloadStart::kStarted;
    } catch (const clientcommon::CThreadException& e) {
        platform::DebugOutF("Tidewater: download: %s\r\n", e.GetErrorMsg().c_str());
        m_down.Stop(true);
        m_downloading = false;
        return DownloadStart::kFailed;
    }
}

}  // namespace tidewater
