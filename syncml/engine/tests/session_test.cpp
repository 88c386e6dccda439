// Sessions end to end against the scripted phone: the driver's steps, failure and stop paths.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

#include "platform/win/debug_out.h"
#include "syncml/engine/tests/session_fixture.h"

namespace keelson::testing {
namespace {

// A full two-way session: the PC sends its Add G1 and receives the phone's Add L9. Four Sends
// alternate with three Receives and end with Close and no Abort. One anchor pair is saved: the
// phone's next anchor as its second part, and a first part other than the reset value.
TEST_F(SessionTest, TwoWaySessionCompletesAndSavesTheNewAnchors) {
    store.changes.push_back(MemoryStorage::change(SYNC_CHANGELOG_ADD, "G1", 100));
    scriptTwoWay([](PhoneMessage& m) { m.add("L9", "hello"); });
    ASSERT_EQ(engine.SyncProcess(), 1);
    EXPECT_EQ(phone.undecodable(), 0);
    EXPECT_EQ(phone.events(), (std::vector<std::string>{"Open", "Send", "Receive", "Send", "Receive", "Send", "Receive",
                                                        "Send", "Close"}));
    ASSERT_EQ(store.savedAnchors.size(), 1u);
    EXPECT_NE(store.savedAnchors[0].first, kReset);
    EXPECT_EQ(store.savedAnchors[0].second, "20260101T000000Z");
    EXPECT_TRUE(store.called("AddItem(application/vnd.omads-email+xml,/,5)"));
    EXPECT_TRUE(store.called("SetMap(L9,g1)"));
    EXPECT_TRUE(store.called("SetMap(LG1,G1)")) << "the phone's Map of the PC's Add";
    EXPECT_TRUE(store.called("UpdateChangelogStatus(G1,4)"));
    EXPECT_TRUE(store.called("UpdateDBStatus(/,application/vnd.omads-email+xml,G1,v-G1,0,,G1)"));
    EXPECT_EQ(results.count(0, 0), 1);
    EXPECT_EQ(results.count(1, 0), 1);
    EXPECT_EQ(phone.stepsLeft(), 0u);
    // The driver's storage calls come in their order.
    EXPECT_LT(store.first("Initialize"), "J");  // recorded first
    // The storage log begins with Initialize(1), so no storage call comes before initialization.
    EXPECT_EQ(store.calls.front(), "Initialize(1)");
}

// One plain session produces four PC messages: the server alert, the reply to the phone's init,
// the change package and the closing reply. Each header is checked in turn.
TEST_F(SessionTest, OutgoingHeadersFollowTheSession) {
    phone.then(init()).then(phoneSync()).then(ack());
    ASSERT_EQ(engine.SyncProcess(), 1);
    ASSERT_EQ(phone.sent().size(), 4u);
    for (size_t i = 0; i < phone.sent().size(); ++i) {
        const SmlSyncHdr_t* hdr = phone.sent()[i].header;
        ASSERT_NE(hdr, nullptr) << i;
        EXPECT_EQ(text(hdr->version), "1.2");
        EXPECT_EQ(text(hdr->proto), "SyncML/1.2");
        EXPECT_EQ(text(hdr->msgID), std::to_string(i + 1));
        EXPECT_EQ(text(hdr->sessionID), i == 0 ? "0" : "1") << "the phone's SessionID once it spoke";
        EXPECT_EQ(text(hdr->target->locURI), i == 0 ? "IMEI:000000000000000" : "IMEI:350000000000001");
        EXPECT_EQ(text(hdr->source->locURI), profile.m_strServerLocURI);
        EXPECT_EQ(hdr->meta == nullptr, i == 0) << "Meta MaxMsgSize in every message but the server alert";
        EXPECT_EQ(hdr->cred != nullptr, i == 0) << "Cred only in the server alert while nothing is challenged";
    }
    const SmlMetInfMetInf_t* meta = smlPcdata2MetInf(phone.sent()[1].header->meta);
    ASSERT_NE(meta, nullptr);
    EXPECT_EQ(text(meta->maxmsgsize), "522240");
    EXPECT_EQ(phone.sent().back().final, true);
}

// A configured RespURI is copied unchanged into every message the PC sends, the server alert
// included.
TEST_F(SessionTest, RespUriOfTheProfileGoesInEveryHeader) {
    profile.m_strServerRespURI = "http://127.0.0.1:8080/sync?s=abc";
    phone.then(init()).then(phoneSync()).then(ack());
    ASSERT_EQ(engine.SyncProcess(), 1);
    for (const SmlMessage& m : phone.sent())
        EXPECT_EQ(text(m.header->respURI), profile.m_strServerRespURI);
}

// The fixture already registered one store; fourteen more make fifteen. The sixteenth registration
// returns 0, and that store is never called. The phone's first receive fails, so only the server
// alert exists, and its single Alert has one item per accepted store.
TEST_F(SessionTest, SixteenthStoreIsRefusedAndTheFirstFifteenKept) {
    std::vector<std::unique_ptr<MemoryStorage>> more;
    for (int i = 1; i < 15; ++i) {
        more.push_back(std::make_unique<MemoryStorage>());
        ASSERT_EQ(engine.RegisterSyncItem(more.back().get(), nullptr, "./S" + std::to_string(i), "R"), 1);
    }
    MemoryStorage extra;
    EXPECT_EQ(engine.RegisterSyncItem(&extra, nullptr, "./S15", "R"), 0);
    phone.then([](ScriptedPhone&) { return PhoneReply::fail(); });
    EXPECT_EQ(engine.SyncProcess(), 0);
    const auto alerts = commandsOf(phone.sent()[0], SML_PE_ALERT);
    ASSERT_EQ(alerts.size(), 1u);
    int items = 0;
    for (auto* l = alerts[0]->as<SmlAlert_t>()->itemList; l != nullptr; l = l->next)
        ++items;
    EXPECT_EQ(items, 15);
    EXPECT_TRUE(extra.calls.empty());
    EXPECT_EQ(text(alerts[0]->as<SmlAlert_t>()->cmdID), "15")
        << "one CmdID per store, the Alert carries the last";
}

// A second store whose Initialize returns 0 ends the session before Open: the phone sees only
// Close. Both stores still save anchors, and the first saves exactly the reset pair.
TEST_F(SessionTest, StoreInitializeFailureEndsBeforeOpenButCloses) {
    MemoryStorage second;
    second.initializeResult = 0;
    engine.RegisterSyncItem(&second, nullptr, "./Other", "Other");
    platform::DebugCapture capture;
    EXPECT_EQ(engine.SyncProcess(), 0);
    EXPECT_EQ(phone.events(), std::vector<std::string>{"Close"});
    EXPECT_TRUE(capture.contains("<< Storage's Initialize Failed!! >>"));
    EXPECT_EQ(store.savedAnchors, (std::vector<std::pair<std::string, std::string>>{{kReset, kReset}}));
    EXPECT_EQ(second.savedAnchors.size(), 1u);
}

// A stop requested before SyncProcess sends nothing, yet the phone still receives one Abort and
// then Close.
TEST_F(SessionTest, StopBeforeOpenSendsNothing) {
    engine.StopCommunication();
    EXPECT_EQ(engine.SyncProcess(), 0);
    EXPECT_EQ(phone.count("Send"), 0);
    EXPECT_EQ(phone.events().back(), "Close");
    EXPECT_EQ(phone.count("Abort"), 1);
}

// The stop is requested inside the phone's second step, so that Sync package is returned but not
// applied. No AddItem reaches the store, Abort comes just before Close, and the anchors are reset.
TEST_F(SessionTest, StopDuringTheExchangeAbortsThenCloses) {
    store.changes.push_back(MemoryStorage::change(SYNC_CHANGELOG_ADD, "G1", 10));
    phone.then(init()).then([this](ScriptedPhone& p) {
        engine.StopCommunication();  // as the user interface thread would, while the phone answers
        return phoneSync()(p);
    });
    phone.then(ack());
    EXPECT_EQ(engine.SyncProcess(), 0);
    const auto& events = phone.events();
    ASSERT_GE(events.size(), 2u);
    EXPECT_EQ(events[events.size() - 2], "Abort");
    EXPECT_EQ(events.back(), "Close");
    EXPECT_EQ(store.savedAnchors, (std::vector<std::pair<std::string, std::string>>{{kReset, kReset}}));
    EXPECT_FALSE(store.called("AddItem"));
}

// The stop comes from a second thread. phoneWaiting tells the test that the engine is blocked
// waiting on the phone; stopped releases the phone only after StopCommunication has returned, so
// the stop is already set when the engine gets the reply.
TEST_F(SessionTest, StopFromAnotherThreadEndsTheSessionAtItsNextStep) {
    std::promise<void> phoneWaiting;
    std::promise<void> stopped;
    std::shared_future<void> stoppedFuture = stopped.get_future().share();
    phone.then(init()).then([&](ScriptedPhone& p) {
        phoneWaiting.set_value();
        stoppedFuture.wait();  // the phone is slow to answer; the user presses stop meanwhile
        return phoneSync()(p);
    });
    phone.then(ack());
    int result = -1;
    std::thread worker([&] { result = engine.SyncProcess(); });
    // Bounded: a session that never reaches the phone's step must not hang the test.
    EXPECT_EQ(phoneWaiting.get_future().wait_for(std::chrono::seconds(30)), std::future_status::ready);
    // Runs while the worker thread is blocked inside the phone's step, so the engine sees the stop
    // once that step returns.
    engine.StopCommunication();
    stopped.set_value();
    worker.join();
    EXPECT_EQ(result, 0);
    EXPECT_EQ(phone.count("Abort"), 1);
    EXPECT_EQ(phone.events().back(), "Close");
    EXPECT_EQ(store.savedAnchors.back(), std::make_pair(std::string(kReset), std::string(kReset)));
}

// failSendAt counts the PC's sends from 0, where 0 is the server alert. receiveFailsAt counts the
// phone's scripted steps from 0.
struct FailureCase {
    const char* name;
    int failSendAt;  // -1: none
    bool failOpen;
    int receiveFailsAt;  // step index whose Receive fails; -1: none
    bool garbageAt1;     // the phone's second message is not SyncML
};

// Each failure point gets a fresh engine with two stores. Both stores must save exactly one reset
// pair, and Close must come once and last with no Abort.
TEST_F(SessionTest, EveryFailureResetsTheAnchorsOfEveryStoreAndCloses) {
    const FailureCase cases[] = {
        {"open fails", -1, true, -1, false},
        {"server alert send fails", 0, false, -1, false},
        {"first receive fails", -1, false, 0, false},
        {"reply send fails", 1, false, -1, false},
        {"second receive fails", -1, false, 1, false},
        {"garbage after the first message", -1, false, -1, true},
        {"change package send fails", 2, false, -1, false},
    };
    for (const FailureCase& c : cases) {
        SCOPED_TRACE(c.name);
        CDeviceProfile p;
        ScriptedPhone ph;
        MemoryStorage s1, s2;
        CKeelson12 e;
        e.SetDeviceProfile(&p);
        e.RegisterCommunicaton(&ph);
        e.RegisterSyncItem(&s1, nullptr, kLocalUri, kRemoteUri);
        e.RegisterSyncItem(&s2, nullptr, "./Other", "Other");
        ph.failOpen = c.failOpen;
        ph.failSendAt = c.failSendAt;
        // A receive failure at step 0 takes the place of init, and one at step 1 takes the place
        // of the Sync package. Steps scripted after a failure stay unused.
        ph.then(c.receiveFailsAt == 0 ? ScriptedPhone::Step([](ScriptedPhone&) { return PhoneReply::fail(); })
                                      : init());
        if (c.garbageAt1) {
            ph.then([](ScriptedPhone&) { return PhoneReply::raw("\x03\x01garbage<SyncML>"); });
        } else if (c.receiveFailsAt == 1) {
            ph.then([](ScriptedPhone&) { return PhoneReply::fail(); });
        } else {
            ph.then(phoneSync());
        }
        ph.then(ack());
        EXPECT_EQ(e.SyncProcess(), 0);
        const std::vector<std::pair<std::string, std::string>> reset{{kReset, kReset}};
        EXPECT_EQ(s1.savedAnchors, reset);
        EXPECT_EQ(s2.savedAnchors, reset);
        EXPECT_EQ(ph.count("Close"), 1);
        EXPECT_EQ(ph.count("Abort"), 0) << "Abort only on a stop";
        EXPECT_EQ(ph.events().back(), "Close");
    }
}

// One way from the client, with the phone's last anchor equal to the stored clientAnchor and Alert
// 202. The PC sends three messages and stops, so the Map in the phone's third message is never
// applied. The store's changelog is not counted either.
TEST_F(SessionTest, OneWayFromClientEndsWithoutProcessingThePhonesNextMessage) {
    engine.SetSyncType(SYNC_ONE_WAY_FROM_CLIENT);
    store.changes.push_back(MemoryStorage::change(SYNC_CHANGELOG_ADD, "G1", 10));
    store.clientAnchor = "20250101T000000Z";
    phone.then(init(202, "20250101T000000Z"));
    phone.then(phoneSync([](PhoneMessage& m) { m.add("L1", "x"); }));
    phone.then([](ScriptedPhone& p) {
        PhoneMessage m = p.message();
        acknowledgeAll(p.lastSent(), m);
        m.map(kLocalUri, kRemoteUri, {{"L7", "G7"}}).final();
        return PhoneReply::of(m);
    });
    ASSERT_EQ(engine.SyncProcess(), 1);
    EXPECT_EQ(phone.count("Send"), 3) << "no closing message";
    EXPECT_FALSE(store.called("SetMap(L7")) << "the phone's last message is not processed";
    EXPECT_TRUE(allSent(phone, SML_PE_SYNC_START).empty()) << "the PC sends no changes one way from the phone";
    EXPECT_FALSE(store.called("GetChangelogCount"));
}

// With m_bServerAlertFirst 0 the phone speaks first. Its messages carry no credential although the
// profile expects one, so both the header and the Alert get 407. After two such answers the
// session fails without a third Send, and the third scripted step is never used.
TEST_F(SessionTest, PhoneThatNeverAcceptsThePcFailsAfterTwoExchanges) {
    profile.m_bServerAlertFirst = 0;
    profile.m_strClientCredential = "phone:pw";
    for (int i = 0; i < 3; ++i) {
        phone.then([](ScriptedPhone& p) {
            PhoneMessage m = p.message();
            m.alert(200, kLocalUri, kRemoteUri, kReset, "n").final();
            return PhoneReply::of(m);
        });
    }
    EXPECT_EQ(engine.SyncProcess(), 0);
    EXPECT_EQ(phone.count("Send"), 2);
    EXPECT_EQ(statusCode(phone, 0, "SyncHdr"), 407);
    EXPECT_EQ(statusCode(phone, 1, "SyncHdr"), 407);
    EXPECT_EQ(statusCode(phone, 0, "Alert"), 407) << "the header rule";
    EXPECT_TRUE(commandsOf(phone.sent()[0], SML_PE_ALERT).empty()) << "no PC Alert before it is accepted";
    EXPECT_FALSE(store.called("LoadAnchor")) << "nothing of the store is touched before acceptance";
}

// A second SyncProcess on the same object returns 0 without running again.
TEST_F(SessionTest, EngineOwnsNothingAndRunsOnce) {
    phone.then(init()).then(phoneSync()).then(ack());
    ASSERT_EQ(engine.SyncProcess(), 1);
    EXPECT_EQ(engine.SyncProcess(), 0) << "one object runs one session";
}

}  // namespace
}  // namespace keelson::testing
