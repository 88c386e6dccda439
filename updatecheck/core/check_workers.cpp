/*
 * Starts the check's two workers. StartManifestDownload queues the manifest as the downloader's
 * only file. PostWidgetRequest loads a form call's fields, address, kind and owner window into the
 * uploader. Both point their worker's result text at the app's m_strLastResult, and both turn a
 * CThreadException from Start into a debugger line and false.
 */
#include "updatecheck/core/check_workers.h"

#include "platform/win/debug_out.h"

namespace watchtower {

bool CheckWorkers::StartManifestDownload(platform::HWND window) {
    try {
        // Clearing first drops any file queued by an earlier check.
        m_down.ClearFiles();
        m_down.SetResultText(&m_app.m_strLastResult);
        // No progress window: the checker shows none.
        m_down.AddFile(m_app.ManifestAddress(), m_app.ManifestPath(), clientcommon::CHttpMultiFileDown::kModeXml, 0,
                       window);
        m_down.Start();
        return true;
    } catch (const clientcommon::CThreadException& e) {
        platform::DebugOutF("Watchtower: manifest download: %s\r\n", e.GetErrorMsg().c_str());
        return false;
    }
}

bool CheckWorkers::PostWidgetRequest(const WidgetRequest& request, platform::HWND window) {
    // Cleared first so that only this request's fields are posted.
    m_poster.ClearParams();
    for (const auto& [name, value] : request.fields) {
        m_poster.AddParam(name, value);
    }
    m_poster.SetAddress(request.address);
    m_poster.SetKind(clientcommon::CHttpUploader::kPostForm);
    m_poster.SetOwner(window);
    m_poster.SetResultText(&m_app.m_strLastResult);
    try {
        m_poster.Start();
        return true;
    } catch (const clientcommon::CThreadException& e) {
        platform::DebugOutF("Watchtower: widget request: %s\r\n", e.GetErrorMsg().c_str());
        return false;
    }
}

}  // namespace watchtower
