// Authentication through whole sessions: the PC's Cred, the check of the phone's SyncHdr and
// the PC's answers to the phone's challenges.
#include <gtest/gtest.h>

#include "syncml/engine/session_auth.h"
#include "syncml/engine/tests/session_fixture.h"

namespace keelson::testing {
namespace {

// One phone-first login: the auth type the PC demands, whether and which Cred the phone sends, the
// Status the PC must put on the phone's SyncHdr, and the SyncProcess result (1 when the session
// completes, 0 when it fails).
struct PhoneCredCase {
    const char* name;
    char authType;
    bool withCred;
    AuthSpec cred;
    int expected;
    int result;  // of SyncProcess
};

// Each case builds a fresh engine, and only the PC's first message is inspected, since that is its
// answer to the phone's first package. A missing Cred gets 407 and a wrong one 401; both carry a
// challenge, and the session ends after two exchanges.
TEST_F(SessionTest, PhoneCredentialsWithoutTheServerAlert) {
    const std::string nonce = authBase64("n0nce");
    const PhoneCredCase cases[] = {
        {"no Cred", 'B', false, {}, 407, 0},
        {"wrong basic", 'B', true, {"syncml:auth-basic", "b64", authBase64("phone:bad")}, 401, 0},
        {"basic without b64", 'B', true, {"syncml:auth-basic", "", "phone:pw"}, 401, 0},
        {"matching basic", 'B', true, {"syncml:auth-basic", "b64", authBase64("phone:pw")}, 212, 1},
        {"matching md5", 'M', true, {"syncml:auth-md5", "b64", md5DigestCredential("phone:pw", nonce)}, 212, 1},
        {"md5 with a wrong password",
         'M',
         true,
         {"syncml:auth-md5", "b64", md5DigestCredential("phone:x", nonce)},
         401,
         0},
    };
    for (const PhoneCredCase& c : cases) {
        SCOPED_TRACE(c.name);
        CDeviceProfile p;
        // Zero lets the phone open the session, so the PC has to check the phone's Cred instead of
        // sending its own Alert first.
        p.m_bServerAlertFirst = 0;
        p.m_cAuthType = c.authType;
        p.m_strClientCredential = "phone:pw";
        p.m_strNonce = nonce;
        ScriptedPhone ph;
        MemoryStorage s;
        CKeelson12 e;
        e.SetDeviceProfile(&p);
        e.RegisterCommunicaton(&ph);
        e.RegisterSyncItem(&s, nullptr, kLocalUri, kRemoteUri);
        // Two identical phone packages are queued: after a rejection the phone repeats its Alert
        // with the same Cred, acknowledging the PC's previous message.
        for (int i = 0; i < 2; ++i) {
            ph.then([&](ScriptedPhone& p2) {
                PhoneMessage m = p2.message();
                if (!p2.sent().empty())
                    acknowledgeAll(p2.lastSent(), m, 0);
                if (c.withCred)
                    m.cred(c.cred);
                m.alert(200, kLocalUri, kRemoteUri, kReset, "N").final();
                return PhoneReply::of(m);
            });
        }
        ph.then(phoneSync()).then(ack());
        EXPECT_EQ(e.SyncProcess(), c.result);
        ASSERT_FALSE(ph.sent().empty());
        // The Status of the SyncHdr in the PC's first message, index 0.
        EXPECT_EQ(statusCode(ph, 0, "SyncHdr"), c.expected);
        const auto headerStatus = statusesOf(ph.sent()[0], "SyncHdr");
        ASSERT_EQ(headerStatus.size(), 1u);
        // The header Status refers to command 0, targets the PC's server URI and names the phone's
        // IMEI as source.
        EXPECT_EQ(text(headerStatus[0]->cmdRef), "0");
        EXPECT_EQ(text(headerStatus[0]->targetRefList->targetRef), p.m_strServerLocURI);
        EXPECT_EQ(text(headerStatus[0]->sourceRefList->sourceRef), "IMEI:350000000000001");
        // An accepted basic login needs no challenge, and the PC's own Alert rides in the same
        // reply.
        if (c.expected == 212 && c.authType == 'B') {
            EXPECT_EQ(headerStatus[0]->chal, nullptr);
            EXPECT_EQ(commandsOf(ph.sent()[0], SML_PE_ALERT).size(), 1u) << "the PC's Alert once accepted";
        } else if (c.expected == 212) {
            // An accepted digest uses its nonce up: the 212 names a fresh one for the next login.
            ASSERT_NE(headerStatus[0]->chal, nullptr);
            const SmlMetInfMetInf_t* chal = smlPcdata2MetInf(headerStatus[0]->chal->meta);
            ASSERT_NE(chal, nullptr);
            EXPECT_EQ(text(chal->type), "syncml:auth-md5");
            EXPECT_EQ(text(chal->format), "b64");
            // The fresh nonce differs from the one just used, is 24 base64 characters long, and is
            // written back to the profile so the next login is checked against it.
            EXPECT_NE(text(chal->nextnonce), nonce);
            EXPECT_EQ(text(chal->nextnonce).size(), 24u);
            EXPECT_EQ(p.m_strNonce, text(chal->nextnonce));
            EXPECT_EQ(commandsOf(ph.sent()[0], SML_PE_ALERT).size(), 1u) << "the PC's Alert once accepted";
        } else {
            // A rejection challenges with the scheme the profile demands; md5 repeats the
            // still-unused nonce, while basic carries an empty one.
            ASSERT_NE(headerStatus[0]->chal, nullptr);
            const SmlMetInfMetInf_t* chal = smlPcdata2MetInf(headerStatus[0]->chal->meta);
            ASSERT_NE(chal, nullptr);
            EXPECT_EQ(text(chal->format), "b64");
            EXPECT_EQ(text(chal->type), c.authType == 'M' ? "syncml:auth-md5" : "syncml:auth-basic");
            EXPECT_EQ(text(chal->nextnonce), c.authType == 'M' ? nonce : "");
            EXPECT_EQ(ph.count("Send"), 2) << "two exchanges, then the session fails";
        }
    }
}

// The host may name the nonce to announce after an accepted digest (a server that keeps one
// nonce per client across sessions); the credential is checked against the current one.
TEST_F(SessionTest, AcceptedDigestAnnouncesTheHostsNextNonce) {
    // A phone-first md5 login where the profile holds both the current nonce and a preset next
    // one.
    profile.m_bServerAlertFirst = 0;
    profile.m_cAuthType = kAuthMD5;
    profile.m_strClientCredential = "phone:pw";
    profile.m_strNonce = authBase64("current");
    profile.m_strNextNonce = authBase64("next");
    phone.then([&](ScriptedPhone& p) {
        PhoneMessage m = p.message();
        m.cred({"syncml:auth-md5", "b64", md5DigestCredential("phone:pw", authBase64("current"))});
        m.alert(200, kLocalUri, kRemoteUri, kReset, "N").final();
        return PhoneReply::of(m);
    });
    phone.then(phoneSync()).then(ack());
    ASSERT_EQ(engine.SyncProcess(), 1);
    const auto headerStatus = statusesOf(phone.sent()[0], "SyncHdr");
    ASSERT_EQ(headerStatus.size(), 1u);
    EXPECT_EQ(text(headerStatus[0]->data), "212");
    ASSERT_NE(headerStatus[0]->chal, nullptr);
    EXPECT_EQ(text(smlPcdata2MetInf(headerStatus[0]->chal->meta)->nextnonce), authBase64("next"));
    // Once the login is accepted, the preset next nonce becomes the current one and its slot is
    // emptied, so it is announced only once.
    EXPECT_EQ(profile.m_strNonce, authBase64("next"));
    EXPECT_TRUE(profile.m_strNextNonce.empty()) << "used up";
    // Later messages may carry a header Status, but none carries another challenge.
    for (size_t i = 1; i < phone.sent().size(); ++i)
        EXPECT_TRUE(statusesOf(phone.sent()[i], "SyncHdr").empty() ||
                    statusesOf(phone.sent()[i], "SyncHdr")[0]->chal == nullptr)
            << "one nonce per login, not per message";
}

// With the default profile the PC alerts first, so the phone's missing Cred still earns 212 in the
// PC's second message.
TEST_F(SessionTest, WithTheServerAlertTheCredentialsOfThePhoneAreNeverChecked) {
    profile.m_strClientCredential = "phone:pw";  // the phone sends none
    phone.then(init()).then(phoneSync()).then(ack());
    ASSERT_EQ(engine.SyncProcess(), 1);
    EXPECT_EQ(statusCode(phone, 1, "SyncHdr"), 212);
}

// The phone fails at once, so only the PC's server Alert is checked: a basic b64 Cred of pc:secret
// and a single Alert 206 from the local URI to the remote one.
TEST_F(SessionTest, ServerAlertCarriesTheOwnCredential) {
    phone.then([](ScriptedPhone&) { return PhoneReply::fail(); });
    engine.SyncProcess();
    const SmlCred_t* cred = phone.sent()[0].header->cred;
    ASSERT_NE(cred, nullptr);
    const SmlMetInfMetInf_t* meta = smlPcdata2MetInf(cred->meta);
    ASSERT_NE(meta, nullptr);
    EXPECT_EQ(text(meta->type), "syncml:auth-basic");
    EXPECT_EQ(text(meta->format), "b64");
    EXPECT_EQ(text(cred->data), authBase64("pc:secret"));
    const auto alerts = commandsOf(phone.sent()[0], SML_PE_ALERT);
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(text(alerts[0]->as<SmlAlert_t>()->data), "206");
    const SmlItem_t* item = firstItem(*alerts[0]);
    EXPECT_EQ(text(item->target->locURI), kRemoteUri);
    EXPECT_EQ(text(item->source->locURI), kLocalUri);
}

// The sync type set before the session picks the server-alerted code. Two-way and slow share 206,
// and the store is initialized with the numeric type.
TEST_F(SessionTest, ServerAlertCodeFollowsTheSyncType) {
    const std::pair<SYNC_SYNC_TYPE, const char*> cases[] = {
        {SYNC_TWO_WAY, "206"},
        {SYNC_SLOW, "206"},
        {SYNC_ONE_WAY_FROM_CLIENT, "207"},
        {SYNC_REFRESH_FROM_CLIENT, "208"},
        {SYNC_ONE_WAY_FROM_SERVER, "209"},
        {SYNC_REFRESH_FROM_SERVER, "210"},
    };
    for (const auto& [type, code] : cases) {
        CDeviceProfile p;
        ScriptedPhone ph;
        MemoryStorage s;
        CKeelson12 e;
        e.SetDeviceProfile(&p);
        e.RegisterCommunicaton(&ph);
        e.RegisterSyncItem(&s, nullptr, kLocalUri, kRemoteUri);
        e.SetSyncType(type);
        ph.then([](ScriptedPhone&) { return PhoneReply::fail(); });
        e.SyncProcess();
        const auto alerts = commandsOf(ph.sent()[0], SML_PE_ALERT);
        ASSERT_EQ(alerts.size(), 1u);
        EXPECT_EQ(text(alerts[0]->as<SmlAlert_t>()->data), code) << type;
        // The store's first call carries the type number, e.g. Initialize(3) for
        // SYNC_ONE_WAY_FROM_CLIENT, the table's third row.
        EXPECT_EQ(s.calls.front(), "Initialize(" + std::to_string(type) + ")");
    }
}

// The phone's Status on the PC's first SyncHdr with its optional challenge, and the Cred scheme
// the PC's second message must carry.
struct ChallengeCase {
    const char* name;
    int code;
    AuthSpec chal;
    const char* credType;  // Cred type of the PC's next message; null: no Cred
    int result;
};

// The PC's first message is its server Alert with basic credentials, and the phone's reply
// challenges it. An md5 407 gets a digest over the phone's nonce, which the profile keeps. A basic
// 407 gets basic again. A 401 after basic ends the session with no further Cred. A 212 needs none.
TEST_F(SessionTest, ThePcAnswersThePhonesChallenges) {
    const std::string nonce = authBase64("phone-nonce");
    const ChallengeCase cases[] = {
        {"407 md5", 407, {"syncml:auth-md5", "b64", nonce}, "syncml:auth-md5", 1},
        {"407 basic", 407, {"syncml:auth-basic", "b64", ""}, "syncml:auth-basic", 1},
        {"401 basic after basic", 401, {"syncml:auth-basic", "b64", ""}, nullptr, 0},
        {"212", 212, {}, nullptr, 1},
    };
    for (const ChallengeCase& c : cases) {
        SCOPED_TRACE(c.name);
        CDeviceProfile p;
        p.m_strOwnCredential = "pc:secret";
        ScriptedPhone ph;
        MemoryStorage s;
        CKeelson12 e;
        e.SetDeviceProfile(&p);
        e.RegisterCommunicaton(&ph);
        e.RegisterSyncItem(&s, nullptr, kLocalUri, kRemoteUri);
        ph.then([&](ScriptedPhone& p2) {
            PhoneMessage m = p2.message();
            // A challenge is attached only when the case names a type.
            m.status("1", "0", "SyncHdr", c.code, c.chal.type.empty() ? nullptr : &c.chal);
            m.alert(200, kLocalUri, kRemoteUri, kReset, "N").final();
            return PhoneReply::of(m);
        });
        ph.then(phoneSync()).then(ack());
        EXPECT_EQ(e.SyncProcess(), c.result);
        ASSERT_GE(ph.sent().size(), 2u);
        // The Cred in the PC's second message, which answers the challenge.
        const SmlCred_t* cred = ph.sent()[1].header->cred;
        if (c.credType == nullptr) {
            EXPECT_EQ(cred, nullptr);
            continue;
        }
        ASSERT_NE(cred, nullptr);
        EXPECT_EQ(text(smlPcdata2MetInf(cred->meta)->type), c.credType);
        if (std::string(c.credType) == "syncml:auth-md5") {
            EXPECT_EQ(text(cred->data), md5DigestCredential("pc:secret", nonce));
            EXPECT_EQ(p.m_strNonce, nonce);
        } else {
            EXPECT_EQ(text(cred->data), authBase64("pc:secret"));
        }
    }
}

}  // namespace
}  // namespace keelson::testing
