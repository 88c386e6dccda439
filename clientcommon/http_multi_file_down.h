// CHttpMultiFileDown: downloads a queue of files over HTTP, one after another, on its own worker
// thread (worker name "CHttpClient"), and reports progress and the outcome of the whole queue to
// windows of the calling program by window messages (all sent, so the worker waits until the
// window has handled each).
//
// Each file goes to a temporary file beside its local path and is renamed into place only when
// it arrived complete: the announced Content-Length (below 4 GiB) equals the bytes received and
// no cancel is pending. A reply without a Content-Length cannot be checked and fails. So an
// interrupted, cancelled or cut-short download never leaves a truncated file where a complete
// one is expected; an older file at the local path stays as it was.
//
// The class is built into three programs with small differences (Variant): how completion and
// failure texts travel, the progress messages, and the application updater's confirmation of a
// cancel.
//
// Ownership: the downloader owns its queue (containers stay queued after a run until ClearFiles
// or destruction). The result-text target and the confirmation callback are borrowed and must
// outlive the downloader's runs.
// Threads: AddFile, ClearFiles and the setters on the owner's thread while no run is going on;
// Cancel from any thread; the work on the worker (Start, Stop: CThread).
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <list>
#include <string>

#include "clientcommon/http_transfer.h"
#include "clientcommon/thread.h"

namespace clientcommon {

// One queued file.
struct CDownFilesContainer {
    std::string localPath;      // full path of the file to create
    std::string sourceAddress;  // absolute HTTP address
};

class CHttpMultiFileDown : public CThread {
public:
    // Messages (numbers fixed by the programs that handle them).
    enum Message : platform::UINT {
        kMsgProgressRange = 1030,    // progress window, toolbox installer: lParam = announced length
        kMsgProgressStep = 1028,     // progress window, toolbox installer: wParam 1
        kMsgProgressPos = 1026,      // progress window: wParam = total received (low 32 bits)
        kMsgBytes = 3031,            // owner: lParam = total received (low 32 bits)
        kMsgXmlComplete = 2029,      // owner: the last file arrived, mode 0
        kMsgBinaryComplete = 2030,   // owner: the last file arrived, mode 1
        kMsgNotFound = 3032,         // owner: a file failed with 404
        kMsgXmlFailed = 2031,        // owner: a file failed, mode 0
        kMsgBinaryFailed = 2032,     // owner: a file failed, mode 1
        kMsgOtherModeFailed = 3033,  // owner, application updater: a file failed, other mode
    };
    enum Mode { kModeXml = 0, kModeBinaryPatch = 1 };
    enum class Variant {
        kLiveUpdateChecker,  // texts go to the result-text target; "SUMTotal" traces
        kAppUpdater,         // texts as CMessageString by wParam; cancel is confirmed; 3033
        kToolboxInstaller,   // texts as CMessageString; 2030 carries the local path; 1030/1028
    };

    explicit CHttpMultiFileDown(Variant variant, std::string agent = "Zelwork");
    ~CHttpMultiFileDown() override;

    // Sets mode and windows, resets the running total and queues the file.
    void AddFile(const std::string& sourceAddress, const std::string& localPath, int mode,
                 platform::HWND progressWindow, platform::HWND ownerWindow);
    void ClearFiles();
    const std::list<CDownFilesContainer>& Files() const { return m_queue; }

    // Asks the running transfer to stop: it ends after the current piece (or at once while
    // waiting for the server). The application updater first asks ConfirmCancel. Any thread.
    void Cancel();
    bool IsCancelSet() const { return m_cancel.load(); }
    bool IsBusy() const { return m_busy.load(); }

    uint64_t TotalReceived() const { return m_total.load(); }
    // The last HTTP status other than 200 of the current run (0 when none).
    int LastStatus() const { return m_lastStatus.load(); }
    // Toolbox installer: the file name of the last queued local path.
    const std::string& DisplayName() const { return m_displayName; }

    // Live-update checker: where completion and failure texts are stored before the message is
    // sent (the application's last-result text). Borrowed; nullptr = nowhere.
    void SetResultText(std::string* target) { m_resultText = target; }
    // Application updater: asked on the worker thread when a cancel is noticed; true keeps the
    // cancel ("Do you want to cancel the update?" answered Yes), false lets the download go on.
    // Without one, every cancel is kept.
    void SetCancelConfirmation(std::function<bool()> confirm) { m_confirmCancel = std::move(confirm); }

protected:
    int ThreadHandler() override { return RunCommandLoop(); }
    int RunWork() override;
    void OnStopRequested() override;

private:
    bool fetch(const CDownFilesContainer& file);
    void sendResult(platform::UINT message, const std::string& text);
    bool cancelStands();

    const Variant m_variant;
    const std::string m_agent;
    std::list<CDownFilesContainer> m_queue;
    std::string m_displayName;
    platform::HWND m_progressWindow = 0;
    platform::HWND m_ownerWindow = 0;
    int m_mode = kModeBinaryPatch;
    std::atomic<uint64_t> m_total{0};
    std::atomic<int> m_lastStatus{0};
    std::atomic<bool> m_cancel{false};
    std::atomic<bool> m_busy{false};
    std::string* m_resultText = nullptr;
    std::function<bool()> m_confirmCancel;
    HttpTransfer m_transfer;
};

}  // namespace clientcommon
