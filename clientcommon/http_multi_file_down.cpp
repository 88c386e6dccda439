/*
 * Downloads a queue of files one after another in RunWork, the work of a CThread. Each file goes
 * through HttpTransfer into an AtomicFileWriter, which is committed only when the whole announced
 * length has arrived. AddFile fills the queue and sets the mode and the progress and owner
 * windows. RunWork reports progress and then failure or completion through SendToWindow, with the
 * messages and payloads chosen by the Variant. Cancel sets m_cancel and a stop request shows
 * through IsStopRequested; both wake the transfer, and every transfer callback polls them through
 * cancelStands.
 */
#include "clientcommon/http_multi_file_down.h"

#include <unistd.h>

#include <chrono>
#include <memory>

#include "clientcommon/folder_path.h"
#include "clientcommon/message_string.h"
#include "platform/win/atomic_file.h"
#include "platform/win/debug_out.h"

namespace clientcommon {
namespace {

// A body of 4 GiB or more is refused when its headers arrive and again at the end, where received
// must equal the announced length.
constexpr int64_t kMaxFileLength = int64_t{1} << 32;  // the length check holds below 4 GiB
constexpr size_t kReadSize = 256 * 1024;
constexpr auto kReadInterval = std::chrono::milliseconds(100);

// Only the low 32 bits are kept, whatever the width of WPARAM, so the progress position wraps once
// the run's total passes 4 GiB.
platform::WPARAM low32(uint64_t value) {
    return static_cast<platform::WPARAM>(static_cast<uint32_t>(value));
}

}  // namespace

CHttpMultiFileDown::CHttpMultiFileDown(Variant variant, std::string agent)
    : CThread("CHttpClient", Synchronized::kNo, Notified::kYes), m_variant(variant), m_agent(std::move(agent)) {}

CHttpMultiFileDown::~CHttpMultiFileDown() {
    Stop(true);
}

void CHttpMultiFileDown::AddFile(const std::string& sourceAddress, const std::string& localPath, int mode,
                                 platform::HWND progressWindow, platform::HWND ownerWindow) {
    // These settings belong to the object, not to the file: the last AddFile's mode and windows
    // apply to every queued file, and each AddFile restarts the running byte total.
    m_mode = mode;
    m_progressWindow = progressWindow;
    m_ownerWindow = ownerWindow;
    m_total = 0;
    m_queue.push_back(CDownFilesContainer{localPath, sourceAddress});
    if (m_variant == Variant::kToolboxInstaller) {
        m_displayName = PathFileName(localPath);
    }
}

void CHttpMultiFileDown::ClearFiles() {
    m_queue.clear();
}

void CHttpMultiFileDown::Cancel() {
    m_cancel = true;
    m_transfer.Wake();
}

void CHttpMultiFileDown::OnStopRequested() {
    m_transfer.Wake();
}

// A stop request always stands. For the app updater, a cancel is first put to m_confirmCancel, and
// a refusal clears it so the download goes on; in the other variants, or without a callback, the
// cancel stands.
bool CHttpMultiFileDown::cancelStands() {
    if (IsStopRequested()) {
        return true;
    }
    if (!m_cancel) {
        return false;
    }
    if (m_variant == Variant::kAppUpdater && m_confirmCancel && !m_confirmCancel()) {
        m_cancel = false;  // the user wants the update after all
        return IsStopRequested();
    }
    return true;
}

void CHttpMultiFileDown::sendResult(platform::UINT message, const std::string& text) {
    // The checker gets its text through m_resultText, stored before the send; the message itself
    // carries nothing in wParam or lParam.
    if (m_variant == Variant::kLiveUpdateChecker) {
        if (m_resultText != nullptr) {
            *m_resultText = text;
        }
        SendToWindow(m_ownerWindow, message, 0, 0);
        return;
    }
    // The text travels by pointer, which means something only inside this process.
    if (platform::HandlePid(m_ownerWindow) != static_cast<uint32_t>(::getpid())) {
        return;
    }
    // The holder is destroyed when sendResult returns, so the pointer in wParam is valid only
    // until SendToWindow returns.
    auto holder = std::make_unique<CMessageString>(text);
    SendToWindow(m_ownerWindow, message, reinterpret_cast<platform::WPARAM>(holder.get()), 0);
}

int CHttpMultiFileDown::RunWork() {
    m_cancel = false;  // a cancel left from an earlier run must not stop this one
    const size_t count = m_queue.size();
    size_t index = 0;
    // Files are fetched in queue order; the first failure sends one failure message and ends the
    // run with 1, so the remaining files are not fetched.
    for (const CDownFilesContainer& file : m_queue) {
        ++index;
        platform::DebugOut("In HTTPDown2 , Start ! \r\n");
        if (!fetch(file)) {
            platform::DebugOut("HTTPDown2 다운로드 취소됨");
            // A 404 takes precedence over the mode's own failure message; for any other mode, only
            // the app updater gets kMsgOtherModeFailed.
            if (m_lastStatus == 404) {
                sendResult(kMsgNotFound, "Http Connection(Server) is invalid!");
            } else if (m_mode == kModeXml) {
                sendResult(kMsgXmlFailed, "XML_DOWNLOAD_CANCEL:");
            } else if (m_mode == kModeBinaryPatch) {
                sendResult(kMsgBinaryFailed, "BINARYPATCH_DOWNLOAD_CANCEL:");
            } else if (m_variant == Variant::kAppUpdater) {
                SendToWindow(m_ownerWindow, kMsgOtherModeFailed, 0, 0);
            }
            return 1;
        }
        platform::DebugOut("HTTPDown2 다운로드 완료됨");
        // Completion is reported only once, after the last file; the toolbox installer gets that
        // file's local path as the text.
        if (index == count) {
            if (m_mode == kModeXml) {
                sendResult(kMsgXmlComplete, "XML_DOWNLOAD_COMPLETE:");
            } else if (m_mode == kModeBinaryPatch) {
                sendResult(kMsgBinaryComplete,
                           m_variant == Variant::kToolboxInstaller ? file.localPath : "BINARYPATCH_DOWNLOAD_COMPLETE:");
            }
        }
    }
    return 0;
}

bool CHttpMultiFileDown::fetch(const CDownFilesContainer& file) {
    // The status belongs to this file: a 404 of an earlier run must not make a later
    // connection failure look like "not found".
    m_lastStatus = 0;
    platform::AtomicFileWriter writer(file.localPath, platform::Durability::kVisible);
    uint64_t received = 0;
    bool writeFailed = false;

    auto writeError = [&] {
        platform::DebugOut("An exception occured while writing to the download file \n");
        writeFailed = true;
        if (m_variant != Variant::kToolboxInstaller) {
            m_cancel = true;
        }
    };
    const HttpTransfer::HeadersDone headersDone = [&](const HttpTransfer::Result& reply) {
        // When the server or a proxy asks for authentication, the status is recorded and the body
        // is refused.
        if (reply.status == 401 || reply.status == 407) {
            m_lastStatus = static_cast<int>(reply.status);
            platform::DebugOut("HTTP_STATUS_PROXY_AUTH_REQ Failed ! \r\n");
            return false;
        }
        if (reply.status != 200) {
            m_lastStatus = static_cast<int>(reply.status);
            return false;
        }
        platform::DebugOutF("%lld bytes \r\n",
                            static_cast<long long>(reply.contentLength < 0 ? 0 : reply.contentLength));
        // An unknown length (-1) passes here and is refused at the end instead.
        if (reply.contentLength >= kMaxFileLength) {
            return false;  // beyond what the length check can vouch for: nothing is written
        }
        // This flag is set only once the body will be taken, and it is cleared after Perform
        // whatever the outcome; the empty first write means even a zero-length body leaves a file
        // to commit.
        m_busy = true;
        if (!writer.write({}).ok()) {  // creates the (temporary) local file
            writeError();
            return false;
        }
        if (m_variant == Variant::kToolboxInstaller) {
            // The toolbox installer gets the body length as its progress range, then a step of 1.
            SendToWindow(m_progressWindow, kMsgProgressRange, 0,
                         static_cast<platform::LPARAM>(reply.contentLength < 0 ? 0 : reply.contentLength));
            SendToWindow(m_progressWindow, kMsgProgressStep, 1, 0);
        }
        return true;
    };
    // Pieces are gathered into reads of up to kReadSize (or whatever came within kReadInterval),
    // each written and reported as one: the progress stays live on a slow link without a
    // message round trip for every few kilobytes on a fast one.
    std::string pending;
    auto lastRead = std::chrono::steady_clock::now();
    auto completeRead = [&]() {
        if (pending.empty()) {
            return true;
        }
        // The interval counts from the last write: small pieces that arrive every 30 ms are
        // written in groups of four, the fourth coming 120 ms after the previous write.
        lastRead = std::chrono::steady_clock::now();
        const size_t size = pending.size();
        if (!writer.write(pending).ok()) {
            writeError();
            return false;
        }
        pending.clear();
        received += size;
        // m_total adds up over all files since the last AddFile, so the positions and kMsgBytes
        // are running totals for the run, not for the file.
        const uint64_t total = m_total += size;
        if (m_variant != Variant::kToolboxInstaller) {
            SendToWindow(m_progressWindow, kMsgProgressPos, low32(total), 0);
        }
        // Only the low 32 bits fit in the lParam; the log line below prints the high half
        // separately.
        SendToWindow(m_ownerWindow, kMsgBytes, 0, static_cast<platform::LPARAM>(static_cast<uint32_t>(total)));
        if (m_variant == Variant::kLiveUpdateChecker) {
            platform::DebugOutF("SUMTotal=%u , Total=%u , Receive=%zu , Percent= \r\n", static_cast<uint32_t>(total),
                                static_cast<uint32_t>(total >> 32), size);
        }
        // A cancel is checked after each write, and returning false ends the transfer.
        return !cancelStands();
    };
    const HttpTransfer::BodyPiece body = [&](const char* data, size_t size) {
        if (pending.empty()) {
            pending.reserve(kReadSize);
        }
        pending.append(data, size);
        // With 64 KB pieces, the fourth piece brings pending to 256 KB and is written, unless 100
        // ms passed before that.
        if (pending.size() >= kReadSize || std::chrono::steady_clock::now() - lastRead >= kReadInterval) {
            return completeRead();
        }
        // Pieces that are held back still answer a cancel at once.
        return !cancelStands();
    };
    const HttpTransfer::KeepGoing keepGoing = [&] { return !cancelStands(); };

    HttpTransfer::Request request;
    request.url = file.sourceAddress;
    request.userAgent = m_agent;
    HttpTransfer::Result result = m_transfer.Perform(request, headersDone, body, keepGoing);
    // Any bytes still pending are written only after a transfer without error; if that write
    // fails, or a cancel stands then, the file counts as aborted.
    if (result.stage == HttpTransfer::Stage::kNone && !completeRead()) {
        result.stage = HttpTransfer::Stage::kAborted;  // the last read could not be written, or was cancelled
    }
    m_busy = false;

    switch (result.stage) {
        case HttpTransfer::Stage::kUrl:
            platform::DebugOut("AfxParseURL error \r\n");
            return false;
        case HttpTransfer::Stage::kConnect:
            platform::DebugOut("InternetConnect error \r\n");
            return false;
        case HttpTransfer::Stage::kSend:
            platform::DebugOut("HttpSendRequest error ! \r\n");
            return false;
        case HttpTransfer::Stage::kStatus:
            platform::DebugOut("HttpQueryInfo Failed ! \r\n");
            return false;
        case HttpTransfer::Stage::kReceive:
            platform::DebugOut("Failed in call to InternetReadFile, Error: \n");
            return false;
        case HttpTransfer::Stage::kAborted:
            return false;
        case HttpTransfer::Stage::kNone:
            break;
    }
    // A transfer that finished cleanly can still fail here: on a non-200 status, a write failure,
    // or a cancel or stop that came late.
    if (result.status != 200 || writeFailed || m_cancel || IsStopRequested()) {
        return false;
    }
    // With 1000 bytes announced and 999 written, received does not match and the file is not
    // committed.
    if (result.contentLength < 0 || result.contentLength >= kMaxFileLength ||
        received != static_cast<uint64_t>(result.contentLength)) {
        return false;  // no length to vouch for the file, or not all of it arrived
    }
    // The writer is committed only here, after every check has passed; every earlier return skips
    // the commit, and a failed commit fails the file.
    if (!writer.commit().ok()) {
        platform::DebugOut("An exception occured while writing to the download file \n");
        return false;
    }
    return true;
}

}  // namespace clientcommon
