/*
 * Runs a loopback HTTP server that plays the update servers from a Scenario table, with files
 * served by path on GET and widget service calls answered on POST. ParseScenario fills the table
 * from text directives, and the setFile and setService methods replace entries while the server
 * runs. Start registers the handlers, binds, and listens on its own thread until stop. Both
 * handlers first record the request, then copy the entry they need under m_mutex, so the reply is
 * built without the lock and later changes reach only later requests. GET bodies can be cut short,
 * slowed down, left without a length, or generated from offsets.
 */
#include "tools/mockserver/mock_update_server.h"

#include <httplib.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace mockserver {
namespace {

namespace fs = std::filesystem;

// The largest piece one provider call writes; a 40000-byte body goes out as 16384, 16384 and 7232
// bytes.
constexpr size_t kPiece = 16384;

// Reads the whole file as bytes; false when it cannot be opened, with `out` left as it was.
bool readFile(const fs::path& p, std::string& out) {
    std::ifstream in(p, std::ios::binary);
    if (!in) {
        return false;
    }
    std::ostringstream s;
    s << in.rdbuf();
    out = s.str();
    return true;
}

// A % followed by two hex digits becomes that byte; a lone or malformed % stays literal. "a%2Fb+c"
// gives "a/b c" when plusIsBlank is set and "a/b+c" when it is not (as for text= bodies).
std::string percentDecode(std::string_view s, bool plusIsBlank) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '+' && plusIsBlank) {
            out += ' ';
        } else if (s[i] == '%' && i + 2 < s.size() && std::isxdigit(static_cast<unsigned char>(s[i + 1])) &&
                   std::isxdigit(static_cast<unsigned char>(s[i + 2]))) {
            out += static_cast<char>(std::stoi(std::string(s.substr(i + 1, 2)), nullptr, 16));
            i += 2;
        } else {
            out += s[i];
        }
    }
    return out;
}

// Pairs are split on &; empty pairs as in "a=1&&b=2" are skipped, a name with no = gets an empty
// value, and a repeated name keeps its last value. The <= bound lets the final pair, after the
// last &, be read; for an empty body the loop runs once and adds nothing.
std::map<std::string, std::string> parseForm(std::string_view body) {
    std::map<std::string, std::string> form;
    size_t pos = 0;
    while (pos <= body.size()) {
        size_t amp = body.find('&', pos);
        if (amp == std::string_view::npos) {
            amp = body.size();
        }
        const std::string_view pair = body.substr(pos, amp - pos);
        if (!pair.empty()) {
            const size_t eq = pair.find('=');
            const std::string name = percentDecode(pair.substr(0, eq), true);
            const std::string value =
                eq == std::string_view::npos ? std::string() : percentDecode(pair.substr(eq + 1), true);
            form[name] = value;
        }
        pos = amp + 1;
    }
    return form;
}

// A body word of a scenario line: @file, size=N, text=..., or "-".
platform::Status parseBody(const std::string& word, const std::string& base, std::string& body, uint64_t& generated) {
    if (word == "-") {
        body.clear();
        return {};
    }
    if (word.rfind("@", 0) == 0) {
        const fs::path p = fs::path(base) / word.substr(1);
        if (!readFile(p, body)) {
            return platform::Status::Error("cannot read " + p.string());
        }
        return {};
    }
    if (word.rfind("size=", 0) == 0) {
        generated = std::stoull(word.substr(5));
        return {};
    }
    if (word.rfind("text=", 0) == 0) {
        body = percentDecode(word.substr(5), false);
        return {};
    }
    return platform::Status::Error("a body is @file, size=N, text=... or -: " + word);
}

}  // namespace

// Replaces the five markup characters with entities; "a<b & 'c'" becomes "a&lt;b &amp;
// &apos;c&apos;". The reserve adds an eighth for the longer entities.
std::string XmlEscape(const std::string& text) {
    std::string out;
    out.reserve(text.size() + text.size() / 8);
    for (char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            case '\'':
                out += "&apos;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

// Escapes only the &lt; and &gt; entities a second time, leaving &amp;, &quot; and &apos; as they
// are: "&lt;a&gt;" becomes "&amp;lt;a&amp;gt;".
std::string EscapeMarkupAgain(const std::string& escaped) {
    std::string out;
    for (size_t i = 0; i < escaped.size(); ++i) {
        if (escaped.compare(i, 4, "&lt;") == 0 || escaped.compare(i, 4, "&gt;") == 0) {
            out += "&amp;";
            out += escaped.substr(i + 1, 3);
            i += 3;
        } else {
            out += escaped[i];
        }
    }
    return out;
}

// Works through the text a line at a time. Text after # is dropped, words are split on whitespace,
// and blank lines are skipped. A later line for the same path replaces the earlier entry. `out` is
// never cleared, so main can call this once for --scenario and again for --root. On an error the
// lines before it stay applied, and the message gives the line's number.
platform::Status ParseScenario(const std::string& text, const std::string& baseFolder, Scenario& out) {
    std::istringstream lines(text);
    std::string line;
    int number = 0;
    while (std::getline(lines, line)) {
        ++number;
        if (const size_t hash = line.find('#'); hash != std::string::npos) {
            line.resize(hash);
        }
        std::istringstream words(line);
        std::vector<std::string> w;
        for (std::string s; words >> s;) {
            w.push_back(s);
        }
        if (w.empty()) {
            continue;
        }
        auto bad = [&](const std::string& why) {
            return platform::Status::Error("scenario line " + std::to_string(number) + ": " + why);
        };
        try {
            // Options after the body are status=, type=, cut=, delay= and nolength; any other word
            // rejects the line.
            if (w[0] == "file" && w.size() >= 3) {
                MockFile f;
                if (auto s = parseBody(w[2], baseFolder, f.body, f.generatedSize); !s.ok()) {
                    return bad(s.reason());
                }
                for (size_t i = 3; i < w.size(); ++i) {
                    const std::string& o = w[i];
                    if (o.rfind("status=", 0) == 0)
                        f.status = std::stoi(o.substr(7));
                    else if (o.rfind("type=", 0) == 0)
                        f.contentType = o.substr(5);
                    else if (o.rfind("cut=", 0) == 0)
                        f.cutAfter = std::stoll(o.substr(4));
                    else if (o.rfind("delay=", 0) == 0)
                        f.delayMs = std::stoi(o.substr(6));
                    else if (o == "nolength")
                        f.noLength = true;
                    else
                        return bad("unknown option " + o);
                }
                out.files[w[1]] = std::move(f);
            } else if (w[0] == "service" && w.size() >= 3) {
                MockService s;
                uint64_t unused = 0;
                if (auto st = parseBody(w[2], baseFolder, s.groupsXml, unused); !st.ok()) {
                    return bad(st.reason());
                }
                for (size_t i = 3; i < w.size(); ++i) {
                    const std::string& o = w[i];
                    if (o.rfind("escape=", 0) == 0)
                        s.escapeLevels = std::stoi(o.substr(7));
                    else if (o.rfind("status=", 0) == 0)
                        s.status = std::stoi(o.substr(7));
                    else if (o.rfind("type=", 0) == 0)
                        s.contentType = o.substr(5);
                    else
                        return bad("unknown option " + o);
                }
                out.services[w[1]] = std::move(s);
            } else if (w[0] == "dir" && w.size() == 3) {
                std::string prefix = w[1];
                if (prefix.empty() || prefix.back() != '/') {
                    prefix += '/';
                }
                const fs::path folder = fs::path(baseFolder) / w[2];
                std::error_code ec;
                // The error_code form stops the walk at the first error instead of throwing, and
                // the check after the loop reports it.
                for (auto it = fs::recursive_directory_iterator(folder, ec); !ec && it != fs::end(it);
                     it.increment(ec)) {
                    if (it->is_regular_file()) {
                        MockFile f;
                        if (!readFile(it->path(), f.body)) {
                            return bad("cannot read " + it->path().string());
                        }
                        out.files[prefix + fs::relative(it->path(), folder).generic_string()] = std::move(f);
                    }
                }
                if (ec) {
                    return bad("cannot list " + folder.string());
                }
            } else {
                return bad("expected file, service or dir: " + line);
            }
        } catch (const std::exception&) {
            return bad("a number is malformed: " + line);
        }
    }
    return {};
}

// The handlers are installed before binding, and the listening thread starts only after the bind.
// So once Start returns, baseUrl names the real port, including the one chosen for port 0. On a
// bind failure `out` is left untouched and the half-built server is destroyed.
platform::Status MockUpdateServer::Start(const std::string& host, int port, Scenario scenario,
                                         std::unique_ptr<MockUpdateServer>& out) {
    std::unique_ptr<MockUpdateServer> s(new MockUpdateServer());
    s->m_scenario = std::move(scenario);
    s->m_host = host;
    s->m_server = std::make_unique<httplib::Server>();
    // Reads and writes that stall for 5 seconds fail, so a client that stops reading cannot hold a
    // handler forever.
    s->m_server->set_keep_alive_max_count(100);
    s->m_server->set_read_timeout(5);
    s->m_server->set_write_timeout(5);
    s->install();
    if (port == 0) {
        s->m_port = s->m_server->bind_to_any_port(host);
        if (s->m_port <= 0) {
            return platform::Status::Error("cannot bind " + host);
        }
    } else {
        if (!s->m_server->bind_to_port(host, port)) {
            return platform::Status::Error("cannot bind " + host + ":" + std::to_string(port));
        }
        s->m_port = port;
    }
    httplib::Server* server = s->m_server.get();
    // The thread uses the raw server pointer; stop joins it before m_server can be destroyed.
    s->m_thread = std::thread([server] { server->listen_after_bind(); });
    out = std::move(s);
    return {};
}

MockUpdateServer::~MockUpdateServer() {
    stop();
}

// The server is stopped first so that listen_after_bind returns and the join can finish; a second
// call finds the thread no longer joinable.
void MockUpdateServer::stop() {
    if (m_server) {
        m_server->stop();
    }
    if (m_thread.joinable()) {
        m_thread.join();
    }
}

std::string MockUpdateServer::baseUrl() const {
    return "http://" + m_host + ":" + std::to_string(m_port);
}

// The table is changed under the lock the handlers copy from, so a response already in flight
// keeps the old entry.
void MockUpdateServer::setFile(const std::string& path, MockFile file) {
    std::lock_guard lock(m_mutex);
    m_scenario.files[path] = std::move(file);
}

void MockUpdateServer::setService(const std::string& path, MockService service) {
    std::lock_guard lock(m_mutex);
    m_scenario.services[path] = std::move(service);
}

// Returns a copy, so the caller can read it while more requests arrive.
std::vector<RecordedRequest> MockUpdateServer::requests() const {
    std::lock_guard lock(m_mutex);
    return m_requests;
}

int MockUpdateServer::requestCount(const std::string& path) const {
    std::lock_guard lock(m_mutex);
    return static_cast<int>(
        std::count_if(m_requests.begin(), m_requests.end(), [&](const RecordedRequest& r) { return r.path == path; }));
}

// Every request is recorded before it is answered, 404s included. The header map keeps the last
// value of a repeated name, and the form is parsed only for URL-encoded bodies.
void MockUpdateServer::install() {
    auto record = [this](const httplib::Request& req) {
        RecordedRequest r;
        r.method = req.method;
        r.path = req.path;
        r.contentType = req.get_header_value("Content-Type");
        r.body = req.body;
        for (const auto& [k, v] : req.headers) {
            r.headers[k] = v;
        }
        if (r.contentType.find("application/x-www-form-urlencoded") != std::string::npos) {
            r.form = parseForm(req.body);
        }
        std::lock_guard lock(m_mutex);
        m_requests.push_back(std::move(r));
    };

    // Unknown paths get a 404 with "not found". A known entry is copied under the lock, and the
    // provider keeps it alive in a shared_ptr for as long as httplib keeps calling.
    m_server->Get(".*", [this, record](const httplib::Request& req, httplib::Response& res) {
        record(req);
        MockFile file;
        {
            std::lock_guard lock(m_mutex);
            const auto it = m_scenario.files.find(req.path);
            if (it == m_scenario.files.end()) {
                res.status = 404;
                res.set_content("not found", "text/plain");
                return;
            }
            file = it->second;
        }
        res.status = file.status;
        auto shared = std::make_shared<MockFile>(std::move(file));
        const uint64_t total = shared->size();
        auto provide = [shared, total](size_t offset, httplib::DataSink& sink) {
            // A negative cutAfter means no cut. With total 300000 and cutAfter 100, the first call
            // sends 100 bytes, and the call at offset 100 returns false, which drops the
            // connection short of the announced length.
            const uint64_t limit = shared->cutAfter >= 0 ? std::min<uint64_t>(total, shared->cutAfter) : total;
            if (offset >= limit) {
                // Cut short, the connection closes before the announced length; without a
                // length, closing it is what ends the body (the server would keep it open).
                return !(limit < total || shared->noLength);
            }
            // The pause comes before each piece; with delay 30, a 300000-byte body (19 pieces)
            // takes at least 570 ms.
            if (shared->delayMs > 0) {
                std::this_thread::sleep_for(std::chrono::milliseconds(shared->delayMs));
            }
            const size_t n = static_cast<size_t>(std::min<uint64_t>(kPiece, limit - offset));
            // Generated bodies are computed from each byte's absolute offset, so a piece comes out
            // the same whatever size the earlier writes had.
            if (shared->generatedSize != 0) {
                std::string piece(n, '\0');
                for (size_t i = 0; i < n; ++i) {
                    piece[i] = GeneratedByte(offset + i);
                }
                return sink.write(piece.data(), n);
            }
            return sink.write(shared->body.data() + offset, n);
        };
        // An empty body with a length is set directly, since a provider for zero bytes would never
        // be called.
        if (total == 0 && !shared->noLength) {
            res.set_content("", shared->contentType);  // a provider of nothing is never asked
            return;
        }
        if (shared->noLength) {
            // Without a length the body ends with the connection.
            res.set_header("Connection", "close");
            res.set_content_provider(shared->contentType, provide);
        } else {
            // The length is announced as total, and the provider ignores the length httplib asks
            // for, always writing up to kPiece from the offset.
            res.set_content_provider(
                static_cast<size_t>(total), shared->contentType,
                [provide](size_t offset, size_t, httplib::DataSink& sink) { return provide(offset, sink); });
        }
    });

    // The path is split at its last slash: "/svc/W.asmx/GetAvailableWidgetList" gives service
    // "/svc/W.asmx" and call "GetAvailableWidgetList". Only the two known calls are answered, and
    // both get the same reply; anything else is a 404.
    m_server->Post(".*", [this, record](const httplib::Request& req, httplib::Response& res) {
        record(req);
        const std::string& path = req.path;
        const size_t slash = path.rfind('/');
        const std::string call = slash == std::string::npos ? path : path.substr(slash + 1);
        const std::string servicePath = slash == std::string::npos ? std::string() : path.substr(0, slash);
        MockService service;
        {
            std::lock_guard lock(m_mutex);
            const auto it = m_scenario.services.find(servicePath);
            if (it == m_scenario.services.end() ||
                (call != "GetAvailableWidgetList" && call != "GetPackageLevelGroupInfo")) {
                res.status = 404;
                res.set_content("not found", "text/plain");
                return;
            }
            service = it->second;
        }
        // A non-empty rawReply is sent as it is. Otherwise the groups text goes inside an XML
        // string element: as it is at level 0, escaped once at 1, and at 2 or more with its
        // &lt;/&gt; escaped again. So "<G/>" is sent as "&amp;lt;G/&amp;gt;" at level 2.
        std::string reply = service.rawReply;
        if (reply.empty()) {
            std::string inner = service.escapeLevels > 0 ? XmlEscape(service.groupsXml) : service.groupsXml;
            if (service.escapeLevels > 1) {
                inner = EscapeMarkupAgain(inner);
            }
            reply = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<string xmlns=\"http://tempuri.org/\">" + inner +
                    "</string>";
        }
        // The status and content type come from the service entry, so a service can reply with an
        // error status and still send a body.
        res.status = service.status;
        res.set_content(reply, service.contentType);
    });
}

}  // namespace mockserver
