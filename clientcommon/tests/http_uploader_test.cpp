// The form poster against the mock widget service: what it sends, which replies it reads, and
// the single failure message.
#include "clientcommon/http_uploader.h"

#include <gtest/gtest.h>

#include "clientcommon/tests/pump.h"
#include "clientcommon/tests/recording_window.h"
#include "platform/win/testing/scoped_root.h"
#include "tools/mockserver/mock_update_server.h"

namespace clientcommon {
namespace {

using testing::PumpUntil;
using testing::RecordingWindow;
using Poster = CHttpUploader;

const char* kService = "/ZELRegisterWidget/ZELRegisterWidget.aspx";

// Fixture for the poster tests: each test gets a fresh mock server, a scoped root and one
// recording window that receives the poster's messages for every post the test makes.
class PosterTest : public ::testing::Test {
protected:
    // Port 0 lets the mock server choose a free port, which baseUrl() reports afterwards; a failed
    // start ends the test before anything is posted.
    void SetUp() override { ASSERT_TRUE(mockserver::MockUpdateServer::Start("127.0.0.1", 0, {}, m_server).ok()); }
    // Posts once and waits for the reply or failure.
    void post(Poster& poster, const std::string& address) {
        // The same recording window serves every case of a looping test, so its records and final
        // count are cleared first; otherwise counts would include the previous post's messages.
        owner.received.clear();
        owner.finals = 0;
        poster.SetAddress(address);
        poster.SetKind(Poster::kPostForm);
        poster.SetOwner(owner.handle());
        poster.Start();
        // The wait needs both a final message and the worker's end, so the reply text and the
        // server's request list are settled before any assertion; PumpUntil returns false after 20
        // s and the assertion fails.
        ASSERT_TRUE(PumpUntil([&] { return owner.finals > 0 && !poster.IsAlive(); }));
    }
    // Each call address ends in a blank, which the poster must not send as part of the path.
    std::string serviceCall(const char* call) const { return m_server->baseUrl() + kService + "/" + call + " "; }

    platform::testing::ScopedZelRoot m_root;
    std::unique_ptr<mockserver::MockUpdateServer> m_server;
    // All three messages are recorded, none is read as carrying a CMessageString, and only reply
    // and progress end a run, so the total message alone never ends the wait.
    RecordingWindow owner{
        {Poster::kMsgReply, Poster::kMsgProgress, Poster::kMsgTotal}, {}, {Poster::kMsgReply, Poster::kMsgProgress}};
};

TEST_F(PosterTest, SendsTheFormAsUtf8UrlEncodedWithItsHeaders) {
    mockserver::MockService service;
    service.groupsXml = "<Groups/>";
    m_server->setService(kService, service);
    Poster poster;
    // The value mixes the separators |, # and a blank with multi-byte UTF-8, so the body check
    // below shows each byte percent-encoded on its own.
    poster.AddParam("strClientInstalledWidget", "4.0.0.1|A|1.0#4.0.0.1|\xC3\x84pfel \xED\x95\x9C|2.1#");
    poster.AddParam("LCID", "1042");
    std::string lastResult;
    poster.SetResultText(&lastResult);
    post(poster, serviceCall("GetAvailableWidgetList"));  // the trailing blank is part of the address
    ASSERT_EQ(owner.count(Poster::kMsgReply), 1);
    EXPECT_EQ(owner.count(Poster::kMsgProgress), 0);
    // The total message is the first one recorded, and its lParam, checked below, is the encoded
    // body's length in bytes.
    ASSERT_EQ(owner.received.front().message, Poster::kMsgTotal);
    const auto requests = m_server->requests();
    ASSERT_EQ(requests.size(), 1u);
    const auto& r = requests[0];
    EXPECT_EQ(r.path, std::string(kService) + "/GetAvailableWidgetList");
    EXPECT_EQ(r.body,
              "strClientInstalledWidget=4.0.0.1%7CA%7C1.0%234.0.0.1%7C%C3%84pfel%20%ED%95%9C%7C2.1%23&LCID=1042");
    EXPECT_EQ(owner.received.front().lParam, static_cast<platform::LPARAM>(r.body.size()));
    EXPECT_EQ(r.form.at("strClientInstalledWidget"), "4.0.0.1|A|1.0#4.0.0.1|\xC3\x84pfel \xED\x95\x9C|2.1#");
    EXPECT_EQ(r.contentType, "application/x-www-form-urlencoded");
    // The test sets no headers, so these three come from the poster itself.
    EXPECT_EQ(r.headers.at("Brisk-Magic"), "My Magic Header");
    EXPECT_EQ(r.headers.at("User-Magic"), "User's Magic Header");
    EXPECT_EQ(r.headers.at("User-Agent"), Poster::kUserAgent);
    // The result text holds the reply escaped, with the mock's group list appearing as
    // &lt;Groups/&gt;, and ReplyText returns that same string.
    EXPECT_NE(lastResult.find("&lt;Groups/&gt;"), std::string::npos) << lastResult;
    EXPECT_EQ(poster.ReplyText(), lastResult);
}

// Whether the reply is read depends only on the content type: a text type in any letter case is
// read, application/xml is not, and a 500 status is read like any other.
TEST_F(PosterTest, OnlyTextRepliesAreReadAndTheStatusIsNotExamined) {
    struct Case {
        const char* contentType;
        int status;
        std::string body;
        std::string reply;
    };
    std::string euros;
    for (int i = 0; i < 30000; ++i) {
        euros += "\xE2\x82\xAC";  // 90000 bytes: reads end inside characters
    }
    const Case cases[] = {
        {"text/xml; charset=utf-8", 200, "<string>x</string>", "<string>x</string>"},
        {"Text/XML", 200, "caps", "caps"},
        {"application/xml", 200, "<string>x</string>", ""},
        {"text/html", 500, "server error", "server error"},
        {"text/plain", 200, euros, euros},
    };
    for (const Case& c : cases) {
        mockserver::MockService service;
        service.rawReply = c.body;
        service.contentType = c.contentType;
        service.status = c.status;
        m_server->setService(kService, service);
        Poster poster;
        poster.AddParam("PackageVersion", "4.0.0.1");
        post(poster, serviceCall("GetPackageLevelGroupInfo"));
        // One reply message arrives even when the body is not read, as in the application/xml
        // case.
        EXPECT_EQ(owner.count(Poster::kMsgReply), 1) << c.contentType;
        // EXPECT_TRUE with == keeps the 90000-byte text out of the failure output.
        EXPECT_TRUE(poster.ReplyText() == c.reply) << c.contentType;
    }
}

// Refused connection, empty address and cancel before the post each end with no reply and exactly
// one progress message whose wParam is 0.
TEST_F(PosterTest, FailuresAndCancelEndInOneFailureMessage) {
    struct Case {
        const char* name;
        std::string address;
        bool cancelFirst;
    };
    const Case cases[] = {
        {"connection refused", "http://127.0.0.1:1/x/GetAvailableWidgetList ", false},
        {"no address", "", false},
        {"cancelled before the request", serviceCall("GetAvailableWidgetList"), true},
    };
    for (const Case& c : cases) {
        Poster poster(Poster::Variant::kToolboxInstaller);
        if (c.cancelFirst) {
            // Cancel comes before post starts the worker; the worker still runs to its failure
            // message, which is what lets post's wait end.
            poster.Cancel();
        }
        post(poster, c.address);
        EXPECT_EQ(owner.count(Poster::kMsgReply), 0) << c.name;
        ASSERT_EQ(owner.count(Poster::kMsgProgress), 1) << c.name;
        EXPECT_EQ(owner.last(Poster::kMsgProgress)->wParam, 0u) << c.name;
    }
}

// The toolbox installer variant strips blanks and CR LF from both ends of the reply.
TEST_F(PosterTest, ToolboxInstallerTrimsTheReply) {
    mockserver::MockService service;
    service.rawReply = "  \r\n<string>x</string>\r\n ";
    m_server->setService(kService, service);
    Poster poster(Poster::Variant::kToolboxInstaller);
    post(poster, serviceCall("GetPackageLevelGroupInfo"));
    EXPECT_EQ(poster.ReplyText(), "<string>x</string>");
}

}  // namespace
}  // namespace clientcommon
