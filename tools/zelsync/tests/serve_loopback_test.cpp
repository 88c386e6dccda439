// `zelsync serve`'s parts together over loopback - the HTTP server, the router, the engine on a
// vCard folder - against a SyncML client built from the toolkit that does what hostile or
// unlucky clients do: posts without credentials (many, and naming another client's device),
// replays a digest it saw, sends a message again after losing its answer, and syncs a folder
// holding cards XML cannot carry and an empty one. Every loop is bounded.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "platform/smllib/sml_codec.h"
#include "platform/win/testing/scoped_root.h"
#include "syncml/engine/session_auth.h"
#include "syncml/testing/phone_message.h"
#include "tools/zelsync/served_session.h"
#include "tools/zelsync/session_router.h"
#include "tools/zelsync/testing/card_folder.h"
#include "tools/zelsync/testing/sync_client.h"

namespace {

using keelson::testing::acknowledgeAll;
using keelson::testing::AuthSpec;
using keelson::testing::commandsOf;
using keelson::testing::PhoneMessage;
using zelsync::testing::Answer;
using Client = zelsync::testing::SyncClient;
using zelsync::testing::VCard;

constexpr const char* kCredential = "user:pw";

// `zelsync serve` in-process: router and engine sessions behind the HTTP server.
class Server {
public:
    explicit Server(char authType = 'B', size_t maxSessions = 4) {
        std::filesystem::create_directories(folder());
        m_config.folder = folder();
        m_config.uri = "Contacts";
        m_config.clientCredential = kCredential;
        m_config.authType = authType;
        m_config.nonces = std::make_shared<ClientNonces>();
        SessionRouterOptions options;
        options.idleTimeout = std::chrono::seconds(60);
        options.maxSessions = maxSessions;
        options.login.credential = kCredential;
        options.login.authType = authType;
        options.nonces = m_config.nonces;
        m_router = std::make_unique<SessionRouter>(
            [this](const SessionStart& start, ISyncTransport& transport) {
                SessionReport report;
                const int result = RunServedSession(m_config, start, transport, &report);
                std::lock_guard lock(m_mutex);
                m_reports.push_back(report);
                return result;
            },
            SessionEnded{}, options);
        const platform::Status status = platform::http::HttpServer::Start(
            "127.0.0.1", 0, [this](const platform::http::HttpRequest& r) { return m_router->Handle(r); }, {}, &m_http);
        EXPECT_TRUE(status.ok()) << status.reason();
    }
    ~Server() {
        m_router->Shutdown();
        m_http->Stop();
    }

    uint16_t port() const { return m_http->Port(); }
    std::filesystem::path folder() const { return m_root.path() / "cards"; }
    SessionRouter& router() { return *m_router; }
    // The reports of the sessions that ended, after the router has stopped them all.
    std::vector<SessionReport> endAll() {
        m_router->Shutdown();
        std::lock_guard lock(m_mutex);
        return m_reports;
    }
    void writeCard(const std::string& name, const std::string& bytes) const {
        zelsync::testing::WriteCard(folder(), name, bytes);
    }
    size_t cardCount() const { return zelsync::testing::CountCards(folder()); }

private:
    platform::testing::ScopedZelRoot m_root;
    ServeConfig m_config;
    std::unique_ptr<SessionRouter> m_router;
    std::unique_ptr<platform::http::HttpServer> m_http;
    std::mutex m_mutex;
    std::vector<SessionReport> m_reports;
};

AuthSpec basic(const std::string& credential = kCredential) {
    return zelsync::testing::BasicAuth(credential);
}

// Messages without credentials - many, from devices that do not exist and from the device of
// a client in the middle of its session - are answered with the challenge and take no slot:
// the real client's session goes on, and another real client still gets one.
TEST(ServeLoopbackTest, MessagesWithoutCredentialsTakeNoSlotAndEndNoSession) {
    Server server('B', 2);
    Client victim(server.port(), "victim", "1");
    const AuthSpec cred = basic();
    PhoneMessage first = victim.slowAlert(&cred);
    const Answer accepted = victim.post(first);
    ASSERT_EQ(accepted.headerCode(), 212);

    for (int i = 0; i < 8; ++i) {
        Client intruder(server.port(), i == 0 ? "victim" : "intruder-" + std::to_string(i), "2");
        PhoneMessage m = intruder.slowAlert(nullptr);
        const Answer challenged = intruder.post(m);
        EXPECT_EQ(challenged.status, 200) << i;
        EXPECT_EQ(challenged.headerCode(), 407) << i;
        EXPECT_TRUE(commandsOf(challenged.message, SML_PE_ALERT).empty()) << "nothing but the challenge";
    }
    EXPECT_EQ(server.router().RunningSessions(), 1u);

    Client other(server.port(), "other", "5");
    PhoneMessage otherFirst = other.slowAlert(&cred);
    EXPECT_EQ(other.post(otherFirst).headerCode(), 212) << "a slot was taken";

    const auto received = victim.syncAfter(accepted, {{"v1", VCard("Victim One")}});
    EXPECT_TRUE(received.empty());
    const auto reports = server.endAll();
    const auto victims = std::count_if(reports.begin(), reports.end(), [](const SessionReport& report) {
        return report.client == "victim" && report.result == 1 && report.done[1][0] == 1;
    });
    EXPECT_EQ(victims, 1) << "the victim's session was disturbed";
    EXPECT_EQ(server.cardCount(), 1u);
}

// A client that lost the answer to its Sync sends the same message again: it gets the same
// answer, and its Adds are stored once.
TEST(ServeLoopbackTest, AMessageSentAgainIsNotAppliedTwice) {
    Server server;
    Client client(server.port(), "dev", "1");
    const AuthSpec cred = basic();
    PhoneMessage first = client.slowAlert(&cred);
    const Answer accepted = client.post(first);
    ASSERT_EQ(accepted.headerCode(), 212);
    PhoneMessage sync = client.next();
    acknowledgeAll(accepted.message, sync);
    sync.sync("Contacts", "addressbook").add("a", VCard("A")).add("b", VCard("B")).add("c", VCard("C"));
    sync.endSync().final();
    const std::string bytes = client.encode(sync);
    const Answer once = client.postBytes(bytes);
    Answer again = client.postBytes(bytes);
    ASSERT_EQ(once.status, 200);
    EXPECT_EQ(again.status, 200);
    EXPECT_EQ(again.bytes, once.bytes);
    EXPECT_EQ(server.cardCount(), 3u);
    client.finish(std::move(again));
    const auto reports = server.endAll();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].result, 1);
    EXPECT_EQ(reports[0].done[1][0], 3);
    EXPECT_EQ(server.cardCount(), 3u);
}

// MD5: the 212 of an accepted digest names the next nonce; the digest itself opens no other
// session, a digest made with the new nonce does.
TEST(ServeLoopbackTest, EveryAcceptedDigestGetsAFreshNonce) {
    Server server('M');
    Client client(server.port(), "dev", "1");
    PhoneMessage probe = client.slowAlert(nullptr);
    const Answer challenge = client.post(probe);
    ASSERT_EQ(challenge.headerCode(), 407);
    const std::string nonce = challenge.nextNonce();
    ASSERT_FALSE(nonce.empty());

    client.resetMsgId();
    const AuthSpec digest{"syncml:auth-md5", "b64", md5DigestCredential(kCredential, nonce)};
    PhoneMessage login = client.slowAlert(&digest);
    const std::string captured = client.encode(login);
    const Answer accepted = client.postBytes(captured);
    ASSERT_EQ(accepted.headerCode(), 212);
    const std::string next = accepted.nextNonce();
    EXPECT_FALSE(next.empty());
    EXPECT_NE(next, nonce);
    client.syncAfter(accepted, {});

    Client replay(server.port(), "dev", "1");  // the same bytes again, after the session ended
    const Answer replayed = replay.postBytes(captured);
    EXPECT_EQ(replayed.headerCode(), 401) << "a captured digest opened a session";
    EXPECT_EQ(replayed.nextNonce(), next);

    Client again(server.port(), "dev", "2");
    const AuthSpec fresh{"syncml:auth-md5", "b64", md5DigestCredential(kCredential, next)};
    PhoneMessage relogin = again.slowAlert(&fresh);
    const Answer ok = again.post(relogin);
    EXPECT_EQ(ok.headerCode(), 212);
    EXPECT_NE(ok.nextNonce(), next);
}

// Cards XML cannot carry (Latin-1 text, a control byte) and an empty card file fail alone when
// the client speaks XML: each is reported failed by name, the good cards arrive, the session
// completes. In WBXML the bytes travel as they are; the empty card fails all the same.
TEST(ServeLoopbackTest, ABadCardFailsAlone) {
    for (SmlEncoding_t encoding : {SML_XML, SML_WBXML}) {
        SCOPED_TRACE(encoding == SML_XML ? "XML" : "WBXML");
        Server server;
        server.writeCard("good.vcf", VCard("Good"));
        server.writeCard("latin1.vcf", "BEGIN:VCARD\r\nVERSION:2.1\r\nN:M\xfcller;;;;\r\nEND:VCARD\r\n");
        server.writeCard("control.vcf", "BEGIN:VCARD\r\nVERSION:2.1\r\nN:Bell\x07;;;;\r\nEND:VCARD\r\n");
        server.writeCard("empty.vcf", "");
        server.writeCard("also-good.vcf", VCard("Also Good"));
        Client client(server.port(), "dev", "1", encoding);
        const AuthSpec cred = basic();
        PhoneMessage first = client.slowAlert(&cred);
        const Answer accepted = client.post(first);
        ASSERT_EQ(accepted.headerCode(), 212);
        const auto received = client.syncAfter(accepted, {});
        std::set<std::string> names;
        for (const auto& [luid, content] : received)
            names.insert(luid);
        const std::set<std::string> expected =
            encoding == SML_XML ? std::set<std::string>{"also-good.vcf", "good.vcf"}
                                : std::set<std::string>{"also-good.vcf", "control.vcf", "good.vcf", "latin1.vcf"};
        EXPECT_EQ(names, expected);
        const auto reports = server.endAll();
        ASSERT_EQ(reports.size(), 1u);
        EXPECT_EQ(reports[0].result, 1);
        const std::set<std::string> failed(reports[0].failedItems.begin(), reports[0].failedItems.end());
        const std::set<std::string> expectedFailed =
            encoding == SML_XML ? std::set<std::string>{"control.vcf", "empty.vcf", "latin1.vcf"}
                                : std::set<std::string>{"empty.vcf"};
        EXPECT_EQ(failed, expectedFailed);
        EXPECT_NE(FormatSessionReport(reports[0]).find("failed " + std::to_string(expectedFailed.size()) + " ("),
                  std::string::npos);
    }
}

}  // namespace
