/*
 * Runs one HTTP request at a time on a reused libcurl easy handle that a multi handle drives.
 * Perform checks the address, resets and sets the easy handle's options, and points the static
 * header and body callbacks at the caller's functions and at its local result. It then loops on
 * curl_multi_perform until curl reports the transfer done or the keep-going test says stop,
 * polling up to 100 ms between rounds so that Wake can end a wait early. onHeader follows each
 * reply's header block and reports only the first final reply. Perform then maps curl's code and
 * its own flags to a Stage.
 */
#include "clientcommon/http_transfer.h"

#include <cctype>
#include <cstring>
#include <mutex>

#include "platform/text/hex.h"

namespace clientcommon {
namespace {

// curl_global_init must run once before any handle is made; call_once gives that even when the
// first transfers are built on different threads.
void globalInit() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

bool startsWithNoCase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) {
        return false;
    }
    for (size_t i = 0; i < prefix.size(); ++i) {
        // Both sides are lowered, so "content-length:" and "Content-Length:" match alike.
        if (std::tolower(static_cast<unsigned char>(text[i])) != std::tolower(static_cast<unsigned char>(prefix[i]))) {
            return false;
        }
    }
    return true;
}

std::string_view trim(std::string_view s) {
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) {
        s.remove_prefix(1);
    }
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) {
        s.remove_suffix(1);
    }
    return s;
}

}  // namespace

// Either handle can stay nullptr if libcurl fails to create it; Perform checks both before doing
// anything.
HttpTransfer::HttpTransfer() {
    globalInit();
    m_multi = curl_multi_init();
    m_easy = curl_easy_init();
}

HttpTransfer::~HttpTransfer() {
    if (m_easy != nullptr) {
        curl_easy_cleanup(m_easy);
    }
    if (m_multi != nullptr) {
        curl_multi_cleanup(m_multi);
    }
}

void HttpTransfer::Wake() {
    if (m_multi != nullptr) {
        curl_multi_wakeup(m_multi);
    }
}

std::string HttpTransfer::UrlEncode(std::string_view text) {
    std::string out;
    // Three output bytes per input byte is the most any byte can take.
    out.reserve(text.size() * 3);
    for (unsigned char c : text) {
        if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += platform::text::HexDigit(c >> 4);
            out += platform::text::HexDigit(c);
        }
    }
    return out;
}

size_t HttpTransfer::onHeader(char* data, size_t size, size_t count, void* selfPtr) {
    auto* self = static_cast<HttpTransfer*>(selfPtr);
    const size_t n = size * count;
    const std::string_view line(data, n);
    // When a line has no ':', find gives npos and npos + 1 wraps to 0, so value is the whole
    // trimmed line; it is only used for the Content-Length and Content-Type lines, which have one.
    const std::string_view value = trim(line.substr(std::min(line.size(), line.find(':') + 1)));
    // curl passes every header line of every reply, including redirects and 1xx replies, so a
    // status line starts a fresh block and nothing carries over from an earlier reply.
    if (startsWithNoCase(line, "HTTP/")) {
        self->m_block = HeaderBlock{};
    } else if (startsWithNoCase(line, "Location:")) {
        self->m_block.location = true;
    } else if (startsWithNoCase(line, "Content-Length:")) {
        int64_t length = 0;
        // At most 18 digits keeps length below 10^18, far under the int64_t limit, so the
        // accumulation cannot overflow; a sign, a space inside or a 19th digit yields -1.
        bool ok = !value.empty() && value.size() <= 18;
        for (char c : value) {
            ok = ok && c >= '0' && c <= '9';
            length = length * 10 + (c - '0');
        }
        self->m_block.length = ok ? length : -1;
    } else if (startsWithNoCase(line, "Content-Type:")) {
        self->m_block.type = std::string(value);
    } else if (trim(line).empty()) {
        long status = 0;
        curl_easy_getinfo(self->m_easy, CURLINFO_RESPONSE_CODE, &status);
        const bool interim = status >= 100 && status < 200;
        // A 3xx only counts as followed when it carried a Location; a 3xx without one is treated
        // as the final reply and reported.
        const bool followed = status >= 300 && status < 400 && self->m_block.location;
        if (!interim && !followed && !self->m_headersReported) {
            self->m_headersReported = true;
            self->m_result->status = status;
            self->m_result->contentLength = self->m_block.length;
            self->m_result->contentType = self->m_block.type;
            if (*self->m_headersDone && !(*self->m_headersDone)(*self->m_result)) {
                self->m_stoppedByCallback = true;
                // Returning fewer bytes than given makes curl end the transfer with a write error;
                // m_stoppedByCallback lets Perform report kAborted instead.
                return 0;
            }
        }
    }
    return n;
}

size_t HttpTransfer::onBody(char* data, size_t size, size_t count, void* selfPtr) {
    auto* self = static_cast<HttpTransfer*>(selfPtr);
    const size_t n = size * count;
    if (*self->m_body && !(*self->m_body)(data, n)) {
        self->m_stoppedByCallback = true;
        return 0;  // makes curl stop with a write error
    }
    return n;
}

HttpTransfer::Result HttpTransfer::Perform(const Request& request, const HeadersDone& headersDone,
                                           const BodyPiece& body, const KeepGoing& keepGoing) {
    Result result;
    // A failed constructor surfaces here as a connect failure rather than a crash.
    if (m_multi == nullptr || m_easy == nullptr) {
        result.stage = Stage::kConnect;
        result.error = "libcurl could not be initialised";
        return result;
    }
    // The address must be an absolute http or https address.
    CURLU* url = curl_url();
    char* scheme = nullptr;
    const bool parsed = url != nullptr && curl_url_set(url, CURLUPART_URL, request.url.c_str(), 0) == CURLUE_OK &&
                        curl_url_get(url, CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK &&
                        (std::strcmp(scheme, "http") == 0 || std::strcmp(scheme, "https") == 0);
    curl_free(scheme);
    curl_url_cleanup(url);
    if (!parsed) {
        result.stage = Stage::kUrl;
        result.error = "not an http address";
        return result;
    }

    // The easy handle is reused, so options left by an earlier request, such as POST fields, are
    // cleared before the new ones are set.
    curl_easy_reset(m_easy);
    curl_easy_setopt(m_easy, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(m_easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(m_easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(m_easy, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(m_easy, CURLOPT_MAXREDIRS, 5L);
    // Keeps curl from using signals for its timeouts, which a worker thread needs.
    curl_easy_setopt(m_easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(m_easy, CURLOPT_CONNECTTIMEOUT, 30L);
    curl_easy_setopt(m_easy, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(m_easy, CURLOPT_LOW_SPEED_TIME, 60L);
    curl_easy_setopt(m_easy, CURLOPT_BUFFERSIZE, 65536L);
    if (!request.userAgent.empty()) {
        curl_easy_setopt(m_easy, CURLOPT_USERAGENT, request.userAgent.c_str());
    }
    curl_slist* headers = nullptr;
    headers = curl_slist_append(headers, "Accept: */*");
    if (request.reload) {
        headers = curl_slist_append(headers, "Cache-Control: no-cache");
        headers = curl_slist_append(headers, "Pragma: no-cache");
    }
    for (const std::string& h : request.headers) {
        headers = curl_slist_append(headers, h.c_str());
    }
    if (request.post) {
        curl_easy_setopt(m_easy, CURLOPT_POST, 1L);
        curl_easy_setopt(m_easy, CURLOPT_POSTFIELDS, request.postBody.data());
        curl_easy_setopt(m_easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.postBody.size()));
        const std::string type = "Content-Type: " + request.postContentType;
        headers = curl_slist_append(headers, type.c_str());
        headers = curl_slist_append(headers, "Expect:");  // send the form at once
    }
    curl_easy_setopt(m_easy, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(m_easy, CURLOPT_HEADERFUNCTION, &HttpTransfer::onHeader);
    curl_easy_setopt(m_easy, CURLOPT_HEADERDATA, this);
    curl_easy_setopt(m_easy, CURLOPT_WRITEFUNCTION, &HttpTransfer::onBody);
    curl_easy_setopt(m_easy, CURLOPT_WRITEDATA, this);
    char errorBuffer[CURL_ERROR_SIZE] = {};
    curl_easy_setopt(m_easy, CURLOPT_ERRORBUFFER, errorBuffer);

    // The callbacks reach the caller's functions and the result through these pointers, so they
    // must be set before the handle is added to the multi handle.
    m_headersDone = &headersDone;
    m_body = &body;
    m_headersReported = false;
    m_stoppedByCallback = false;
    m_result = &result;
    m_block = HeaderBlock{};

    bool abortedByTest = false;
    CURLcode code = CURLE_OK;
    curl_multi_add_handle(m_multi, m_easy);
    for (;;) {
        int running = 0;
        if (curl_multi_perform(m_multi, &running) != CURLM_OK) {
            code = CURLE_FAILED_INIT;
            break;
        }
        int pending = 0;
        bool done = false;
        // All queued messages are drained; a completion is checked before the keep-going test, so
        // a transfer that has just finished is not reported as aborted.
        while (CURLMsg* msg = curl_multi_info_read(m_multi, &pending)) {
            if (msg->msg == CURLMSG_DONE) {
                code = msg->data.result;
                done = true;
            }
        }
        if (done) {
            break;
        }
        if (keepGoing && !keepGoing()) {
            abortedByTest = true;
            break;
        }
        // Returns after at most 100 ms, when a socket is ready, or when Wake calls
        // curl_multi_wakeup.
        curl_multi_poll(m_multi, nullptr, 0, 100, nullptr);
    }
    // The handle leaves the multi handle before its header list is freed, and the member pointers
    // are cleared because they point at this call's locals.
    curl_multi_remove_handle(m_multi, m_easy);
    curl_easy_setopt(m_easy, CURLOPT_HTTPHEADER, nullptr);
    curl_easy_setopt(m_easy, CURLOPT_ERRORBUFFER, nullptr);  // the buffer ends with this call
    curl_slist_free_all(headers);
    m_headersDone = nullptr;
    m_body = nullptr;
    m_result = nullptr;

    result.code = code;
    result.error = errorBuffer[0] != '\0' ? errorBuffer : curl_easy_strerror(code);
    // A stop by the caller outranks curl's code, which is then a write error or, after the
    // keep-going test, still CURLE_OK.
    if (abortedByTest || m_stoppedByCallback) {
        result.stage = Stage::kAborted;
    } else if (code == CURLE_OK) {
        result.stage = Stage::kNone;
    } else if (code == CURLE_URL_MALFORMAT || code == CURLE_UNSUPPORTED_PROTOCOL) {
        result.stage = Stage::kUrl;
    } else if (code == CURLE_SEND_ERROR) {
        result.stage = Stage::kSend;
    } else if (!m_headersReported) {
        const bool connected =
            code == CURLE_GOT_NOTHING || code == CURLE_RECV_ERROR || code == CURLE_WEIRD_SERVER_REPLY;
        result.stage = connected ? Stage::kStatus : Stage::kConnect;
    } else {
        result.stage = Stage::kReceive;
    }
    return result;
}

}  // namespace clientcommon
