/*
 * Builds and sends CHttpUploader's form request on its worker thread and reports the outcome.
 * RunWork turns the address, parameters and request kind into an HttpTransfer request and runs it
 * with callbacks that keep only a text reply under the size cap and stop on a cancel. It then
 * stores the reply text and sends 1025, or sends 1026 on failure. m_flags is shared with other
 * threads: Cancel sets kCancel and wakes the transfer, while RunWork sets kBegun and kRequesting
 * and clears kRequesting once the request is over.
 */
#include "clientcommon/http_uploader.h"

#include <cctype>
#include <random>

#include "platform/win/debug_out.h"
#include "platform/win/text_codec.h"

namespace clientcommon {
namespace {

std::string trimmed(std::string_view s) {
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) {
        s.remove_prefix(1);
    }
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) {
        s.remove_suffix(1);
    }
    return std::string(s);
}

// Only the input is lowered, against a lowercase prefix, so "Text/HTML; charset=utf-8" counts as
// text.
bool isText(std::string_view contentType) {
    static constexpr std::string_view kPrefix = "text/";
    if (contentType.size() < kPrefix.size()) {
        return false;
    }
    for (size_t i = 0; i < kPrefix.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(contentType[i])) != kPrefix[i]) {
            return false;
        }
    }
    return true;
}

}  // namespace

CHttpUploader::CHttpUploader(Variant variant)
    : CThread("CHttpUploader", Synchronized::kYes, Notified::kYes), m_variant(variant) {}

CHttpUploader::~CHttpUploader() {
    Stop(true);
}

// The flag is set before the wake, so the keep-going test that the wake triggers already sees it.
void CHttpUploader::Cancel() {
    m_flags |= kCancel;
    m_transfer.Wake();
}

void CHttpUploader::OnStopRequested() {
    m_transfer.Wake();
}

// For {("id","7"), ("v","x")} the body is "id=7&v=x".
std::string CHttpUploader::FormBody(const std::vector<std::pair<std::string, std::string>>& params) {
    std::string body;
    for (const auto& [name, value] : params) {
        if (!body.empty()) {
            body += '&';
        }
        // Text is UTF-8 already; the encoding makes each of its bytes safe for the form.
        body += HttpTransfer::UrlEncode(name);
        body += '=';
        body += HttpTransfer::UrlEncode(value);
    }
    return body;
}

void CHttpUploader::store(const std::string& text) {
    m_reply = text;
    if (m_resultText != nullptr) {
        *m_resultText = text;
    }
}

int CHttpUploader::RunWork() {
    // Only a cancel bit set earlier survives, so a Cancel between Start and RunWork is not lost:
    // flags 5 (kBegun|kCancel) become 7, and flags 3 stay 3.
    m_flags = (m_flags.load() & kCancel) | kBegun | kRequesting;
    auto cancelled = [this] { return (m_flags.load() & kCancel) != 0 || IsStopRequested(); };
    std::string body;
    bool tooLong = false;
    bool textReply = false;
    // A request already cancelled is never sent and takes the failure path.
    bool ok = !cancelled();
    if (ok) {
        HttpTransfer::Request request;
        request.url = trimmed(m_address);
        request.userAgent = kUserAgent;
        request.headers = {"Brisk-Magic: My Magic Header", "User-Magic: User's Magic Header"};
        const std::string form = FormBody(m_params);
        if (m_kind == kGet) {
            if (!form.empty()) {
                request.url += (request.url.find('?') == std::string::npos ? '?' : '&') + form;
            }
        } else {
            request.post = true;
            if (m_kind == kPostMultipart) {
                std::random_device rd;
                // The boundary is built from two random numbers so that it is unlikely to occur in
                // a value; multipart values are sent as they are, not encoded.
                const std::string boundary = "----ZelFormBoundary" + std::to_string(rd()) + std::to_string(rd());
                for (const auto& [name, value] : m_params) {
                    request.postBody += "--" + boundary + "\r\nContent-Disposition: form-data; name=\"" + name +
                                        "\"\r\n\r\n" + value + "\r\n";
                }
                request.postBody += "--" + boundary + "--\r\n";
                request.postContentType = "multipart/form-data; boundary=" + boundary;
            } else {
                request.postBody = form;
                request.postContentType = "application/x-www-form-urlencoded";
            }
            // The form goes out in one piece: the total, and no further progress.
            SendToWindow(m_owner, kMsgTotal, 0, static_cast<platform::LPARAM>(request.postBody.size()));
        }
        const HttpTransfer::HeadersDone headersDone = [&](const HttpTransfer::Result& reply) {
            textReply = isText(reply.contentType);
            // An absent Content-Length (-1) passes here; the cap is then enforced while reading in
            // onBody.
            if (textReply && reply.contentLength > static_cast<int64_t>(kMaxReplyBytes)) {
                tooLong = true;
                return false;
            }
            return !cancelled();
        };
        const HttpTransfer::BodyPiece onBody = [&](const char* data, size_t size) {
            // The body of a non-text reply is still received in full but dropped.
            if (textReply) {
                if (body.size() + size > kMaxReplyBytes) {
                    tooLong = true;
                    return false;
                }
                body.append(data, size);
            }
            return !cancelled();
        };
        const HttpTransfer::Result result =
            m_transfer.Perform(request, headersDone, onBody, [&] { return !cancelled(); });
        // A cancel noticed after the transfer completed still counts as failure.
        ok = result.stage == HttpTransfer::Stage::kNone && !tooLong && !cancelled();
    }
    m_flags &= ~kRequesting;
    // The body is converted as a whole, so a character split between two reads stays intact.
    const std::string text = platform::RepairUtf8(body);
    if (ok) {
        platform::DebugOut("end normallay\r\n");
        // Only the toolbox installer trims the reply and also stores what arrived on failure; the
        // standard variant leaves the earlier reply untouched on failure.
        store(m_variant == Variant::kToolboxInstaller ? trimmed(text) : text);
        SendToWindow(m_owner, kMsgReply, 0, 0);
        return 0;
    }
    if (m_variant == Variant::kToolboxInstaller) {
        if ((m_flags.load() & kCancel) != 0) {
            platform::DebugOut("if\r\n");
            platform::DebugOut("\r\n\r\nOperation canceled by user\r\n");
        } else {
            platform::DebugOut("end abnormallay\r\n");
        }
        store(trimmed(text));
    } else {
        platform::DebugOut("end abnormallay\r\n");
    }
    // Failure is sent as 1026 with wParam 0 and ends the work with 1.
    SendToWindow(m_owner, kMsgProgress, 0, 0);
    return 1;
}

}  // namespace clientcommon
