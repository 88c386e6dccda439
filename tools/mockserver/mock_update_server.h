// MockUpdateServer: a loopback HTTP server standing in for the update server and the widget web
// service, for the tests of the client code and of the update programs, and for trying the
// programs by hand.
//
// It serves
//   - files by path (the update manifest, packages): whole, with any status (404...), cut
//     short after some bytes (the connection closes before the announced length), slowly (a
//     pause between pieces), or without a Content-Length;
//   - the widget web service's two calls, POST <service>/GetAvailableWidgetList and
//     <service>/GetPackageLevelGroupInfo, answered like an ASP.NET web service: a "string"
//     document whose text is the widget list escaped once (or twice), as text/xml.
// Every request is recorded, so tests can check what a client sent.
//
// A scenario is a small text file (see ParseScenario) or built in code.
//
// Threads: the server answers on its own threads; every method may be called from any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/win/status.h"

namespace httplib {
class Server;
}

namespace mockserver {

struct MockFile {
    std::string body;            // the bytes, unless `generatedSize` is set
    uint64_t generatedSize = 0;  // when not 0: a generated body of this many bytes (GeneratedByte)
    int status = 200;
    std::string contentType = "application/octet-stream";
    int64_t cutAfter = -1;  // >= 0: the connection closes after this many body bytes
    int delayMs = 0;        // pause before each 16 KiB piece of the body
    bool noLength = false;  // no Content-Length: the body ends when the connection closes

    uint64_t size() const { return generatedSize != 0 ? generatedSize : body.size(); }
};

struct MockService {
    std::string groupsXml;  // the widget list document ("<Groups><Group>...</Group></Groups>")
    // 0: the list as it stands; 1: XML-escaped once; 2: then its "&lt;" and "&gt;" escaped again
    // ("&amp;lt;Groups&amp;gt;"), as services that escape the markup twice send it.
    int escapeLevels = 1;
    int status = 200;
    std::string contentType = "text/xml; charset=utf-8";
    std::string rawReply;  // when set: the whole reply body as it stands
};

struct RecordedRequest {
    std::string method;
    std::string path;
    std::string contentType;
    std::string body;
    std::map<std::string, std::string> form;  // decoded form fields of a url-encoded POST
    std::map<std::string, std::string> headers;
};

struct Scenario {
    std::map<std::string, MockFile> files;        // by URL path
    std::map<std::string, MockService> services;  // by service path (".../ZELRegisterWidget.aspx")
};

// Byte `offset` of a generated body: a pattern that does not repeat within 251 bytes, so
// shifted or lost pieces show up.
inline char GeneratedByte(uint64_t offset) {
    return static_cast<char>((offset * 7 + offset / 251) & 0xFF);
}

// Reads a scenario text. One directive a line, "#" starts a comment:
//   file <url-path> <body> [status=N] [type=T] [cut=N] [delay=MS] [nolength]
//   service <service-path> <groups> [escape=0|1|2] [status=N] [type=T]
//   dir <url-prefix> <folder>          every file below <folder>, by relative path
// <body> and <groups> are @file (relative to `baseFolder`), size=N (a generated body),
// text=... (the rest of the word, "%20" for a blank) or "-" (empty).
[[nodiscard]] platform::Status ParseScenario(const std::string& text, const std::string& baseFolder, Scenario& out);

// The XML-escaped form of `text` (& < > " ').
std::string XmlEscape(const std::string& text);
// Escapes the "&lt;" and "&gt;" of escaped text once more.
std::string EscapeMarkupAgain(const std::string& escaped);

class MockUpdateServer {
public:
    // Listens on host:port (port 0 picks a free one).
    [[nodiscard]] static platform::Status Start(const std::string& host, int port, Scenario scenario,
                                                std::unique_ptr<MockUpdateServer>& out);
    ~MockUpdateServer();  // stops
    MockUpdateServer(const MockUpdateServer&) = delete;
    MockUpdateServer& operator=(const MockUpdateServer&) = delete;

    int port() const { return m_port; }
    // "http://127.0.0.1:<port>"
    std::string baseUrl() const;

    void setFile(const std::string& path, MockFile file);
    void setService(const std::string& path, MockService service);
    std::vector<RecordedRequest> requests() const;
    // How many requests asked for `path`.
    int requestCount(const std::string& path) const;

    void stop();

private:
    MockUpdateServer() = default;
    void install();

    std::unique_ptr<httplib::Server> m_server;
    std::thread m_thread;
    int m_port = 0;
    std::string m_host;
    mutable std::mutex m_mutex;
    Scenario m_scenario;
    std::vector<RecordedRequest> m_requests;
};

}  // namespace mockserver
