// The mock update server, checked with curl: what it serves, how it cuts and escapes, and the
// scenario file's directives.
#include "tools/mockserver/mock_update_server.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/win/testing/scoped_root.h"

namespace mockserver {
namespace {

namespace fs = std::filesystem;

struct CurlResult {
    int exitCode = -1;
    std::string status;
    std::string body;
};

// Runs curl (the peer) and returns its exit code, the HTTP status and the body.
CurlResult runCurl(const std::string& args, const fs::path& out) {
    const std::string command = std::string(CURL_PROGRAM) + " -s -o '" + out.string() + "' -w '%{http_code}' " + args;
    CurlResult r;
    FILE* p = ::popen(command.c_str(), "r");
    if (p == nullptr) {
        return r;
    }
    char buf[64] = {};
    const size_t n = std::fread(buf, 1, sizeof buf - 1, p);
    r.status.assign(buf, n);
    const int rc = ::pclose(p);
    r.exitCode = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
    std::ifstream in(out, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    r.body = s.str();
    return r;
}

// ScopedZelRoot gives the test a folder of its own, under root.path(), for curl's output file.
TEST(MockUpdateServer, ServesFilesWholeCutOrWithoutLengthAsCurlSeesThem) {
    platform::testing::ScopedZelRoot root;
    Scenario scenario;
    scenario.files["/ZEL/ZEL_LIVEUPDATE.xml"].body = "<PATCH/>";
    MockFile big;
    // A generatedSize of 300000 makes the server produce the body from GeneratedByte. The cut and
    // no-length copies below start from `big`, so one `expected` string checks all three.
    big.generatedSize = 300000;
    scenario.files["/pkg/big.bin"] = big;
    MockFile cut = big;
    // The server announces 300000 bytes but closes after 100000. Curl therefore reports exit code
    // 18 and keeps only those first 100000 bytes.
    cut.cutAfter = 100000;
    scenario.files["/pkg/cut.bin"] = cut;
    MockFile nolength = big;
    nolength.noLength = true;
    scenario.files["/pkg/nolength.bin"] = nolength;
    // Only the status is set, so this reply is a 404 with an empty body. That tells it apart from
    // an unknown path, whose 404 body reads "not found".
    scenario.files["/pkg/gone.zip"].status = 404;
    std::unique_ptr<MockUpdateServer> server;
    ASSERT_TRUE(MockUpdateServer::Start("127.0.0.1", 0, scenario, server).ok());
    const fs::path out = root.path() / "out";
    // The expected bytes are rebuilt from GeneratedByte on this side. For example, byte 1 is 7,
    // and byte 251 is (1757 + 1) & 0xFF = 222.
    std::string expected(300000, '\0');
    for (size_t i = 0; i < expected.size(); ++i) {
        expected[i] = GeneratedByte(i);
    }
    struct Case {
        const char* path;
        int curlExit;
        const char* status;
        std::string body;
    };
    const Case cases[] = {
        {"/ZEL/ZEL_LIVEUPDATE.xml", 0, "200", "<PATCH/>"},
        {"/pkg/big.bin", 0, "200", expected},
        {"/pkg/cut.bin", 18, "200", expected.substr(0, 100000)},  // 18: partial file
        {"/pkg/nolength.bin", 0, "200", expected},
        {"/pkg/gone.zip", 0, "404", ""},
        {"/unknown", 0, "404", "not found"},
    };
    // Every case writes to the same `out` file, and curl's -o overwrites it, so each body read
    // back comes from that case alone.
    for (const Case& c : cases) {
        const CurlResult r = runCurl(server->baseUrl() + c.path, out);
        EXPECT_EQ(r.exitCode, c.curlExit) << c.path;
        EXPECT_EQ(r.status, c.status) << c.path;
        // The bodies are compared with == inside EXPECT_TRUE, so a mismatch of 300000 bytes prints
        // only the size instead of both bodies.
        EXPECT_TRUE(r.body == c.body) << c.path << ": " << r.body.size() << " bytes";
    }
    // The loop asks for big.bin exactly once, so a count of 1 shows that the request was recorded
    // once.
    EXPECT_EQ(server->requestCount("/pkg/big.bin"), 1);
}

TEST(MockUpdateServer, WidgetServiceRepliesWithTheListEscapedOnceOrTwice) {
    platform::testing::ScopedZelRoot root;
    Scenario scenario;
    MockService once;
    // The list already holds "&amp;". Escaping it once turns that into "&amp;amp;", which the
    // expected reply below relies on.
    once.groupsXml = "<Groups><Group><GROUP_NAME>A&amp;B</GROUP_NAME></Group></Groups>";
    scenario.services["/ZELRegisterWidget/ZELRegisterWidget.aspx"] = once;
    // `twice` differs from `once` only in escapeLevels, so the two replies differ only in how they
    // are escaped.
    MockService twice = once;
    twice.escapeLevels = 2;
    scenario.services["/twice"] = twice;
    std::unique_ptr<MockUpdateServer> server;
    ASSERT_TRUE(MockUpdateServer::Start("127.0.0.1", 0, scenario, server).ok());
    const fs::path out = root.path() / "out";
    // --data-urlencode encodes the '|' and '#' in the value. The form decoding checked below has
    // to restore them.
    CurlResult r = runCurl("--data-urlencode 'strClientInstalledWidget=4.0.0.1|A|1.0#' --data 'LCID=0' " +
                               server->baseUrl() + "/ZELRegisterWidget/ZELRegisterWidget.aspx/GetAvailableWidgetList",
                           out);
    EXPECT_EQ(r.status, "200");
    // The reply is the XML declaration and a CRLF, then one string element whose text is the list
    // escaped once: each '<' becomes "&lt;".
    EXPECT_EQ(r.body,
              "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<string xmlns=\"http://tempuri.org/\">"
              "&lt;Groups&gt;&lt;Group&gt;&lt;GROUP_NAME&gt;A&amp;amp;B&lt;/GROUP_NAME&gt;&lt;/Group&gt;&lt;/Groups&gt;"
              "</string>");
    // At this point only the POST above has been made, so exactly one request is recorded.
    const auto requests = server->requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].form.at("strClientInstalledWidget"), "4.0.0.1|A|1.0#");
    EXPECT_EQ(requests[0].form.at("LCID"), "0");
    r = runCurl("--data 'PackageVersion=4' " + server->baseUrl() + "/twice/GetPackageLevelGroupInfo", out);
    // Level 2 escapes the "&lt;" again, which gives "&amp;lt;".
    EXPECT_NE(r.body.find("&amp;lt;Groups&amp;gt;"), std::string::npos) << r.body;
    // A call under a known service that is neither of the two method names gets a 404.
    r = runCurl("--data 'x=1' " + server->baseUrl() + "/twice/Other", out);
    EXPECT_EQ(r.status, "404");
}

TEST(Scenario, DirectivesAndTheirErrors) {
    platform::testing::ScopedZelRoot root;
    // These files are the inputs for the @groups.xml and dir directives, resolved against
    // root.path() as baseFolder.
    std::ofstream(root.path() / "groups.xml") << "<Groups/>";
    fs::create_directories(root.path() / "site" / "pkg");
    std::ofstream(root.path() / "site" / "pkg" / "a.zip") << "PK";
    Scenario s;
    // "%20" becomes a blank, so text=<A%20/> yields "<A />". The "-" gives an empty body. The dir
    // directive maps site/pkg/a.zip to /files/pkg/a.zip.
    ASSERT_TRUE(ParseScenario("# manifest\n"
                              "file /ZEL/ZEL_LIVEUPDATE.xml text=<A%20/>  status=200 type=text/xml\n"
                              "file /pkg/slow.bin size=1000 delay=5 cut=10 nolength\n"
                              "file /pkg/missing.zip - status=404\n"
                              "service /svc @groups.xml escape=2\n"
                              "dir /files site\n",
                              root.path().string(), s)
                    .ok());
    EXPECT_EQ(s.files.at("/ZEL/ZEL_LIVEUPDATE.xml").body, "<A />");
    EXPECT_EQ(s.files.at("/ZEL/ZEL_LIVEUPDATE.xml").contentType, "text/xml");
    EXPECT_EQ(s.files.at("/pkg/slow.bin").generatedSize, 1000u);
    EXPECT_EQ(s.files.at("/pkg/slow.bin").cutAfter, 10);
    EXPECT_TRUE(s.files.at("/pkg/slow.bin").noLength);
    EXPECT_EQ(s.files.at("/pkg/missing.zip").status, 404);
    EXPECT_EQ(s.services.at("/svc").groupsXml, "<Groups/>");
    EXPECT_EQ(s.services.at("/svc").escapeLevels, 2);
    EXPECT_EQ(s.files.at("/files/pkg/a.zip").body, "PK");
    // Each line has one error in turn: a missing body word, a size that is not a number, an
    // unknown option, an @file that does not exist, and an unknown directive.
    const char* bad[] = {"file /x", "file /x size=abc", "file /x - colour=red", "file /x @missing.bin", "serve /x"};
    for (const char* line : bad) {
        Scenario t;
        const platform::Status st = ParseScenario(line, root.path().string(), t);
        EXPECT_FALSE(st.ok()) << line;
        EXPECT_NE(st.reason().find("line 1"), std::string::npos) << st.reason();
    }
}

}  // namespace
}  // namespace mockserver
