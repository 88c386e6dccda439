// Whole sessions through the engine with the scripted phone: a first slow sync, then a two-way
// session with changes on both sides, and the files the coupler leaves behind.
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "mailstore/coupler/db_coupler.h"
#include "mailstore/coupler/testing/memory_db_action.h"
#include "platform/win/testing/scoped_root.h"
#include "syncml/engine/device_profile.h"
#include "syncml/engine/keelson12.h"
#include "syncml/testing/phone_message.h"
#include "syncml/testing/scripted_phone.h"

namespace {

using keelson::testing::PhoneMessage;
using keelson::testing::PhoneReply;
using keelson::testing::ScriptedPhone;

// Both URIs are used to register the coupler with the engine and in every message the phone
// builds, so the two uses must agree.
constexpr const char* kLocalUri = "./Email";
constexpr const char* kRemoteUri = "Email";

// "KIND guid->luid" of every item command the PC sent, sorted.
std::set<std::string> pcCommands(const ScriptedPhone& phone) {
    // Each entry is the kind plus the first item's source and target locURI, with an absent side
    // left empty. A new item reads "ADD i4->", and a delete reads "DELETE ->Li3" because it names
    // only the LUID. Using a set ignores order and folds repeats.
    const std::vector<std::pair<SmlProtoElement_t, const char*>> kinds = {
        {SML_PE_ADD, "ADD"}, {SML_PE_REPLACE, "REPLACE"}, {SML_PE_DELETE, "DELETE"}, {SML_PE_MOVE, "MOVE"}};
    std::set<std::string> out;
    for (const SmlMessage& message : phone.sent()) {
        for (const auto& [type, name] : kinds) {
            for (const SmlCommand* command : keelson::testing::commandsOf(message, type)) {
                const SmlItem_t* item = keelson::testing::firstItem(*command);
                std::string ids;
                if (item != nullptr && item->source != nullptr) {
                    ids += keelson::testing::text(item->source->locURI);
                }
                ids += "->";
                if (item != nullptr && item->target != nullptr) {
                    ids += keelson::testing::text(item->target->locURI);
                }
                out.insert(std::string(name) + " " + ids);
            }
        }
    }
    return out;
}

class CouplerSession : public ::testing::Test {
protected:
    // Runs one session of `alertCode` with anchors (last, next); `fill` adds the phone's changes
    // to its Sync. Returns what SyncProcess returned; the phone is kept in `phone`.
    int runSession(int alertCode, const std::string& last, const std::string& next,
                   std::function<void(PhoneMessage&)> fill = {}) {
        // Each session builds its own profile and coupler. Only the data source and the saved
        // files carry over between sessions.
        CDeviceProfile profile;
        profile.m_strOwnCredential = "pc:secret";
        CDbCoupler coupler;
        coupler.SetDeviceProfile(&profile, "Mail");
        coupler.SetDbAction(&source);

        // The phone answers in script order. First comes the Alert with the session's code and
        // anchors, then its Sync with whatever fill adds, then the replies queued below.
        phone = std::make_unique<ScriptedPhone>();
        phone->then([=](ScriptedPhone& p) {
            PhoneMessage m = p.message();
            keelson::testing::acknowledgeAll(p.lastSent(), m);
            m.alert(alertCode, kLocalUri, kRemoteUri, last, next).final();
            return PhoneReply::of(m);
        });
        phone->then([=](ScriptedPhone& p) {
            PhoneMessage m = p.message();
            keelson::testing::acknowledgeAll(p.lastSent(), m);
            m.sync(kLocalUri, kRemoteUri);
            if (fill) {
                fill(m);
            }
            m.endSync().final();
            return PhoneReply::of(m);
        });
        // Acknowledge and map the PC's changes, message after message, until it is done.
        for (int i = 0; i < 8; ++i) {
            // Eight such replies are queued. Each acknowledges the PC's last message and maps
            // every acknowledged GUID to "L" plus the GUID, e.g. i2 to Li2, the LUID the later
            // checks expect.
            phone->then([](ScriptedPhone& p) {
                PhoneMessage m = p.message();
                std::vector<std::pair<std::string, std::string>> pairs;
                for (const std::string& guid : keelson::testing::acknowledgeAll(p.lastSent(), m)) {
                    pairs.emplace_back("L" + guid, guid);
                }
                if (!pairs.empty()) {
                    m.map(kLocalUri, kRemoteUri, pairs);
                }
                // While the PC's last message is not final, the reply asks for the next one with
                // alert 222 (the SyncML next-message alert) and is itself not final.
                const bool pcDone = p.lastSent().final;
                if (!pcDone) {
                    m.alertCode(222);
                }
                m.final(pcDone);
                return PhoneReply::of(m);
            });
        }

        // The engine drives the whole session over the scripted phone. Every test requires
        // SyncProcess to return 1.
        CKeelson12 engine;
        engine.SetDeviceProfile(&profile);
        engine.RegisterCommunicaton(phone.get());
        engine.RegisterSyncItem(&coupler, nullptr, kLocalUri, kRemoteUri);
        engine.SetSyncType(SYNC_TWO_WAY);
        return engine.SyncProcess();
    }

    // A coupler reading the files the sessions left.
    std::unique_ptr<CDbCoupler> reader() {
        // A fresh coupler with no data source, set to the scripted phone's device URI. It loads
        // only what the sessions saved.
        auto coupler = std::make_unique<CDbCoupler>();
        coupler->SetDeviceProfile(nullptr, "Mail");
        coupler->SetDeviceID(keelson::testing::PhoneIdentity{}.deviceUri);
        coupler->LoadChangelog();
        coupler->LoadPrevDbState();
        return coupler;
    }

    platform::testing::ScopedZelRoot root;
    // Lives across runSession calls, so each session sees the data and change keys that the
    // earlier ones left.
    MemoryDbAction source{"ROOT"};
    std::unique_ptr<ScriptedPhone> phone;
};

TEST_F(CouplerSession, TwoWayAfterAFirstSlowSync) {
    source.AddFolder("ROOT", "Inbox");
    source.AddFolder("ROOT", "Sent");
    source.AddMessage("Inbox", "i1");
    source.AddMessage("Inbox", "i2");
    source.AddMessage("Inbox", "i3");
    source.AddMessage("Sent", "s1");

    // 201 is the SyncML slow sync, run with the initial anchor. Every folder and message goes out
    // as an ADD without a target, six commands in all.
    ASSERT_EQ(runSession(201, "00000000T000000Z", "A1"), 1);
    EXPECT_EQ(phone->undecodable(), 0);
    EXPECT_EQ(pcCommands(*phone),
              (std::set<std::string>{"ADD Inbox->", "ADD Sent->", "ADD i1->", "ADD i2->", "ADD i3->", "ADD s1->"}));
    {
        auto files = reader();
        EXPECT_EQ(files->NextAnchor(), "A1");
        EXPECT_EQ(files->Changelog().size(), 6u);
        EXPECT_EQ(files->GetLuidFromGuid("i2"), "Li2");
    }

    // Changes on both sides.
    source.Touch("i1");
    // Touch gives i1 a new change key, so i1 goes as a REPLACE. Relocate keeps i2's GUID, so i2
    // goes as a MOVE. The removed i3 goes as a DELETE by LUID only, and i4 goes as an ADD.
    source.Relocate("i2", "Sent");
    source.Remove("i3");
    source.AddMessage("Inbox", "i4");
    ASSERT_EQ(runSession(200, "A1", "A2",
                         [](PhoneMessage& m) {
                             // The phone's add names its parent by LInbox, the LUID the first
                             // session's map gave Inbox.
                             m.add("P1", "written on the phone", "LInbox");
                             m.replace("Ls1", "edited on the phone");
                         }),
              1);
    EXPECT_EQ(phone->undecodable(), 0);
    EXPECT_EQ(pcCommands(*phone),
              (std::set<std::string>{"ADD i4->", "REPLACE i1->Li1", "DELETE ->Li3", "MOVE i2->Li2"}));

    // The phone's changes reached the data source.
    std::string phoneItem;
    // The phone's item gets a GUID chosen by Add, so it is found by its content.
    for (const std::string& child : source.ChildrenOf("Inbox")) {
        if (source.ContentOf(child) == "written on the phone") {
            phoneItem = child;
        }
    }
    ASSERT_FALSE(phoneItem.empty());
    EXPECT_EQ(source.ContentOf("s1"), "edited on the phone");

    // The files: both sides' items mapped, the deleted one gone, the state as the store is.
    {
        auto files = reader();
        EXPECT_EQ(files->LastAnchor().empty(), false);
        EXPECT_EQ(files->NextAnchor(), "A2");
        EXPECT_EQ(files->GetLuidFromGuid("i4"), "Li4");
        EXPECT_EQ(files->GetLuidFromGuid(phoneItem), "P1");
        EXPECT_EQ(files->FindChangelog("i3"), nullptr);
        ASSERT_NE(files->FindChangelog("i2"), nullptr);
        EXPECT_EQ(files->FindChangelog("i2")->parentGuid, "Sent");
        // The saved state must hold the store's current change keys, including s1's new key after
        // the phone's replace.
        EXPECT_EQ(files->StateRoot().FindById("i1")->value, source.ValueOf("i1"));
        EXPECT_EQ(files->StateRoot().FindById("s1")->value, source.ValueOf("s1"));
        EXPECT_EQ(files->StateRoot().FindById("Sent")->children.size(), 2u);
        EXPECT_EQ(files->StateRoot().FindById("i3"), nullptr);
    }

    // In step: a third session sends nothing.
    ASSERT_EQ(runSession(200, "A2", "A3"), 1);
    EXPECT_TRUE(pcCommands(*phone).empty());
}

TEST_F(CouplerSession, AnchorMismatchFallsBackToASlowSyncThatSendsEverythingAgain) {
    source.AddFolder("ROOT", "Inbox");
    source.AddMessage("Inbox", "i1");
    ASSERT_EQ(runSession(201, "00000000T000000Z", "A1"), 1);
    // A last anchor that does not match the saved A1 makes the session fall back to slow. Both
    // items go out as ADD again, and the new anchor A2 is still saved.
    ASSERT_EQ(runSession(200, "WRONG", "A2"), 1);
    EXPECT_EQ(pcCommands(*phone), (std::set<std::string>{"ADD Inbox->", "ADD i1->"}));
    EXPECT_EQ(reader()->NextAnchor(), "A2");
}

}  // namespace
