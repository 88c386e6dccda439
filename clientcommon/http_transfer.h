// HttpTransfer: one HTTP request on libcurl, driven through a multi handle so that a cancel from
// another thread (Wake) ends a wait at once instead of at curl's next progress call. Used by the
// downloader and the form poster; each owns one for its whole life.
//
// Only http and https are spoken, also across redirects (at most 5). A connection that cannot
// be made within 30 s, or that carries nothing for 60 s, fails.
//
// Threads: Perform on one thread at a time (the worker); Wake from any thread, while the
// object lives.
#pragma once

#include <curl/curl.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace clientcommon {

class HttpTransfer {
public:
    struct Request {
        std::string url;
        std::string userAgent;
        std::vector<std::string> headers;  // "Name: value" lines
        bool post = false;
        std::string postBody;         // with post
        std::string postContentType;  // with post
        bool reload = true;           // ask caches between us and the server not to answer
    };

    // Where the transfer stopped.
    enum class Stage {
        kNone,     // completed
        kUrl,      // the address did not parse (or is no http/https address)
        kConnect,  // name lookup or connection failed
        kSend,     // sending the request failed
        kStatus,   // no valid reply status arrived
        kReceive,  // the body broke off (connection lost, cut short)
        kAborted,  // a callback or the keep-going test stopped it
    };

    struct Result {
        Stage stage = Stage::kNone;
        CURLcode code = CURLE_OK;
        long status = 0;             // HTTP status of the final reply, 0 when none
        int64_t contentLength = -1;  // announced length, -1 when absent
        std::string contentType;
        std::string error;  // curl's words, for traces
    };

    // Called once the final reply's headers are in (status, length and type known): return
    // false to stop before the body.
    using HeadersDone = std::function<bool(const Result& reply)>;
    // Called with each piece of the body; return false to stop.
    using BodyPiece = std::function<bool(const char* data, size_t size)>;
    // Called at least every 100 ms and after every Wake; return false to stop.
    using KeepGoing = std::function<bool()>;

    HttpTransfer();
    ~HttpTransfer();
    HttpTransfer(const HttpTransfer&) = delete;
    HttpTransfer& operator=(const HttpTransfer&) = delete;

    Result Perform(const Request& request, const HeadersDone& headersDone, const BodyPiece& body,
                   const KeepGoing& keepGoing);

    // Makes a running Perform look at its keep-going test now. Any thread.
    void Wake();

    // Percent-encodes `text` for a form field (RFC 3986 unreserved characters stay).
    static std::string UrlEncode(std::string_view text);

private:
    static size_t onHeader(char* data, size_t size, size_t count, void* self);
    static size_t onBody(char* data, size_t size, size_t count, void* self);

    CURLM* m_multi = nullptr;
    CURL* m_easy = nullptr;
    // Valid during Perform only.
    const HeadersDone* m_headersDone = nullptr;
    const BodyPiece* m_body = nullptr;
    bool m_headersReported = false;
    bool m_stoppedByCallback = false;
    Result* m_result = nullptr;
    // The header block being received (redirects and interim replies have blocks of their own).
    struct HeaderBlock {
        bool location = false;
        int64_t length = -1;
        std::string type;
    };
    HeaderBlock m_block;
};

}  // namespace clientcommon
