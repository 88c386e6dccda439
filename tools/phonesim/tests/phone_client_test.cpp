// The client on its own, fed hand-made messages of the PC: what it refuses and how, without
// the engine in between.
#include "tools/phonesim/phone_client.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <random>
#include <string>

#include "mailstore/coupler/db_coupler.h"
#include "mailstore/coupler/testing/memory_db_action.h"
#include "platform/smllib/sml_codec.h"
#include "platform/win/testing/scoped_root.h"
#include "syncml/engine/device_profile.h"
#include "syncml/engine/keelson12.h"
#include "syncml/testing/phone_message.h"
#include "tools/phonesim/email_objects.h"
#include "tools/phonesim/in_process_transport.h"

namespace {

namespace fs = std::filesystem;
using keelson::testing::PhoneIdentity;
using keelson::testing::PhoneMessage;
using phonesim::PhoneClient;
using phonesim::ProcessOutcome;
using phonesim::SessionOutcome;

// The element model is the same in both directions: the phone test builder writes the PC's
// messages here, with the PC's identity.
PhoneIdentity pc() {
    PhoneIdentity id;
    id.deviceUri = "http://localhost/Sync";
    id.serverUri = "IMEI:350000000000042";
    id.maxMsgSize = 100000;
    return id;
}

class PhoneClientTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::random_device rd;
        ASSERT_TRUE(phonesim::PhoneStore::Open(root.path() / ("p" + std::to_string(rd())), &store).ok());
        options.maxObjSize = 1000;
        client = std::make_unique<PhoneClient>(*store, options);
    }

    // Feeds one message; returns the decoded answer (empty when none).
    SmlMessage feed(PhoneMessage& message, ProcessOutcome expected = ProcessOutcome::kReply) {
        std::string bytes;
        SmlMessage m = message.take();
        EXPECT_EQ(smlEncodeMessage(m, SML_XML, bytes), SML_ERR_OK);
        std::string reply;
        EXPECT_EQ(client->Process(bytes, &reply), expected);
        SmlMessage out;
        if (!reply.empty()) {
            EXPECT_EQ(smlDecodeMessage(reply, out), SML_ERR_OK);
        }
        return out;
    }

    // Server alert and the PC's Alert: the session then waits for the PC's changes.
    void openSession() {
        PhoneMessage alert(pc(), 1);
        alert.alert(206, "Inbox", "./Email", "", "X").final();
        feed(alert);
        PhoneMessage pcAlert(pc(), 2);
        pcAlert.alert(201, "Inbox", "./Email", "", "S1").final();
        SmlMessage own = feed(pcAlert);
        EXPECT_TRUE(own.final) << "an empty phone sends its (empty) Sync at once";
    }

    static std::string statusOf(const SmlMessage& reply, const std::string& cmd, int nth = 0) {
        auto statuses = keelson::testing::statusesOf(reply, cmd);
        return static_cast<int>(statuses.size()) > nth ? keelson::testing::text(statuses[nth]->data) : "none";
    }

    platform::testing::ScopedZelRoot root;
    std::unique_ptr<phonesim::PhoneStore> store;
    phonesim::PhoneClientOptions options;
    std::unique_ptr<PhoneClient> client;
};

TEST_F(PhoneClientTest, ChunkedObjectsMustMatchTheirDeclaredSize) {
    openSession();
    const std::string object = phonesim::EncodeEmailObject("Subject: chunks\r\n\r\n" + std::string(300, 'c'), {});
    const int size = static_cast<int>(object.size());

    // Too large to accept at all: refused before anything is kept.
    PhoneMessage tooLarge(pc(), 3);
    tooLarge.sync("Inbox", "./Email").add("g1", object.substr(0, 100), "", true, 5000).endSync();
    SmlMessage r1 = feed(tooLarge);
    EXPECT_EQ(statusOf(r1, "Add"), "413");

    // More bytes than announced.
    PhoneMessage overflow(pc(), 4);
    overflow.sync("Inbox", "./Email").add("g2", object.substr(0, 200), "", true, 150).endSync();
    EXPECT_EQ(statusOf(feed(overflow), "Add"), "424");

    // Fewer bytes than announced when the last chunk comes.
    PhoneMessage first(pc(), 5);
    first.sync("Inbox", "./Email").add("g3", object.substr(0, 100), "", true, size + 5).endSync();
    SmlMessage r3 = feed(first);
    EXPECT_EQ(statusOf(r3, "Add"), "213");
    EXPECT_EQ(keelson::testing::commandsOf(r3, SML_PE_ALERT).size(), 1u) << "Alert 222 asks for the rest";
    PhoneMessage last(pc(), 6);
    last.sync("Inbox", "./Email").add("g3", object.substr(100)).endSync();
    EXPECT_EQ(statusOf(feed(last), "Add"), "424");

    // Right: two chunks make one message on the phone.
    PhoneMessage a(pc(), 7);
    a.sync("Inbox", "./Email").add("g4", object.substr(0, 100), "", true, size).endSync();
    EXPECT_EQ(statusOf(feed(a), "Add"), "213");
    PhoneMessage b(pc(), 8);
    b.sync("Inbox", "./Email").add("g4", object.substr(100)).endSync().final();
    SmlMessage done = feed(b);
    EXPECT_EQ(statusOf(done, "Add"), "201");
    EXPECT_EQ(keelson::testing::commandsOf(done, SML_PE_MAP).size(), 1u);
    EXPECT_EQ(store->DatastoreItems("Inbox").size(), 1u);
    EXPECT_EQ(client->result().datastores.at(0).failedFromPc, 3);
}

TEST_F(PhoneClientTest, GarbageAndStrayMessagesAreRefusedWithoutHarm) {
    std::string reply;
    for (const std::string& bytes :
         {std::string(), std::string("<SyncML>"), std::string("\x02\x00\x00", 3), std::string(1000, '\xff')}) {
        EXPECT_EQ(client->Process(bytes, &reply), ProcessOutcome::kError);
    }
    // A message of a session that never began.
    PhoneMessage stray(pc(), 3);
    stray.sync("Inbox", "./Email").remove("1").endSync().final();
    feed(stray, ProcessOutcome::kError);
    EXPECT_EQ(client->result().outcome, SessionOutcome::kNone);

    // Garbage in the middle of a session ends it without committing.
    openSession();
    EXPECT_EQ(client->Process("<SyncML><SyncHdr>", &reply), ProcessOutcome::kError);
    EXPECT_EQ(client->result().outcome, SessionOutcome::kFailed);
    EXPECT_TRUE(store->Anchors("Inbox").phoneLast.empty());
}

TEST_F(PhoneClientTest, AWrongPcCredentialIsRefused) {
    options.pcCredential = "pc:expected";
    client = std::make_unique<PhoneClient>(*store, options);
    MemoryDbAction source{"ROOT"};
    CDeviceProfile profile;
    profile.m_strOwnCredential = "pc:guessed";
    CDbCoupler coupler;
    coupler.SetDeviceProfile(&profile, "Mail");
    coupler.SetDbAction(&source);
    phonesim::InProcessTransport pipe(*client);
    CKeelson12 engine;
    engine.SetDeviceProfile(&profile);
    engine.RegisterCommunicaton(&pipe);
    engine.RegisterSyncItem(&coupler, nullptr, "./Email", "Inbox");
    EXPECT_EQ(engine.SyncProcess(), 0);
    EXPECT_EQ(client->result().outcome, SessionOutcome::kFailed);

    // The right one is accepted.
    profile.m_strOwnCredential = "pc:expected";
    CKeelson12 second;
    second.SetDeviceProfile(&profile);
    second.RegisterCommunicaton(&pipe);
    CDbCoupler coupler2;
    coupler2.SetDeviceProfile(&profile, "Mail");
    coupler2.SetDbAction(&source);
    second.RegisterSyncItem(&coupler2, nullptr, "./Email", "Inbox");
    EXPECT_EQ(second.SyncProcess(), 1);
    EXPECT_EQ(client->result().outcome, SessionOutcome::kCompleted);
}

}  // namespace
