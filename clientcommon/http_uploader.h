// CHttpUploader: the web-service form poster of the update programs. It sends one HTTP request
// with form parameters on its own worker thread (worker name "CHttpUploader", synchronised and
// notified), collects a text reply and tells the owner window how it went:
//   1030  lParam = bytes of the request body, once before a POST's body goes out
//   1025  a reply arrived (the reply text is stored first)
//   1026  wParam 0: the request failed (connection, request or read error, or a cancel)
// The HTTP status is not examined: an error page in text is a reply like any other.
//
// Parameters are sent as UTF-8, URL-encoded, in the order they were added. Only replies whose
// Content-Type begins with "text/" (any case) are read; their body (at most kMaxReplyBytes)
// becomes the reply text, converted from UTF-8 as a whole.
//
// Ownership: the result-text target is borrowed and must outlive the request.
// Threads: setters and Start on the owner's thread while no request runs; Cancel from any
// thread; ReplyText on the owner's thread while handling 1025 or after the worker ended.
#pragma once

#include <atomic>
#include <string>
#include <utility>
#include <vector>

#include "clientcommon/http_transfer.h"
#include "clientcommon/thread.h"

namespace clientcommon {

class CHttpUploader : public CThread {
public:
    enum Message : platform::UINT {
        kMsgReply = 1025,
        kMsgProgress = 1026,  // wParam = bytes posted so far; wParam 0 after a failure
        kMsgTotal = 1030,
    };
    enum RequestKind { kGet = 0, kPostForm = 1, kPostMultipart = 2 };
    enum ControlFlag { kBegun = 1, kRequesting = 2, kCancel = 4 };
    enum class Variant {
        kStandard,          // live-update checker, application updater
        kToolboxInstaller,  // reply text trimmed, stored on failure too; its own traces
    };

    static constexpr size_t kMaxReplyBytes = 16u << 20;
    static constexpr const char* kUserAgent =
        "Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.1; SV1; .NET CLR 1.1.4322; .NET CLR 2.0.50727)";

    explicit CHttpUploader(Variant variant = Variant::kStandard);
    ~CHttpUploader() override;

    void ClearParams() { m_params.clear(); }
    void AddParam(std::string name, std::string value) { m_params.emplace_back(std::move(name), std::move(value)); }
    // The address; white space around it is dropped (the service calls end in a blank).
    void SetAddress(std::string address) { m_address = std::move(address); }
    void SetKind(int kind) { m_kind = kind; }
    void SetOwner(platform::HWND owner) { m_owner = owner; }
    // Where the reply text is stored before 1025 is sent (the application's last-result text).
    void SetResultText(std::string* target) { m_resultText = target; }

    void Cancel();
    int ControlFlags() const { return m_flags.load(); }
    const std::string& ReplyText() const { return m_reply; }

    // The request body of a url-encoded form: name=value pairs joined by "&".
    static std::string FormBody(const std::vector<std::pair<std::string, std::string>>& params);

protected:
    int ThreadHandler() override { return RunCommandLoop(); }
    int RunWork() override;
    void OnStopRequested() override;

private:
    void store(const std::string& text);

    const Variant m_variant;
    std::string m_address;
    std::vector<std::pair<std::string, std::string>> m_params;
    int m_kind = kPostForm;
    platform::HWND m_owner = 0;
    std::atomic<int> m_flags{0};
    std::string m_reply;
    std::string* m_resultText = nullptr;
    HttpTransfer m_transfer;
};

}  // namespace clientcommon
