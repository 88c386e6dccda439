// Command processing against the scripted phone: the phone's Status for PC commands, the item
// commands, conflicts, large objects both ways, anchors, device information.
#include <gtest/gtest.h>

#include "platform/smllib/sml_codec.h"
#include "syncml/engine/conflict_rules.h"
#include "syncml/engine/session_auth.h"
#include "syncml/engine/tests/session_fixture.h"

namespace keelson::testing {
namespace {

constexpr const char* kEmailType = "application/vnd.omads-email+xml";

// The phone answers every PC command of its last message with `code` (header 212).
ScriptedPhone::Step answerWith(int code) {
    // Acknowledges every command of the PC's last message with `code` and its header with 212,
    // then closes the package with Final.
    return [code](ScriptedPhone& p) {
        PhoneMessage m = p.message();
        acknowledgeAll(p.lastSent(), m, 212, code);
        m.final();
        return PhoneReply::of(m);
    };
}

// The phone's Status for one PC change: the change type, the expected ReportItem result (-1 for
// none), whether the change log entry is closed, and whether the map is deleted.
struct StatusRow {
    const char* name;
    int code;
    SYNC_CHANGELOG_TYPE_ type;
    int report;   // ReportItem result, -1 for none
    bool closed;  // the change is closed in the change log
    bool mapDeleted;
};

// Each row runs a fresh session holding one PC change, G1 mapped to L1, and the phone answers the
// PC's change message with the row's code. 200, 201 and 211 close the entry. 0 closes a replace
// but fails an add. 420 reports 1 where other failures report 2. 212, 401, 407, 213 and 300 leave
// the change open and unreported.
TEST_F(SessionTest, StatusOfThePhoneForAPcCommand) {
    const StatusRow rows[] = {
        {"200 add", 200, SYNC_CHANGELOG_ADD, 0, true, false},
        {"201 add", 201, SYNC_CHANGELOG_ADD, 0, true, false},
        {"211 delete", 211, SYNC_CHANGELOG_DELETE, 0, true, false},
        {"0 replace counts as 200", 0, SYNC_CHANGELOG_REPLACE, 0, true, false},
        {"0 add fails", 0, SYNC_CHANGELOG_ADD, 2, false, true},
        {"418 add", 418, SYNC_CHANGELOG_ADD, 2, false, true},
        {"420 device full", 420, SYNC_CHANGELOG_ADD, 1, false, true},
        {"510 replace", 510, SYNC_CHANGELOG_REPLACE, 2, false, false},
        {"212 no result", 212, SYNC_CHANGELOG_ADD, -1, false, false},
        {"400 add", 400, SYNC_CHANGELOG_ADD, 2, false, true},
        {"404 move", 404, SYNC_CHANGELOG_MOVE, 2, false, false},
        {"500 add", 500, SYNC_CHANGELOG_ADD, 2, false, true},
        {"401 ignored for a command", 401, SYNC_CHANGELOG_ADD, -1, false, false},
        {"407 ignored for a command", 407, SYNC_CHANGELOG_ADD, -1, false, false},
        {"213 ignored", 213, SYNC_CHANGELOG_ADD, -1, false, false},
        {"300 ignored", 300, SYNC_CHANGELOG_ADD, -1, false, false},
    };
    for (const StatusRow& row : rows) {
        SCOPED_TRACE(row.name);
        CDeviceProfile p;
        ScriptedPhone ph;
        MemoryStorage s;
        RecordingResult r;
        CKeelson12 e;
        wireSession(e, p, ph, r, s);
        // Only adds and replaces carry data; deletes and moves get a zero-size change.
        const bool carriesData = row.type == SYNC_CHANGELOG_ADD || row.type == SYNC_CHANGELOG_REPLACE;
        s.changes.push_back(MemoryStorage::change(row.type, "G1", carriesData ? 10 : 0, "/", "L1"));
        s.luidOfGuid["G1"] = "L1";
        ph.then(init()).then(phoneSync()).then(answerWith(row.code));
        EXPECT_EQ(e.SyncProcess(), 1);
        // Exactly one report when the row expects a result, none otherwise.
        ASSERT_EQ(r.reports.size(), row.report < 0 ? 0u : 1u);
        if (row.report >= 0) {
            EXPECT_EQ(r.reports[0].direction, 0);
            EXPECT_EQ(r.reports[0].changeType, row.type);
            EXPECT_EQ(r.reports[0].itemId, "G1");
            EXPECT_EQ(r.reports[0].result, row.report);
        }
        // A closed delete is marked 2 in the change log; any other closed change is marked 4.
        const std::string closedAs = row.type == SYNC_CHANGELOG_DELETE ? "2" : "4";
        EXPECT_EQ(s.called("UpdateChangelogStatus(G1," + closedAs + ")"), row.closed);
        EXPECT_EQ(s.called("UpdateDBStatus("), row.closed);
        // Only a closed replace also updates the sub-replace change log.
        EXPECT_EQ(s.called("UpdateSubReplChangeLogStatus(G1,4)"), row.closed && row.type == SYNC_CHANGELOG_REPLACE);
        // Only failed adds (0, 400, 418, 420, 500) delete the G1 map; failed replaces and moves
        // keep it.
        EXPECT_EQ(s.called("DeleteMap(G1)"), row.mapDeleted);
    }
}

// The phone answers the PC's Alert for the store with 404, which marks the store done. Even with a
// pending change, no Sync goes out, and the PC's third message already carries Final.
TEST_F(SessionTest, ErrorForThePcAlertMarksTheStoreDone) {
    store.changes.push_back(MemoryStorage::change(SYNC_CHANGELOG_ADD, "G1", 10));
    phone.then(init()).then([](ScriptedPhone& p) {
        PhoneMessage m = p.message();
        acknowledgeAll(p.lastSent(), m, 212, 404);  // the Alert of the store is answered 404
        m.sync(kLocalUri, kRemoteUri).endSync().final();
        return PhoneReply::of(m);
    });
    phone.then(ack());
    ASSERT_EQ(engine.SyncProcess(), 1);
    EXPECT_TRUE(allSent(phone, SML_PE_SYNC_START).empty());
    EXPECT_TRUE(phone.sent()[2].final);
}

// One command of the phone's Sync: optional store setup, the command, the Status expected, and one
// storage call that must appear and one that must not.
struct ItemCase {
    const char* name;
    std::function<void(MemoryStorage&)> setup;
    std::function<void(PhoneMessage&)> command;
    const char* cmd;
    int status;
    const char* expectedCall;   // must be recorded (may be empty)
    const char* forbiddenCall;  // must not be recorded (may be empty)
};

// known maps item G5 to L5 and folder F1 to P1. AddItem records content type, parent GUID and
// size, so an add into P1 lands in F1 with 3 bytes. An unknown parent is refused with 400 and an
// empty add with 412, and a replace of an unmapped LUID becomes an add answered 201.
TEST_F(SessionTest, ItemCommandsOfThePhone) {
    auto known = [](MemoryStorage& s) {
        s.luidOfGuid["G5"] = "L5";
        s.luidOfGuid["F1"] = "P1";
    };
    const ItemCase cases[] = {
        {"add at the root",
         {},
         [](PhoneMessage& m) { m.add("L1", "abc"); },
         "Add",
         201,
         "AddItem(application/vnd.omads-email+xml,/,3)",
         ""},
        {"add into a known folder", known, [](PhoneMessage& m) { m.add("L1", "abc", "P1"); }, "Add", 201,
         "AddItem(application/vnd.omads-email+xml,F1,3)", ""},
        {"add into an unknown folder",
         {},
         [](PhoneMessage& m) { m.add("L1", "abc", "P?"); },
         "Add",
         400,
         "",
         "AddItem"},
        {"add the store refuses", [](MemoryStorage& s) { s.addStatus = 500; },
         [](PhoneMessage& m) { m.add("L1", "abc"); }, "Add", 500, "AddItem", "SetMap"},
        {"add without data", {}, [](PhoneMessage& m) { m.add("L1", ""); }, "Add", 412, "", "AddItem"},
        {"replace of an unknown item adds it",
         {},
         [](PhoneMessage& m) { m.replace("L8", "abcd"); },
         "Replace",
         201,
         "AddItem(application/vnd.omads-email+xml,/,4)",
         "ReplaceItem"},
        {"replace of a known item", known, [](PhoneMessage& m) { m.replace("L5", "abcd"); }, "Replace", 200,
         "ReplaceItem(/,application/vnd.omads-email+xml,G5,4)", "AddItem"},
        {"delete of an unknown item", {}, [](PhoneMessage& m) { m.remove("L5"); }, "Delete", 404, "", "DeleteItem"},
        {"delete of a known item", known, [](PhoneMessage& m) { m.remove("L5"); }, "Delete", 200, "DeleteItem(G5)", ""},
        {"move of a known item", known, [](PhoneMessage& m) { m.move("L5", "P1"); }, "Move", 200, "MoveItem(F1,,G5)",
         ""},
        {"move of an unknown item", {}, [](PhoneMessage& m) { m.move("L5", "P1"); }, "Move", 404, "", "MoveItem"},
    };
    for (const ItemCase& c : cases) {
        SCOPED_TRACE(c.name);
        CDeviceProfile p;
        ScriptedPhone ph;
        MemoryStorage s;
        CKeelson12 e;
        e.SetDeviceProfile(&p);
        e.RegisterCommunicaton(&ph);
        e.RegisterSyncItem(&s, nullptr, kLocalUri, kRemoteUri);
        if (c.setup)
            c.setup(s);
        ph.then(init()).then(phoneSync(c.command)).then(ack());
        // Statuses for the phone's Sync package are in the PC's third message, index 2.
        ASSERT_EQ(e.SyncProcess(), 1);
        EXPECT_EQ(statusCode(ph, 2, c.cmd), c.status);
        // An empty string skips this check.
        if (*c.expectedCall != '\0') {
            EXPECT_TRUE(s.called(c.expectedCall)) << c.expectedCall;
        }
        if (*c.forbiddenCall != '\0') {
            EXPECT_FALSE(s.called(c.forbiddenCall)) << c.forbiddenCall;
        }
    }
}

// Slow sync (phone Alert 201) where the store reports the incoming item as a duplicate of G3.
// Nothing is added: the PC answers 201, closes G3's entry, records its database state and maps L3
// to G3.
TEST_F(SessionTest, SlowSyncAnswersADuplicateWith201AndMapsIt) {
    store.duplicate = std::make_pair(std::string("G3"), std::string("v3"));
    phone.then(init(201)).then(phoneSync([](PhoneMessage& m) { m.add("L3", "same"); })).then(ack());
    ASSERT_EQ(engine.SyncProcess(), 1);
    EXPECT_EQ(statusCode(phone, 2, "Add"), 201);
    EXPECT_TRUE(store.called("UpdateChangelogStatus(G3,4)"));
    EXPECT_TRUE(store.called("UpdateDBStatus(/,application/vnd.omads-email+xml,G3,v3,0,,G3)"));
    EXPECT_TRUE(store.called("SetMap(L3,G3)"));
    EXPECT_FALSE(store.called("AddItem"));
}

// A Sync and a Map naming a database no store is registered for are answered 404, down to the Add
// inside that Sync, and nothing reaches the store.
TEST_F(SessionTest, SyncAndMapForAnUnknownDatabaseAre404) {
    phone.then(init()).then([](ScriptedPhone& p) {
        PhoneMessage m = p.message();
        acknowledgeAll(p.lastSent(), m);
        m.sync("./Nowhere", kRemoteUri).add("L1", "abc").endSync();
        m.map("./Nowhere", kRemoteUri, {{"L2", "G2"}}).final();
        return PhoneReply::of(m);
    });
    phone.then(ack());
    ASSERT_EQ(engine.SyncProcess(), 1);
    EXPECT_EQ(statusCode(phone, 2, "Sync"), 404);
    EXPECT_EQ(statusCode(phone, 2, "Add"), 404);
    EXPECT_EQ(statusCode(phone, 2, "Map"), 404);
    EXPECT_FALSE(store.called("SetMap"));
    EXPECT_FALSE(store.called("AddItem"));
}

// SetMap returning 0 makes the PC answer the phone's Map with 500.
TEST_F(SessionTest, MapWithAFailedSetMapIs500) {
    store.setMapResult = 0;
    phone.then(init()).then([](ScriptedPhone& p) {
        PhoneMessage m = p.message();
        acknowledgeAll(p.lastSent(), m);
        m.sync(kLocalUri, kRemoteUri).endSync().map(kLocalUri, kRemoteUri, {{"L2", "G2"}}).final();
        return PhoneReply::of(m);
    });
    phone.then(ack());
    ASSERT_EQ(engine.SyncProcess(), 1);
    EXPECT_EQ(statusCode(phone, 2, "Map"), 500);
}

// A phone-first login with a wrong basic Cred. Every command of that message gets 401, not just
// the header, the Get gets no Results, and no item or map reaches the store. The phone then fails,
// so SyncProcess returns 0.
TEST_F(SessionTest, HeaderRuleAnswersEveryCommandOfAnUnacceptedPhone) {
    profile.m_bServerAlertFirst = 0;
    profile.m_strClientCredential = "phone:pw";
    phone.then([](ScriptedPhone& p) {
        PhoneMessage m = p.message();
        m.cred({"syncml:auth-basic", "b64", authBase64("phone:bad")});
        m.alert(200, kLocalUri, kRemoteUri, kReset, "n").get("./devinf12");
        m.sync(kLocalUri, kRemoteUri).add("L1", "abc").endSync();
        m.map(kLocalUri, kRemoteUri, {{"L2", "G2"}}).final();
        return PhoneReply::of(m);
    });
    phone.then([](ScriptedPhone&) { return PhoneReply::fail(); });
    EXPECT_EQ(engine.SyncProcess(), 0);
    for (const char* cmd : {"SyncHdr", "Alert", "Get", "Sync", "Add", "Map"}) {
        EXPECT_EQ(statusCode(phone, 0, cmd), 401) << cmd;
    }
    EXPECT_TRUE(commandsOf(phone.sent()[0], SML_PE_RESULTS).empty());
    EXPECT_FALSE(store.called("AddItem"));
    EXPECT_FALSE(store.called("SetMap"));
}

// A Sync sent with NoResp gets no Status at all in the PC's next message.
TEST_F(SessionTest, NoRespCommandsGetNoStatus) {
    phone.then(init()).then([](ScriptedPhone& p) {
        PhoneMessage m = p.message();
        acknowledgeAll(p.lastSent(), m);
        m.sync(kLocalUri, kRemoteUri).endSync().noResp().final();
        return PhoneReply::of(m);
    });
    phone.then(ack());
    ASSERT_EQ(engine.SyncProcess(), 1);
    EXPECT_TRUE(statusesOf(phone.sent()[2]).empty());
}

// A phone command meeting a pending PC change for the same item G5. Holds the policy, whether the
// PC entry is the replace paired with a move, the PC change's type, and the Status and store calls
// expected.
struct ConflictCase {
    const char* name;
    int policy;
    bool moveRepl;  // the PC entry is the replace travelling with a move
    SYNC_CHANGELOG_TYPE_ pcType;
    std::function<void(PhoneMessage&)> command;
    const char* cmd;
    int status;
    std::vector<const char*> expected;
    std::vector<const char*> forbidden;
};

// Policy 0 lets the PC win: the phone's replace gets 419 and is not applied. Policy 1 lets the
// phone win. Policy 2 refuses with 500, except a move against a move-with-replace, which is
// applied. Every conflict is reported first with result 3 + policy.
TEST_F(SessionTest, ConflictsAreCarriedOutAgainstTheStore) {
    const ConflictCase cases[] = {
        {"replace vs PC replace, PC wins",
         0,
         false,
         SYNC_CHANGELOG_REPLACE,
         [](PhoneMessage& m) { m.replace("L5", "new"); },
         "Replace",
         419,
         {},
         {"ReplaceItem"}},
        {"replace vs PC delete, phone wins",
         1,
         false,
         SYNC_CHANGELOG_DELETE,
         [](PhoneMessage& m) { m.replace("L5", "new"); },
         "Replace",
         208,
         {"UpdateChangelogStatus(G5,2)", "AddItem(application/vnd.omads-email+xml,F1,3)", "SetMap(L5,g1)"},
         {"ReplaceItem"}},
        {"replace vs PC replace, phone wins",
         1,
         false,
         SYNC_CHANGELOG_REPLACE,
         [](PhoneMessage& m) { m.replace("L5", "new"); },
         "Replace",
         200,
         {"ReplaceItem(/,application/vnd.omads-email+xml,G5,3)"},
         {}},
        {"delete vs PC replace, PC wins",
         0,
         false,
         SYNC_CHANGELOG_REPLACE,
         [](PhoneMessage& m) { m.remove("L5"); },
         "Delete",
         200,
         {"AddChangelog(F1,G5,0,v5,0)", "UpdateDBStatus(F1,,G5,v5,2,,G5)"},
         {"DeleteItem"}},
        {"move vs PC delete, refuse",
         2,
         false,
         SYNC_CHANGELOG_DELETE,
         [](PhoneMessage& m) { m.move("L5", "/"); },
         "Move",
         500,
         {},
         {"MoveItem"}},
        {"replace vs move with replace, refuse",
         2,
         true,
         SYNC_CHANGELOG_REPLACE,
         [](PhoneMessage& m) { m.replace("L5", "new"); },
         "Replace",
         500,
         {},
         {"ReplaceItem"}},
        {"move vs move with replace, reported only",
         2,
         true,
         SYNC_CHANGELOG_REPLACE,
         [](PhoneMessage& m) { m.move("L5", "/"); },
         "Move",
         200,
         {"MoveItem(/,,G5)"},
         {}},
    };
    for (const ConflictCase& c : cases) {
        SCOPED_TRACE(c.name);
        CDeviceProfile p;
        ScriptedPhone ph;
        MemoryStorage s;
        RecordingResult r;
        // TestableKeelson exposes conflictPolicy, so each case fixes the policy the engine
        // applies.
        TestableKeelson e;
        e.conflictPolicy = c.policy;
        e.SetDeviceProfile(&p);
        e.RegisterCommunicaton(&ph);
        e.RegisterSyncResult(&r);
        e.RegisterSyncItem(&s, nullptr, kLocalUri, kRemoteUri);
        s.luidOfGuid["G5"] = "L5";
        CChangelogItem entry;
        entry.parentGuid = "F1";
        entry.guid = "G5";
        entry.luid = "L5";
        entry.value = "v5";
        entry.type = c.pcType;
        (c.moveRepl ? s.moveReplConflicts : s.conflicts)["G5"] = entry;
        ph.then(init()).then(phoneSync(c.command)).then(ack());
        ASSERT_EQ(e.SyncProcess(), 1);
        EXPECT_EQ(statusCode(ph, 2, c.cmd), c.status);
        for (const char* call : c.expected)
            EXPECT_TRUE(s.called(call)) << call;
        for (const char* call : c.forbidden)
            EXPECT_FALSE(s.called(call)) << call;
        ASSERT_FALSE(r.reports.empty());
        EXPECT_EQ(r.reports[0].result, 3 + c.policy) << "the conflict is reported first";
        const std::map<std::string, CChangelogItem>& entries = c.moveRepl ? s.moveReplConflicts : s.conflicts;
        // The first letter of the command picks Replace, Delete or Move. The rule table's
        // closePcEntry must match whether the store's entry was set to type NONE.
        const bool closed = decideConflict(c.cmd[0] == 'R'   ? ConflictCommand::kReplace
                                           : c.cmd[0] == 'D' ? ConflictCommand::kDelete
                                                             : ConflictCommand::kMove,
                                           c.moveRepl                           ? ConflictEntry::kMoveWithReplace
                                           : c.pcType == SYNC_CHANGELOG_REPLACE ? ConflictEntry::kPcReplace
                                           : c.pcType == SYNC_CHANGELOG_DELETE  ? ConflictEntry::kPcDelete
                                                                                : ConflictEntry::kPcMove,
                                           c.policy)
                                .closePcEntry;
        // The comparison only applies while the entry is still in the map.
        if (entries.count("G5") > 0) {
            EXPECT_EQ(entries.at("G5").type == SYNC_CHANGELOG_NONE, closed);
        }
    }
}

// --- large objects from the phone ---

struct IncomingChunkCase {
    const char* name;
    std::string first;
    int declared;
    std::string last;
    int firstStatus;
    int lastStatus;
    bool added;
};

// The phone sends an Add in two chunks: the first carries more-data and a declared size, the
// second the rest. Against a 1 << 20 limit, 5 + 5 of a declared 10 bytes reassemble as 213 then
// 201. A last chunk of 6 or 3 bytes gives 424 and adds nothing. An 11-byte first chunk already
// exceeds 10 (424), and a declared 1 << 30 exceeds the limit (416). In those two cases the second
// Add alone is added with 201.
TEST_F(SessionTest, LargeObjectsFromThePhoneAreReassembled) {
    const IncomingChunkCase cases[] = {
        {"two chunks", "12345", 10, "67890", 213, 201, true},
        {"last chunk too long", "12345", 10, "678901", 213, 424, false},
        {"last chunk too short", "12345", 10, "678", 213, 424, false},
        {"first chunk already too big", "12345678901", 10, "x", 424, 201, true},
        {"declared size above the limit", "12345", 1 << 30, "67890", 416, 201, true},
    };
    for (const IncomingChunkCase& c : cases) {
        SCOPED_TRACE(c.name);
        CDeviceProfile p;
        p.m_nMaxIncomingObjectSize = 1 << 20;
        ScriptedPhone ph;
        MemoryStorage s;
        CKeelson12 e;
        e.SetDeviceProfile(&p);
        e.RegisterCommunicaton(&ph);
        e.RegisterSyncItem(&s, nullptr, kLocalUri, kRemoteUri);
        ph.then(init());
        ph.then(phoneSync([&](PhoneMessage& m) { m.add("L1", c.first, {}, true, c.declared); }, false));
        ph.then([&](ScriptedPhone& p2) {
            PhoneMessage m = p2.message();
            acknowledgeAll(p2.lastSent(), m);
            m.sync(kLocalUri, kRemoteUri).add("L1", c.last).endSync().final();
            return PhoneReply::of(m);
        });
        ph.then(ack());
        ASSERT_EQ(e.SyncProcess(), 1);
        ASSERT_GE(ph.sent().size(), 4u);
        EXPECT_EQ(statusCode(ph, 2, "Add"), c.firstStatus);
        EXPECT_EQ(statusCode(ph, 3, "Add"), c.lastStatus);
        const auto alerts = commandsOf(ph.sent()[2], SML_PE_ALERT);
        // Only an accepted first chunk makes the PC ask for the next one with Alert 222, placed
        // first in a message that is not final.
        EXPECT_EQ(alerts.size(), c.firstStatus == 213 ? 1u : 0u) << "Alert 222 asks for the next chunk";
        if (!alerts.empty()) {
            EXPECT_EQ(text(alerts[0]->as<SmlAlert_t>()->data), "222");
            EXPECT_EQ(ph.sent()[2].body.front().type, SML_PE_ALERT) << "Alert 222 comes first";
            EXPECT_FALSE(ph.sent()[2].final);
        }
        // The stored item g1 holds both chunks joined in order.
        if (c.added && c.firstStatus == 213) {
            ASSERT_EQ(s.stored.count("g1"), 1u);
            EXPECT_EQ(std::string(s.stored["g1"].data.begin(), s.stored["g1"].data.end()), "1234567890");
        }
        EXPECT_EQ(s.called("AddItem("), c.added);
    }
}

// With m_bAlert222 cleared, the first chunk is still accepted with 213, but no Alert 222 asks for
// the rest.
TEST_F(SessionTest, Alert222IsDroppedWhenTheProfileSaysSo) {
    profile.m_bAlert222 = 0;
    phone.then(init());
    phone.then(phoneSync([](PhoneMessage& m) { m.add("L1", "12345", {}, true, 10); }, false));
    phone.then(phoneSync([](PhoneMessage& m) { m.add("L1", "67890"); }));
    phone.then(ack());
    ASSERT_EQ(engine.SyncProcess(), 1);
    EXPECT_EQ(statusCode(phone, 2, "Add"), 213);
    for (const SmlCommand* alert : allSent(phone, SML_PE_ALERT)) {
        EXPECT_NE(text(alert->as<SmlAlert_t>()->data), "222");
    }
}

// --- large objects to the phone ---

// Acknowledges until the PC's message is final; then acknowledges with a Map and Final.
ScriptedPhone::Step ackUntilFinal() {
    return [](ScriptedPhone& p) {
        PhoneMessage m = p.message();
        // Each GUID acknowledgeAll returns is mapped back as L plus the GUID, e.g. G1 to LG1,
        // which is what SetMap later records.
        const std::vector<std::string> guids = acknowledgeAll(p.lastSent(), m);
        if (!guids.empty()) {
            std::vector<std::pair<std::string, std::string>> pairs;
            for (const std::string& g : guids)
                pairs.emplace_back("L" + g, g);
            m.map(kLocalUri, kRemoteUri, pairs);
        }
        // A PC message that is not final has more to come, so the phone asks for it with Alert 222
        // instead of ending its package.
        if (p.lastSent().final) {
            m.final();
        } else {
            m.alertCode(222);
        }
        return PhoneReply::of(m);
    };
}

// A 5000-byte add against a 4000-byte MaxMsgSize is split into at least two chunks, one per
// message, each encoded message within 4000 bytes. The joined chunks must equal the original data,
// and the change log entry is closed once, after the last chunk.
TEST_F(SessionTest, ChangeLargerThanTheBudgetGoesInChunksOnePerMessage) {
    PhoneIdentity small;
    small.maxMsgSize = 4000;
    ScriptedPhone ph(small);
    engine.RegisterCommunicaton(&ph);
    store.changes.push_back(MemoryStorage::change(SYNC_CHANGELOG_ADD, "G1", 5000));
    ph.then(init()).then(phoneSync());
    for (int i = 0; i < 12; ++i)
        ph.then(ackUntilFinal());
    ASSERT_EQ(engine.SyncProcess(), 1);
    EXPECT_EQ(ph.undecodable(), 0);
    std::string joined;
    int chunks = 0;
    // The PC's change messages start at index 2, after its server Alert and its reply to the
    // phone's first package.
    for (size_t i = 2; i < ph.sent().size(); ++i) {
        const auto adds = commandsOf(ph.sent()[i], SML_PE_ADD);
        ASSERT_LE(adds.size(), 1u) << "one chunk per message";
        if (adds.empty())
            continue;
        const SmlItem_t* item = firstItem(*adds[0]);
        const SmlMetInfMetInf_t* meta = smlPcdata2MetInf(item->meta);
        ASSERT_NE(meta, nullptr);
        // Meta Size appears only on the first chunk, holding the full 5000.
        EXPECT_EQ(meta->size != nullptr, chunks == 0) << "Meta Size only on the first chunk";
        if (chunks == 0) {
            EXPECT_EQ(text(meta->size), "5000");
        }
        EXPECT_LE(ph.sentBytes()[i].size(), 4000u) << "within the phone's MaxMsgSize";
        joined += text(item->data);
        const bool more = (item->flags & SmlMoreData_f) != 0;
        // MoreData stays set until the joined data reaches 5000 bytes.
        EXPECT_EQ(more, joined.size() < 5000) << i;
        ++chunks;
    }
    EXPECT_GE(chunks, 2);
    const std::vector<uint8_t> expected = MemoryStorage::change(SYNC_CHANGELOG_ADD, "G1", 5000).data;
    EXPECT_EQ(joined, std::string(expected.begin(), expected.end()));
    EXPECT_EQ(store.count("UpdateChangelogStatus(G1,4)"), 1) << "closed once, after the last chunk";
    EXPECT_TRUE(store.called("SetMap(LG1,G1)"));
}

// G1 (500 bytes) goes first. G2 (1800 bytes) does not fit in what remains of that 5000-byte
// message and is not its first change, so it is not split. It waits, opens the next message and is
// sent whole, without MoreData.
TEST_F(SessionTest, ChangeThatDoesNotFitAndIsNotFirstWaitsForTheNextMessage) {
    PhoneIdentity small;
    small.maxMsgSize = 5000;
    ScriptedPhone ph(small);
    engine.RegisterCommunicaton(&ph);
    store.changes.push_back(MemoryStorage::change(SYNC_CHANGELOG_ADD, "G1", 500));
    store.changes.push_back(MemoryStorage::change(SYNC_CHANGELOG_ADD, "G2", 1800));
    ph.then(init()).then(phoneSync());
    for (int i = 0; i < 6; ++i)
        ph.then(ackUntilFinal());
    ASSERT_EQ(engine.SyncProcess(), 1);
    // G1 alone fills the first change message, and G2 opens the next.
    const auto first = commandsOf(ph.sent()[2], SML_PE_ADD);
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(text(firstItem(*first[0])->source->locURI), "G1");
    const auto second = commandsOf(ph.sent()[3], SML_PE_ADD);
    ASSERT_EQ(second.size(), 1u);
    EXPECT_EQ(text(firstItem(*second[0])->source->locURI), "G2");
    EXPECT_EQ(firstItem(*second[0])->flags & SmlMoreData_f, 0) << "sent whole once first in its message";
}

// With large objects off, a 5000-byte change can never fit a 4000-byte message. It is reported as
// failed (result 2) and left pending, and G2 is still sent.
TEST_F(SessionTest, WithoutLargeObjectsAChangeThatCanNeverFitIsRefusedNotWaitedFor) {
    profile.m_bLargeObject = 0;
    PhoneIdentity small;
    small.maxMsgSize = 4000;
    ScriptedPhone ph(small);
    engine.RegisterCommunicaton(&ph);
    store.changes.push_back(MemoryStorage::change(SYNC_CHANGELOG_ADD, "BIG", 5000));
    store.changes.push_back(MemoryStorage::change(SYNC_CHANGELOG_ADD, "G2", 100));
    ph.then(init()).then(phoneSync());
    for (int i = 0; i < 4; ++i)
        ph.then(ackUntilFinal());
    ASSERT_EQ(engine.SyncProcess(), 1);
    const auto adds = allSent(ph, SML_PE_ADD);
    ASSERT_EQ(adds.size(), 1u);
    EXPECT_EQ(text(firstItem(*adds[0])->source->locURI), "G2");
    ASSERT_FALSE(results.reports.empty());
    EXPECT_EQ(results.reports[0].itemId, "BIG");
    EXPECT_EQ(results.reports[0].result, 2);
    EXPECT_FALSE(store.called("UpdateChangelogStatus(BIG")) << "still pending for a later session";
}

// A change that cannot be sent fails alone (reported, left pending for a later session) and
// the changes after it still go: one whose data cannot be read, an Add without data, and in
// XML one whose data XML cannot carry (a control byte, text that is not UTF-8).
TEST_F(SessionTest, AChangeThatCannotBeSentFailsAlone) {
    for (SmlEncoding_t encoding : {SML_WBXML, SML_XML}) {
        SCOPED_TRACE(encoding == SML_XML ? "XML" : "WBXML");
        CDeviceProfile p;
        p.m_bWBXML = encoding == SML_WBXML ? 1 : 0;
        ScriptedPhone ph({}, encoding);
        MemoryStorage s;
        RecordingResult r;
        CKeelson12 e;
        wireSession(e, p, ph, r, s);
        s.changes.push_back(MemoryStorage::change(SYNC_CHANGELOG_ADD, "UNREADABLE", 100));
        s.changes.push_back(MemoryStorage::change(SYNC_CHANGELOG_ADD, "EMPTY", 0));
        s.changes.push_back(MemoryStorage::change(SYNC_CHANGELOG_ADD, "LATIN1", 0));
        // A byte that is not valid UTF-8 plus a control byte: XML refuses this change, while WBXML
        // still sends it.
        s.changes.back().data = {'N', ':', 'M', 0xfc, 'l', 'l', 'e', 'r', 0x01};
        s.changes.push_back(MemoryStorage::change(SYNC_CHANGELOG_ADD, "GOOD", 100));
        // The store fails the read of the change at index 0, UNREADABLE.
        s.unreadable = {0};
        ph.then(init()).then(phoneSync());
        for (int i = 0; i < 3; ++i)
            ph.then(ackUntilFinal());
        ASSERT_EQ(e.SyncProcess(), 1);
        std::vector<std::string> sent;
        // The Adds actually sent, by source GUID, in order.
        for (const SmlCommand* add : allSent(ph, SML_PE_ADD))
            sent.push_back(text(firstItem(*add)->source->locURI));
        const std::vector<std::string> expectedSent =
            encoding == SML_XML ? std::vector<std::string>{"GOOD"} : std::vector<std::string>{"LATIN1", "GOOD"};
        EXPECT_EQ(sent, expectedSent);
        std::vector<std::string> failed;
        for (const auto& report : r.reports) {
            if (report.result == kSyncResultFailure)
                failed.push_back(report.itemId);
        }
        std::vector<std::string> expectedFailed = {"UNREADABLE", "EMPTY"};
        if (encoding == SML_XML)
            expectedFailed.push_back("LATIN1");
        EXPECT_EQ(failed, expectedFailed);
        for (const std::string& guid : expectedFailed)
            EXPECT_FALSE(s.called("UpdateChangelogStatus(" + guid)) << guid << " still pending";
        EXPECT_TRUE(s.called("UpdateChangelogStatus(GOOD"));
    }
}

// A phone gets at most ten changes per message; a host that lets the budget decide gets them
// all in one message when they fit.
TEST_F(SessionTest, ChangesPerMessageFollowTheProfilesBound) {
    // 23 deletes with a bound of 10 go 10, 10, 3. A bound of 0 leaves it to the message budget,
    // which takes all 23 at once. A bound of 7 gives 7, 7, 7, 2.
    const struct {
        int32_t bound;
        std::vector<size_t> perMessage;
    } cases[] = {{10, {10, 10, 3}}, {0, {23}}, {7, {7, 7, 7, 2}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bound);
        profile.m_nMaxChangesPerMessage = c.bound;
        MemoryStorage changes;
        for (int i = 0; i < 23; ++i) {
            changes.changes.push_back(
                MemoryStorage::change(SYNC_CHANGELOG_DELETE, "G" + std::to_string(i), 0, "/", "L" + std::to_string(i)));
        }
        ScriptedPhone ph;
        CKeelson12 session;
        wireSession(session, profile, ph, results, changes);
        ph.then(init()).then(phoneSync());
        for (int i = 0; i < 6; ++i)
            ph.then(ackUntilFinal());
        ASSERT_EQ(session.SyncProcess(), 1);
        std::vector<size_t> perMessage;
        for (size_t i = 2; i < ph.sent().size(); ++i) {
            const size_t n = commandsOf(ph.sent()[i], SML_PE_DELETE).size();
            if (n > 0)
                perMessage.push_back(n);
        }
        EXPECT_EQ(perMessage, c.perMessage);
        const auto syncs = allSent(ph, SML_PE_SYNC_START);
        ASSERT_FALSE(syncs.empty());
        // NumberOfChanges is the store's full count, 23, whatever the split.
        EXPECT_EQ(text(syncs[0]->as<SmlSync_t>()->noc), "23");
        EXPECT_EQ(changes.count("GetChangelogCount"), 1) << "asked once";
    }
}

// Two stores with one change each. The first store's Sync fills one message, the second store's
// the next, and only that last message is final. Maps and statuses reach the store that sent each
// change, and the second store saves the anchor N2 its Alert carried.
TEST_F(SessionTest, OneStoreIsServedPerMessageAndFinalComesWithTheLast) {
    MemoryStorage second;
    engine.RegisterSyncItem(&second, nullptr, "./Other", "Other");
    store.changes.push_back(MemoryStorage::change(SYNC_CHANGELOG_ADD, "A1", 10));
    second.changes.push_back(MemoryStorage::change(SYNC_CHANGELOG_ADD, "B1", 10));
    phone.then([](ScriptedPhone& p) {
        PhoneMessage m = p.message();
        acknowledgeAll(p.lastSent(), m);
        m.alert(200, kLocalUri, kRemoteUri, kReset, "N1").alert(200, "./Other", "Other", kReset, "N2").final();
        return PhoneReply::of(m);
    });
    phone.then(phoneSync());
    for (int i = 0; i < 4; ++i)
        phone.then(ackUntilFinal());
    ASSERT_EQ(engine.SyncProcess(), 1);
    const auto first = commandsOf(phone.sent()[2], SML_PE_SYNC_START);
    const auto next = commandsOf(phone.sent()[3], SML_PE_SYNC_START);
    ASSERT_EQ(first.size(), 1u);
    ASSERT_EQ(next.size(), 1u);
    EXPECT_EQ(text(first[0]->as<SmlSync_t>()->source->locURI), kLocalUri);
    EXPECT_EQ(text(next[0]->as<SmlSync_t>()->source->locURI), "./Other");
    EXPECT_FALSE(phone.sent()[2].final);
    EXPECT_TRUE(phone.sent()[3].final);
    EXPECT_TRUE(store.called("SetMap(LA1,A1)"));
    EXPECT_TRUE(second.called("UpdateChangelogStatus(B1,4)")) << "the status reaches the store that sent it";
    EXPECT_EQ(second.savedAnchors.back().second, "N2");
}

// Identifiers longer than 49 characters keep only their last 49. A 60-character GUID goes out as
// its 49 trailing b's and a 60-character LUID as 49 c's, while a 49-character GUID is sent
// unchanged. The phone's Map of the cut GUID still reaches the full GUID.
TEST_F(SessionTest, IdentifiersAreCutToTheirLast49Characters) {
    const std::string guid49(49, 'a');
    const std::string guid60 = std::string(11, 'x') + std::string(49, 'b');
    const std::string luid60 = std::string(11, 'y') + std::string(49, 'c');
    store.changes.push_back(MemoryStorage::change(SYNC_CHANGELOG_ADD, guid49, 5));
    store.changes.push_back(MemoryStorage::change(SYNC_CHANGELOG_ADD, guid60, 5));
    store.changes.push_back(MemoryStorage::change(SYNC_CHANGELOG_REPLACE, "G3", 5, "/", luid60));
    scriptTwoWay();
    ASSERT_EQ(engine.SyncProcess(), 1);
    const auto adds = commandsOf(phone.sent()[2], SML_PE_ADD);
    ASSERT_EQ(adds.size(), 2u);
    EXPECT_EQ(text(firstItem(*adds[0])->source->locURI), guid49);
    EXPECT_EQ(text(firstItem(*adds[1])->source->locURI), std::string(49, 'b'));
    const auto replaces = commandsOf(phone.sent()[2], SML_PE_REPLACE);
    ASSERT_EQ(replaces.size(), 1u);
    EXPECT_EQ(text(firstItem(*replaces[0])->target->locURI), std::string(49, 'c'));
    EXPECT_TRUE(store.called("SetMap(L" + std::string(49, 'b') + "," + guid60 + ")"))
        << "the phone's Map of a cut GUID reaches the whole GUID";
}

// In 1.2 an add names the PC parent F1 as SourceParent and the phone's P1 as TargetParent. A
// session set to 1.1 puts 1.1 in its header and sends no SourceParent.
TEST_F(SessionTest, HierarchicalParentsOnlyInSyncML12) {
    store.luidOfGuid["F1"] = "P1";
    store.changes.push_back(MemoryStorage::change(SYNC_CHANGELOG_ADD, "G1", 5, "F1"));
    scriptTwoWay();
    ASSERT_EQ(engine.SyncProcess(), 1);
    const auto adds = commandsOf(phone.sent()[2], SML_PE_ADD);
    ASSERT_EQ(adds.size(), 1u);
    const SmlItem_t* item = firstItem(*adds[0]);
    ASSERT_NE(item->sourceParent, nullptr);
    EXPECT_EQ(text(item->sourceParent->locURI), "F1");
    ASSERT_NE(item->targetParent, nullptr);
    EXPECT_EQ(text(item->targetParent->locURI), "P1");

    CDeviceProfile p11;
    p11.m_nVersion = kSyncMLVersion11;
    PhoneIdentity id11;
    id11.verDTD = "1.1";
    ScriptedPhone ph(id11);
    MemoryStorage s;
    s.luidOfGuid["F1"] = "P1";
    s.changes.push_back(MemoryStorage::change(SYNC_CHANGELOG_ADD, "G1", 5, "F1"));
    CKeelson12 e;
    e.SetDeviceProfile(&p11);
    e.RegisterCommunicaton(&ph);
    e.RegisterSyncItem(&s, nullptr, kLocalUri, kRemoteUri);
    ph.then(init()).then(phoneSync()).then(ack());
    ASSERT_EQ(e.SyncProcess(), 1);
    EXPECT_EQ(text(ph.sent()[0].header->version), "1.1");
    const auto adds11 = commandsOf(ph.sent()[2], SML_PE_ADD);
    ASSERT_EQ(adds11.size(), 1u);
    EXPECT_EQ(firstItem(*adds11[0])->sourceParent, nullptr);
}

// A phone Alert 224 in its Sync package suspends the session, so the PC sends only its first two
// messages and no Add.
TEST_F(SessionTest, SuspendDuringTheExchangeStopsSending) {
    store.changes.push_back(MemoryStorage::change(SYNC_CHANGELOG_ADD, "G1", 5));
    phone.then(init()).then([](ScriptedPhone& p) {
        PhoneMessage m = p.message();
        acknowledgeAll(p.lastSent(), m);
        m.alertCode(224).sync(kLocalUri, kRemoteUri).endSync().final();
        return PhoneReply::of(m);
    });
    engine.SyncProcess();
    // The count of Send calls the scripted phone received.
    EXPECT_EQ(phone.count("Send"), 2) << "nothing goes out while suspended";
    EXPECT_TRUE(allSent(phone, SML_PE_ADD).empty());
}

// Where the phone's Alerts 224 (suspend) and 225 (resume) leave the session: a suspension
// while logging in is over once the stores are ready; a resumption is answered without the
// PC's Alerts again; during the exchange either one ends the PC's sending.
TEST_F(SessionTest, SuspendAndResumeAlertsSteerTheSession) {
    struct Case {
        const char* name;
        std::vector<int> inFirstPackage;  // item-less Alerts the phone adds to its first package
        std::vector<int> inSyncPackage;   // ... and to its Sync package
        int sends;
        size_t pcAlertsInReply;
        size_t addsSent;
    };
    // During login a suspension ends once the stores are ready: four sends, and the add goes out.
    // A resume there also drops the PC's Alert from its reply. In the Sync package, 224, 225, or
    // both in either order stop the PC after two sends with no add.
    const Case cases[] = {
        {"suspend while logging in", {224}, {}, 4, 1, 1},
        {"resume while logging in", {225}, {}, 4, 0, 1},
        {"suspend during the exchange", {}, {224}, 2, 1, 0},
        {"resume during the exchange", {}, {225}, 2, 1, 0},
        {"suspend and resume in one message", {}, {224, 225}, 2, 1, 0},
        {"resume, then suspend, in one message", {}, {225, 224}, 2, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CDeviceProfile p;
        ScriptedPhone ph;
        MemoryStorage s;
        RecordingResult r;
        CKeelson12 e;
        wireSession(e, p, ph, r, s);
        s.changes.push_back(MemoryStorage::change(SYNC_CHANGELOG_ADD, "G1", 5));
        // The phone's first package: its two-way Alert followed by the case's item-less Alerts.
        const auto firstPackage = [&c](ScriptedPhone& phone) {
            PhoneMessage m = phone.message();
            acknowledgeAll(phone.lastSent(), m);
            m.alert(200, kLocalUri, kRemoteUri, kReset, "20260101T000000Z");
            for (int code : c.inFirstPackage)
                m.alertCode(code);
            return PhoneReply::of(m.final());
        };
        const auto syncPackage = [&c](ScriptedPhone& phone) {
            PhoneMessage m = phone.message();
            acknowledgeAll(phone.lastSent(), m);
            for (int code : c.inSyncPackage)
                m.alertCode(code);
            m.sync(kLocalUri, kRemoteUri).endSync().final();
            return PhoneReply::of(m);
        };
        ph.then(firstPackage).then(syncPackage).then(ack());
        EXPECT_EQ(e.SyncProcess(), 1);
        EXPECT_EQ(ph.count("Send"), c.sends);
        ASSERT_GE(ph.sent().size(), 2u);
        EXPECT_EQ(commandsOf(ph.sent()[1], SML_PE_ALERT).size(), c.pcAlertsInReply);
        EXPECT_EQ(allSent(ph, SML_PE_ADD).size(), c.addsSent);
    }
}

// --- anchors and sync types ---

struct AnchorCase {
    // Phone Alert code, the PC's stored anchor, the Last anchor the phone sends, the expected
    // Status, the PC's answering Alert code, and whether the session falls back to slow.
    const char* name;
    int code;
    const char* stored;
    const char* last;
    int status;
    int pcAlert;
    bool fallback;
};

// Two-way and one-way-from-phone Alerts whose Last differs from the stored anchor get 508, and the
// PC answers with slow Alert 201 and calls Set508Status. Slow and refresh-from-PC Alerts are never
// compared. A stored kReset never matches a real anchor.
TEST_F(SessionTest, AnchorsDecideBetweenNormalAndSlowSync) {
    const AnchorCase cases[] = {
        {"two-way, anchors agree", 200, "20250101T000000Z", "20250101T000000Z", 200, 200, false},
        {"two-way, anchors differ", 200, "20250101T000000Z", "20240101T000000Z", 508, 201, true},
        {"one way from the phone, anchors differ", 202, "A", "B", 508, 201, true},
        {"one way from the PC, anchors agree", 204, "A", "A", 200, 204, false},
        {"slow is never checked", 201, "A", "B", 200, 201, false},
        {"refresh from the PC is never checked", 205, "A", "B", 200, 205, false},
        {"after a failed session", 200, kReset, "20250101T000000Z", 508, 201, true},
    };
    for (const AnchorCase& c : cases) {
        SCOPED_TRACE(c.name);
        CDeviceProfile p;
        ScriptedPhone ph;
        MemoryStorage s;
        CKeelson12 e;
        e.SetDeviceProfile(&p);
        e.RegisterCommunicaton(&ph);
        e.RegisterSyncItem(&s, nullptr, kLocalUri, kRemoteUri);
        s.clientAnchor = c.stored;
        s.serverAnchor = "S-LAST";
        // The phone alerts with the case's code and Last, and with Next set to NEXT-1.
        ph.then(init(c.code, c.last, "NEXT-1")).then(phoneSync()).then(ack());
        ASSERT_EQ(e.SyncProcess(), 1);
        EXPECT_EQ(statusCode(ph, 1, "Alert"), c.status);
        EXPECT_EQ(s.called("Set508Status()"), c.fallback);
        EXPECT_TRUE(s.called("SetDeviceID(IMEI:350000000000001)"));
        const auto alerts = commandsOf(ph.sent()[1], SML_PE_ALERT);
        ASSERT_EQ(alerts.size(), 1u);
        const auto* alert = alerts[0]->as<SmlAlert_t>();
        EXPECT_EQ(text(alert->data), std::to_string(c.pcAlert));
        const SmlMetInfMetInf_t* meta = smlPcdata2MetInf(alert->itemList->item->meta);
        ASSERT_NE(meta, nullptr);
        // The PC's Alert sends the store's server anchor as Last. The saved pair is the PC's new
        // Next and the phone's Next.
        EXPECT_EQ(text(meta->anchor->last), "S-LAST");
        EXPECT_EQ(s.savedAnchors.back().first, text(meta->anchor->next));
        EXPECT_EQ(s.savedAnchors.back().second, "NEXT-1");
        // The change log map gets the code minus 199 (200 gives 1, 204 gives 5), or 2, the slow
        // value, after a fallback.
        EXPECT_TRUE(
            s.called(std::string("InitializeChangelogMap(") + (c.fallback ? "2" : std::to_string(c.code - 199))));
        // The phone gets its anchors back in the Status.
        const auto statuses = statusesOf(ph.sent()[1], "Alert");
        ASSERT_EQ(statuses.size(), 1u);
        ASSERT_NE(statuses[0]->itemList, nullptr);
        // The Status echoes the phone's Next anchor in its item data.
        const SmlMetInfMetInf_t* back = smlPcdata2MetInf(statuses[0]->itemList->item->data);
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(text(back->anchor->next), "NEXT-1");
    }
}

// A slow Alert with a filter hands it to the store. A refusal of 422 becomes the Alert's Status,
// and 0 gives 200.
TEST_F(SessionTest, FilterOfTheAlertGoesToTheStoreAndItsRefusalIsTheStatus) {
    for (int refusal : {0, 422}) {
        SCOPED_TRACE(refusal);
        CDeviceProfile p;
        ScriptedPhone ph;
        MemoryStorage s;
        s.filterResult = refusal;
        CKeelson12 e;
        e.SetDeviceProfile(&p);
        e.RegisterCommunicaton(&ph);
        e.RegisterSyncItem(&s, nullptr, kLocalUri, kRemoteUri);
        ph.then([](ScriptedPhone& p2) {
            PhoneMessage m = p2.message();
            acknowledgeAll(p2.lastSent(), m);
            m.alert(201, kLocalUri, kRemoteUri, "", "N").alertFilter("Subject&iCON;report").final();
            return PhoneReply::of(m);
        });
        ph.then(phoneSync()).then(ack());
        ASSERT_EQ(e.SyncProcess(), 1);
        EXPECT_TRUE(s.called("ApplyFilter()"));
        EXPECT_EQ(statusCode(ph, 1, "Alert"), refusal == 0 ? 200 : refusal);
    }
}

// The first store's anchors agree and the second's do not. The mismatch also turns the
// already-written Status of the first Alert in that message into 508.
TEST_F(SessionTest, MismatchTurnsEarlierAlertStatusesOfTheMessageInto508) {
    MemoryStorage second;
    second.clientAnchor = "OTHER";
    engine.RegisterSyncItem(&second, nullptr, "./Other", "Other");
    store.clientAnchor = "A";
    phone.then([](ScriptedPhone& p) {
        PhoneMessage m = p.message();
        acknowledgeAll(p.lastSent(), m);
        m.alert(200, kLocalUri, kRemoteUri, "A", "N1").alert(200, "./Other", "Other", "A", "N2").final();
        return PhoneReply::of(m);
    });
    phone.then(phoneSync()).then(ack());
    engine.SyncProcess();
    const auto statuses = statusesOf(phone.sent()[1], "Alert");
    ASSERT_EQ(statuses.size(), 2u);
    EXPECT_EQ(text(statuses[0]->data), "508");
    EXPECT_EQ(text(statuses[1]->data), "508");
}

// --- device information ---

TEST_F(SessionTest, GetIsAnsweredWithThePcDeviceInformation) {
    // For WBXML (1) and XML (0), the phone's Put, Get and Results each get 200, and the PC's
    // Results come right after the Status of the Get.
    for (int wbxml : {1, 0}) {
        SCOPED_TRACE(wbxml);
        CDeviceProfile p;
        p.m_bWBXML = wbxml;
        ScriptedPhone ph;
        MemoryStorage s;
        CKeelson12 e;
        e.SetDeviceProfile(&p);
        e.RegisterCommunicaton(&ph);
        e.RegisterSyncItem(&s, nullptr, kLocalUri, kRemoteUri);
        ph.then([](ScriptedPhone& p2) {
            PhoneMessage m = p2.message();
            acknowledgeAll(p2.lastSent(), m);
            m.put("./devinf12").get("./devinf12").results("./devinf12");
            m.alert(200, kLocalUri, kRemoteUri, kReset, "N").final();
            return PhoneReply::of(m);
        });
        ph.then(phoneSync()).then(ack());
        ASSERT_EQ(e.SyncProcess(), 1);
        const SmlMessage& reply = ph.sent()[1];
        EXPECT_EQ(statusCode(ph, 1, "Put"), 200);
        EXPECT_EQ(statusCode(ph, 1, "Get"), 200);
        EXPECT_EQ(statusCode(ph, 1, "Results"), 200);
        // Results follow the Status of the Get.
        size_t getStatus = 0;
        for (size_t i = 0; i < reply.body.size(); ++i) {
            if (reply.body[i].type == SML_PE_STATUS &&
                text(reply.body[i].as<SmlStatus_t>()->cmd) == "Get") {
                getStatus = i;
            }
        }
        ASSERT_LT(getStatus + 1, reply.body.size());
        ASSERT_EQ(reply.body[getStatus + 1].type, SML_PE_RESULTS);
        const auto* results = reply.body[getStatus + 1].as<SmlResults_t>();
        EXPECT_EQ(text(results->cmdRef), "4") << "after the statuses of the server alert and the Put";
        const SmlMetInfMetInf_t* meta = smlPcdata2MetInf(results->meta);
        ASSERT_NE(meta, nullptr);
        EXPECT_EQ(text(meta->type),
                  wbxml ? "application/vnd.syncml-devinf+wbxml" : "application/vnd.syncml-devinf+xml");
        const SmlItem_t* item = results->itemList->item;
        EXPECT_EQ(text(item->source->locURI), "./devinf12");
        const SmlDevInfDevInf_t* devinf = smlPcdata2DevInf(item->data);
        ASSERT_NE(devinf, nullptr);
        EXPECT_EQ(text(devinf->verdtd), "1.2");
        EXPECT_EQ(text(devinf->devid), "PC");
        EXPECT_EQ(text(devinf->devtyp), "PC");
        ASSERT_NE(devinf->datastore, nullptr);
        const SmlDevInfDatastore_t* store0 = devinf->datastore->data;
        EXPECT_EQ(text(store0->sourceref), "Contacts");
        EXPECT_EQ(text(store0->displayname), "Contacts");
        EXPECT_EQ(text(store0->rxpref->cttype), "text/x-vcard");
        EXPECT_EQ(text(store0->txpref->verct), "2.1");
        // The sync types 1..7, listed in order, join to 1234567.
        std::string types;
        for (const SmlPcdataList_t* t = store0->synccap->synctype; t != nullptr; t = t->next)
            types += text(t->data);
        EXPECT_EQ(types, "1234567");
        // Exactly one datastore is described.
        EXPECT_EQ(devinf->datastore->next, nullptr);
    }
}

struct AbortCase {
    const char* name;
    std::function<void(PhoneMessage&)> fill;
    PhoneIdentity identity;
};

// A VerDTD of 1.1 against a 1.2 session, Results for a target other than the DevInf, and an md5
// challenge in hex format each fail the session.
TEST_F(SessionTest, CallbackErrorsFailTheSession) {
    PhoneIdentity v11;
    v11.verDTD = "1.1";
    const AbortCase cases[] = {
        {"VerDTD mismatch", {}, v11},
        {"Results not for the DevInf", [](PhoneMessage& m) { m.results("./other"); }, {}},
        {"nonce of unknown format",
         [](PhoneMessage& m) {
             AuthSpec chal{"syncml:auth-md5", "hex", "0a0b"};
             m.status("1", "0", "SyncHdr", 401, &chal);
         },
         {}},
    };
    for (const AbortCase& c : cases) {
        SCOPED_TRACE(c.name);
        CDeviceProfile p;
        p.m_cAuthType = kAuthMD5;
        ScriptedPhone ph(c.identity);
        MemoryStorage s;
        CKeelson12 e;
        e.SetDeviceProfile(&p);
        e.RegisterCommunicaton(&ph);
        e.RegisterSyncItem(&s, nullptr, kLocalUri, kRemoteUri);
        ph.then([&](ScriptedPhone& p2) {
            PhoneMessage m = p2.message();
            if (c.fill)
                c.fill(m);
            m.alert(200, kLocalUri, kRemoteUri, kReset, "N").final();
            return PhoneReply::of(m);
        });
        EXPECT_EQ(e.SyncProcess(), 0);
        // Only the PC's first message goes out; the broken reply gets no answer.
        EXPECT_EQ(ph.count("Send"), 1) << "nothing answers the broken message";
        // Both anchors are saved as kReset, so the next two-way login falls back to slow.
        EXPECT_EQ(s.savedAnchors.back(), std::make_pair(std::string(kReset), std::string(kReset)));
    }
}

}  // namespace
}  // namespace keelson::testing
