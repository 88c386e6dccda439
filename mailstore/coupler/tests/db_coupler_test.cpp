// CDbCoupler over the in-memory data source: listing, change detection, the pending list, the
// phone's changes, the state tree, filters and whole sessions.
#include "mailstore/coupler/db_coupler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "mailstore/coupler/testing/engine_stand_in.h"
#include "mailstore/coupler/testing/memory_db_action.h"
#include "platform/common/utility.h"
#include "platform/smllib/sml_elements.h"
#include "platform/win/atomic_file.h"
#include "platform/win/testing/scoped_root.h"

namespace {

const std::string kEmailType = "application/vnd.omads-email+xml";

std::vector<std::string> idsOf(const CDbTreeItem& node) {
    std::vector<std::string> ids;
    for (const auto& child : node.children) {
        ids.push_back(child->id);
    }
    return ids;
}

// "TYPE guid" per pending change, in list order.
std::string describe(const std::vector<ChangeLogItem12_>& items) {
    // Indexed directly by changeType, so the order of these names has to match the numeric values
    // of the change-type constants, starting at ADD as zero.
    static const char* names[] = {"ADD", "REPLACE", "DELETE", "MOVE", "NONE"};
    std::string out;
    for (const auto& item : items) {
        // The separator is added only once `out` is non-empty, so a single change reads "MOVE m1"
        // and an empty list yields "", which several tests compare against exactly.
        out += std::string(out.empty() ? "" : ", ") + names[item.changeType] + " " + item.guid;
    }
    return out;
}

// Each test gets its own file directory through `root`, which starts empty
// (NothingTouchesTheDiskBeforeSaveAnchor checks this), and a fresh in-memory source whose root
// folder id is "ROOT".
class CouplerTest : public ::testing::Test {
protected:
    // A coupler for device "IMEI:1", profile "Mail", over `source`.
    std::unique_ptr<CDbCoupler> makeCoupler() {
        // The profile is set before SetDbAction because SetDbAction hands the stored profile on to
        // the source, as SetDbActionHandsTheProfileToTheDataSource shows. The device ID is left
        // for callers to set after Initialize.
        auto coupler = std::make_unique<CDbCoupler>();
        coupler->SetDeviceProfile(nullptr, "Mail");
        coupler->SetDbAction(&source);
        return coupler;
    }

    // One session as the engine runs it, the phone accepting all the PC's changes. Returns them.
    std::vector<ChangeLogItem12_> runSession(SYNC_SYNC_TYPE type, const std::string& anchor) {
        auto coupler = makeCoupler();
        EXPECT_EQ(coupler->Initialize(type), 1);
        coupler->SetDeviceID("IMEI:1");
        std::string server;
        std::string client;
        // The loaded anchors are discarded. The call only keeps the engine's order of steps.
        coupler->LoadAnchor(&server, &client);
        EXPECT_EQ(coupler->InitializeChangelogMap(type), 1);
        auto sent = SendAndConfirmAll(*coupler);
        // Anchor "1" saves the pair "S1"/"C1", which the whole-session test reads back. This save
        // is what writes the files, so a later coupler in the same test starts from this session's
        // state.
        coupler->SaveAnchor("S" + anchor, "C" + anchor);
        return sent;
    }

    // The coupler after a first slow sync of the current data and a two-way session start.
    std::unique_ptr<CDbCoupler> twoWayAfterSlowSync(const std::function<void()>& changeBetween) {
        runSession(SYNC_SLOW, "1");
        changeBetween();
        auto coupler = makeCoupler();
        EXPECT_EQ(coupler->Initialize(SYNC_TWO_WAY), 1);
        coupler->SetDeviceID("IMEI:1");
        EXPECT_EQ(coupler->InitializeChangelogMap(SYNC_TWO_WAY), 1);
        return coupler;
    }

    // Reads every pending entry through GetChangelog in index order. A failing index is reported
    // with its number but is still pushed, so the result always has GetChangelogCount entries.
    std::vector<ChangeLogItem12_> pending(CDbCoupler& coupler) {
        std::vector<ChangeLogItem12_> items;
        const int count = coupler.GetChangelogCount();
        for (int i = 0; i < count; ++i) {
            ChangeLogItem12_ item;
            EXPECT_EQ(coupler.GetChangelog(i, &item), 1) << i;
            items.push_back(item);
        }
        return items;
    }

    platform::testing::ScopedZelRoot root;
    // The coupler reports top-level entries with parent "/" in its pending list, while the source,
    // and the entries booked for the phone's adds, use this "ROOT" id.
    MemoryDbAction source{"ROOT"};
};

// --- Listing the data source -------------------------------------------------------------

TEST_F(CouplerTest, LoadAllDataListsTheTreeLastChildFirst) {
    source.AddFolder("ROOT", "Inbox");
    source.AddMessage("Inbox", "m1");
    source.AddMessage("Inbox", "m2");
    source.AddFolder("ROOT", "Sent");
    auto coupler = makeCoupler();
    ASSERT_EQ(coupler->Initialize(SYNC_TWO_WAY), 1);
    EXPECT_EQ(coupler->CurrentRoot().id, "ROOT");
    EXPECT_EQ(coupler->CurrentRoot().value, "root");
    // The listing gives a folder's children last-added first. Sent precedes Inbox here, which is
    // why Inbox is children[1] on the next line.
    EXPECT_EQ(idsOf(coupler->CurrentRoot()), (std::vector<std::string>{"Sent", "Inbox"}));
    EXPECT_EQ(idsOf(*coupler->CurrentRoot().children[1]), (std::vector<std::string>{"m2", "m1"}));
    // A two-way Initialize leaves both the coupler's slow-sync flag and the source's m_nSlowSync
    // at zero.
    EXPECT_EQ(coupler->SlowSyncFlag(), 0);
    EXPECT_EQ(source.m_nSlowSync, 0);
}

TEST_F(CouplerTest, LoadAllDataFailsWithTheDataSource) {
    source.AddFolder("ROOT", "Inbox");
    auto coupler = makeCoupler();
    // FailNext arms a single failure of the named source operation. The first Initialize fails
    // while getting the root, and the second fails while listing children.
    source.FailNext(MemoryDbAction::Op::kGetRoot, 0);
    EXPECT_EQ(coupler->Initialize(SYNC_TWO_WAY), 0);
    source.FailNext(MemoryDbAction::Op::kGetSubItems, 0);
    EXPECT_EQ(coupler->Initialize(SYNC_SLOW), 0);
    EXPECT_EQ(coupler->SlowSyncFlag(), 1) << "set before listing, never cleared";
    // The armed failures are used up, so this listing succeeds, but the flag set by the failed
    // slow Initialize stays at 1.
    EXPECT_EQ(coupler->Initialize(SYNC_TWO_WAY), 1);
    EXPECT_EQ(coupler->SlowSyncFlag(), 1);
    EXPECT_EQ(source.m_nSlowSync, 1);
    // A coupler that was never given a data source fails to initialize.
    CDbCoupler noSource;
    EXPECT_EQ(noSource.Initialize(SYNC_TWO_WAY), 0);
}

TEST_F(CouplerTest, SetDbActionHandsTheProfileToTheDataSource) {
    CDbCoupler coupler;
    int fakeProfile = 0;
    // Only the address of `fakeProfile` is compared on the last line of this test, so any object
    // serves as the profile.
    coupler.SetDeviceProfile(reinterpret_cast<CDeviceProfile*>(&fakeProfile), "Mail");
    coupler.SetDbAction(&source);
    EXPECT_EQ(source.lastConfig, &fakeProfile);
}

// --- Change detection --------------------------------------------------------------------

TEST_F(CouplerTest, SlowSyncWithAnEmptyStateTreeAddsEverythingFoldersOutsideIn) {
    // The tree has A/A1/A11 holding m3, m1 at the root, and B holding m2: four folders plus three
    // messages make the 7 entries expected below.
    source.AddFolder("ROOT", "A");
    source.AddFolder("A", "A1");
    source.AddFolder("A1", "A11");
    source.AddMessage("A11", "m3");
    source.AddMessage("ROOT", "m1");
    source.AddFolder("ROOT", "B");
    source.AddMessage("B", "m2");
    auto coupler = makeCoupler();
    ASSERT_EQ(coupler->Initialize(SYNC_SLOW), 1);
    coupler->SetDeviceID("IMEI:1");
    ASSERT_EQ(coupler->InitializeChangelogMap(SYNC_SLOW), 1);
    auto items = pending(*coupler);
    ASSERT_EQ(items.size(), 7u);
    std::map<std::string, size_t> at;
    for (size_t i = 0; i < items.size(); ++i) {
        EXPECT_EQ(items[i].changeType, SYNC_CHANGELOG_ADD) << items[i].guid;
        at[items[i].guid] = i;
    }
    // Each parent folder is added before its subfolder, so the phone can create them in order.
    EXPECT_LT(at["A"], at["A1"]);
    EXPECT_LT(at["A1"], at["A11"]);
    for (const char* folder : {"A", "A1", "A11", "B"}) {
        EXPECT_LT(at[folder], at["m1"]) << "folders come first";
    }
    // The top-level parent is sent as "/" and not as the source's "ROOT".
    EXPECT_EQ(items[at["A"]].parentGuid, "/");
    EXPECT_EQ(items[at["A"]].mimeType, kFolderMimeType);
    EXPECT_EQ(items[at["m2"]].parentGuid, "B");
    EXPECT_EQ(items[at["m2"]].mimeType, kEmailType);
    // The in-memory source gives a message added by id X the content "message X", and that content
    // travels in the entry's data.
    EXPECT_EQ(std::string(items[at["m2"]].data.begin(), items[at["m2"]].data.end()), "message m2");
}

TEST_F(CouplerTest, NothingChangedSendsNothing) {
    source.AddFolder("ROOT", "A");
    source.AddMessage("A", "m1");
    auto coupler = twoWayAfterSlowSync([] {});
    EXPECT_EQ(coupler->GetChangelogCount(), 0);
    EXPECT_EQ(coupler->GetLuidFromGuid("m1"), "Lm1");
}

TEST_F(CouplerTest, AMovedMessageIsOneMove) {
    source.AddFolder("ROOT", "A");
    source.AddFolder("ROOT", "B");
    source.AddMessage("A", "m1");
    // Relocate changes only the parent, so the detection yields a single MOVE carrying both
    // parents and the old LUID, with no sub-replace attached.
    auto coupler = twoWayAfterSlowSync([&] { source.Relocate("m1", "B"); });
    auto items = pending(*coupler);
    ASSERT_EQ(describe(items), "MOVE m1");
    EXPECT_EQ(items[0].parentGuid, "B");
    EXPECT_EQ(items[0].oldParentGuid, "A");
    EXPECT_EQ(items[0].luid, "Lm1");
    EXPECT_EQ(coupler->FindSubReplace("m1"), nullptr);
}

TEST_F(CouplerTest, AMovedAndChangedMessageAlsoSendsAReplace) {
    source.AddFolder("ROOT", "A");
    source.AddFolder("ROOT", "B");
    source.AddMessage("A", "m1");
    auto coupler = twoWayAfterSlowSync([&] {
        source.Relocate("m1", "B");
        // Changing the content as well adds a REPLACE after the MOVE. That REPLACE is the move's
        // sub-replace that FindSubReplace returns.
        source.Touch("m1", "edited");
    });
    auto items = pending(*coupler);
    ASSERT_EQ(describe(items), "MOVE m1, REPLACE m1");
    EXPECT_EQ(items[0].oldParentGuid, "A");
    EXPECT_EQ(items[1].parentGuid, "B");
    EXPECT_EQ(items[1].luid, "Lm1");
    EXPECT_EQ(std::string(items[1].data.begin(), items[1].data.end()), "edited");
    CChangelogItem* entry = nullptr;
    // While the sub-replace is pending, DoesMoveReplConflict returns 1 and hands back that entry.
    // Once its status is set to NONE it returns 0, and an unknown GUID gives 0 from the status
    // update.
    EXPECT_EQ(coupler->DoesMoveReplConflict("m1", &entry), 1);
    EXPECT_EQ(entry, coupler->FindSubReplace("m1"));
    EXPECT_EQ(coupler->UpdateSubReplChangeLogStatus("m1", SYNC_CHANGELOG_NONE), 1);
    EXPECT_EQ(coupler->DoesMoveReplConflict("m1", &entry), 0);
    EXPECT_EQ(coupler->UpdateSubReplChangeLogStatus("zz", SYNC_CHANGELOG_NONE), 0);
}

TEST_F(CouplerTest, ADeletedFolderIsOneDelete) {
    source.AddFolder("ROOT", "A");
    source.AddFolder("A", "A1");
    source.AddMessage("A1", "m1");
    source.AddMessage("A", "m2");
    source.AddMessage("ROOT", "m3");
    // Removing A from the source takes A1, m1 and m2 with it. Only the folder's DELETE is sent,
    // with no data, and the entries inside stay in the change log with type NONE.
    auto coupler = twoWayAfterSlowSync([&] { source.Remove("A"); });
    auto items = pending(*coupler);
    ASSERT_EQ(describe(items), "DELETE A");
    EXPECT_EQ(items[0].luid, "LA");
    EXPECT_TRUE(items[0].data.empty());
    for (const char* inside : {"A1", "m1", "m2"}) {
        ASSERT_NE(coupler->FindChangelog(inside), nullptr) << inside;
        EXPECT_EQ(coupler->FindChangelog(inside)->type, SYNC_CHANGELOG_NONE) << inside;
    }
    // Confirmed by the phone: the folder's entries go with it, and so does its state.
    SendAndConfirmAll(*coupler);
    for (const char* gone : {"A", "A1", "m1", "m2"}) {
        EXPECT_EQ(coupler->FindChangelog(gone), nullptr) << gone;
    }
    // After confirmation, only m3 is left at the top of the state tree.
    EXPECT_EQ(idsOf(coupler->StateRoot()), (std::vector<std::string>{"m3"}));
}

TEST_F(CouplerTest, DeletedAndRecreatedUnchangedSendsNothing) {
    source.AddFolder("ROOT", "A");
    source.AddMessage("A", "m1");
    source.AddMessage("A", "m2");
    auto coupler = twoWayAfterSlowSync([&] {
        // The value is the item's change key. Restoring m1's old key makes its delete-and-add
        // invisible, while m2 comes back under the same GUID and folder with a new key and so
        // shows as a REPLACE.
        const std::string key = source.ValueOf("m1");
        source.Remove("m1");
        source.AddMessage("A", "m1");
        source.SetValue("m1", key);  // the same content again
        source.Remove("m2");
        source.AddMessage("A", "m2");  // re-created with other content
    });
    EXPECT_EQ(describe(pending(*coupler)), "REPLACE m2");

    // The same through the merge: a delete and an add of one item in one folder cancel out.
    int moved = 0;
    // Neither the m1 pair nor the m9 pair leaves anything in the pending list, so it reads exactly
    // as before.
    coupler->AddChangelog("A", "m1", SYNC_CHANGELOG_DELETE, "k", 0, &moved);
    coupler->AddChangelog("/", "m9", SYNC_CHANGELOG_ADD, "k", 0, &moved);
    coupler->AddChangelog("ROOT", "m9", SYNC_CHANGELOG_DELETE, "k", 0, &moved);
    coupler->AddChangelog("A", "m1", SYNC_CHANGELOG_ADD, "k", 0, &moved);
    EXPECT_EQ(describe(pending(*coupler)), "REPLACE m2");
}

TEST_F(CouplerTest, AddsReplacesAndDeletesOfATwoWaySession) {
    source.AddFolder("ROOT", "A");
    source.AddMessage("A", "m1");
    source.AddMessage("A", "m2");
    auto coupler = twoWayAfterSlowSync([&] {
        source.Touch("m1");
        source.Remove("m2");
        source.AddFolder("A", "A1");
        source.AddMessage("A1", "m3");
    });
    auto items = pending(*coupler);
    // Non-folders in change-log order: the listing gives a folder's children last first.
    EXPECT_EQ(describe(items), "ADD A1, DELETE m2, REPLACE m1, ADD m3");
    // m3 is filed under the new folder A1, and the DELETE of m2 still carries the LUID the phone
    // confirmed for it.
    EXPECT_EQ(items[3].parentGuid, "A1");
    EXPECT_EQ(items[1].luid, "Lm2");
}

// --- Pending list and GetChangelog -------------------------------------------------------

TEST_F(CouplerTest, GetChangelogOutsideTheListOrWithoutDataGivesZero) {
    source.AddMessage("ROOT", "m1");
    auto coupler = makeCoupler();
    ASSERT_EQ(coupler->Initialize(SYNC_SLOW), 1);
    coupler->InitializeChangelogMap(SYNC_SLOW);
    ASSERT_EQ(coupler->GetChangelogCount(), 1);
    ChangeLogItem12_ item;
    // Indexes -1 and 1 both fall outside a one-entry list.
    EXPECT_EQ(coupler->GetChangelog(-1, &item), 0);
    EXPECT_EQ(coupler->GetChangelog(1, &item), 0);
    source.FailNext(MemoryDbAction::Op::kGetItem, 0);
    // A failing GetItem on the source makes GetChangelog return 0, but the entry stays listed, so
    // the retry on the next line succeeds.
    EXPECT_EQ(coupler->GetChangelog(0, &item), 0);
    EXPECT_EQ(coupler->GetChangelog(0, &item), 1);
}

TEST_F(CouplerTest, AnEntryRemovedWhileListedIsSkippedNotFreed) {
    source.AddFolder("ROOT", "A");
    source.AddMessage("A", "m1");
    source.AddMessage("A", "m2");
    auto coupler = twoWayAfterSlowSync([&] {
        source.Touch("m1");
        source.Touch("m2");
    });
    ASSERT_EQ(coupler->GetChangelogCount(), 2);
    // The test does not fix the order of m1 and m2, so the indexes used below are taken from the
    // actual pending list.
    const bool m1First = coupler->PendingList()[0]->guid == "m1";
    // The phone deletes m1 before the PC has sent its replace.
    EXPECT_EQ(coupler->DeleteItem("m1"), 200);
    ChangeLogItem12_ m1;
    ChangeLogItem12_ m2;
    EXPECT_EQ(coupler->GetChangelog(m1First ? 0 : 1, &m1), 1);
    EXPECT_EQ(m1.guid, "m1");
    EXPECT_EQ(m1.changeType, SYNC_CHANGELOG_NONE);
    EXPECT_EQ(coupler->GetChangelog(m1First ? 1 : 0, &m2), 1);
    EXPECT_EQ(m2.guid, "m2");
    EXPECT_EQ(m2.changeType, SYNC_CHANGELOG_REPLACE);
}

// --- Look-ups and the LUID map -----------------------------------------------------------

TEST_F(CouplerTest, LuidAndGuidLookups) {
    // This coupler has no data source; AddChangelog alone creates entries that have no LUID yet.
    CDbCoupler coupler;
    int moved = 0;
    coupler.AddChangelog("P", "g1", SYNC_CHANGELOG_ADD, "k", 0, &moved);
    coupler.AddChangelog("P", "g2", SYNC_CHANGELOG_ADD, "k", 0, &moved);
    // "/" maps to itself in both directions. Unmapped entries have an empty LUID, and looking up
    // the empty LUID still finds nothing.
    EXPECT_EQ(coupler.GetLuidFromGuid("/"), "/");
    EXPECT_EQ(coupler.GetLuidFromGuid("g1"), "");
    EXPECT_EQ(coupler.GetLuidFromGuid("nope"), "");
    EXPECT_EQ(coupler.GetGuidFromLuid("/"), "/");
    EXPECT_EQ(coupler.GetGuidFromLuid("77"), "");
    EXPECT_EQ(coupler.GetGuidFromLuid(""), "") << "an empty LUID names no unmapped entry";
    // SetMap succeeds only for a GUID that already has an entry, so "nope" gives 0.
    EXPECT_EQ(coupler.SetMap("77", "g2"), 1);
    EXPECT_EQ(coupler.SetMap("78", "nope"), 0);
    EXPECT_EQ(coupler.GetGuidFromLuid("77"), "g2");
    EXPECT_EQ(coupler.GetLuidFromGuid("g2"), "77");
    // DeleteMap succeeds once. Afterwards the LUID no longer resolves, and a second call gives 0.
    EXPECT_EQ(coupler.DeleteMap("g2"), 1);
    EXPECT_EQ(coupler.DeleteMap("g2"), 0);
    EXPECT_EQ(coupler.GetGuidFromLuid("77"), "");
}

TEST_F(CouplerTest, StatusUpdatesAndConflicts) {
    CDbCoupler coupler;
    int moved = 0;
    coupler.AddChangelog("P", "add", SYNC_CHANGELOG_ADD, "k", 0, &moved);
    coupler.AddChangelog("P", "rep", SYNC_CHANGELOG_REPLACE, "k", 0, &moved);
    // The pointer starts as a non-null sentinel so the test can see DoesConflict overwrite it. It
    // is filled even when the result is 0, and set to null for an unknown GUID.
    CChangelogItem* entry = reinterpret_cast<CChangelogItem*>(1);
    EXPECT_EQ(coupler.DoesConflict("add", &entry), 0) << "an add is no conflict";
    EXPECT_EQ(entry, coupler.FindChangelog("add"));
    // A pending REPLACE is a conflict until its status becomes NONE.
    EXPECT_EQ(coupler.DoesConflict("rep", &entry), 1);
    EXPECT_EQ(coupler.DoesConflict("none", &entry), 0);
    EXPECT_EQ(entry, nullptr);
    EXPECT_EQ(coupler.UpdateChangelogStatus("rep", SYNC_CHANGELOG_NONE), 1);
    EXPECT_EQ(coupler.DoesConflict("rep", &entry), 0);
    EXPECT_EQ(coupler.UpdateChangelogStatus("none", SYNC_CHANGELOG_NONE), 0);
    // Setting an entry's status to DELETE removes the entry from the change log.
    EXPECT_EQ(coupler.UpdateChangelogStatus("add", SYNC_CHANGELOG_DELETE), 1);
    EXPECT_EQ(coupler.FindChangelog("add"), nullptr);
}

// --- The phone's changes -----------------------------------------------------------------

TEST_F(CouplerTest, PhoneChangesReachTheDataSourceAndTheBookkeeping) {
    source.AddFolder("ROOT", "A");
    source.AddFolder("ROOT", "B");
    source.AddMessage("A", "m1");
    source.AddMessage("A", "m2");
    auto coupler = twoWayAfterSlowSync([] {});
    ASSERT_EQ(coupler->GetChangelogCount(), 0);

    const std::string body = "from the phone";
    std::string guid;
    // An add under "/" lands under the source's ROOT and returns 201 together with the new GUID.
    // The entry is booked as NONE with parent "ROOT", so it is never sent back.
    EXPECT_EQ(coupler->AddItem(kEmailType, "/", reinterpret_cast<const uint8_t*>(body.data()), body.size(), &guid),
              201);
    EXPECT_EQ(source.ParentOf(guid), "ROOT");
    ASSERT_NE(coupler->FindChangelog(guid), nullptr);
    EXPECT_EQ(coupler->FindChangelog(guid)->type, SYNC_CHANGELOG_NONE);
    EXPECT_EQ(coupler->FindChangelog(guid)->parentGuid, "ROOT");
    EXPECT_NE(coupler->StateRoot().FindById(guid), nullptr);

    // After a replace, both the change log's value and the state tree's value equal the source's
    // new key, so the next session sees no difference.
    EXPECT_EQ(coupler->ReplaceItem("A", kEmailType, "m1", reinterpret_cast<const uint8_t*>("x"), 1), 200);
    EXPECT_EQ(source.ContentOf("m1"), "x");
    EXPECT_EQ(coupler->FindChangelog("m1")->value, source.ValueOf("m1"));
    EXPECT_EQ(coupler->StateRoot().FindById("m1")->value, source.ValueOf("m1"));

    // A move updates the parent in the source, in the change log entry and in the state tree
    // alike.
    EXPECT_EQ(coupler->MoveItem("B", kEmailType, "m2"), 200);
    EXPECT_EQ(source.ParentOf("m2"), "B");
    EXPECT_EQ(coupler->FindChangelog("m2")->parentGuid, "B");
    EXPECT_EQ(idsOf(*coupler->StateRoot().FindById("B")), (std::vector<std::string>{"m2"}));

    // Deleting folder A removes m1 from the source, and both leave the change log and the state
    // tree.
    EXPECT_EQ(coupler->DeleteItem("A"), 200);
    EXPECT_FALSE(source.Has("m1"));
    EXPECT_EQ(coupler->FindChangelog("A"), nullptr);
    EXPECT_EQ(coupler->FindChangelog("m1"), nullptr) << "the folder's contents leave the change log too";
    EXPECT_EQ(coupler->StateRoot().FindById("A"), nullptr);

    // The phone's changes are in step: a new session finds nothing to send.
    coupler->SaveAnchor("S2", "C2");
    auto next = makeCoupler();
    ASSERT_EQ(next->Initialize(SYNC_TWO_WAY), 1);
    next->SetDeviceID("IMEI:1");
    next->InitializeChangelogMap(SYNC_TWO_WAY);
    EXPECT_EQ(describe(pending(*next)), "");
}

struct PhoneFailure {
    const char* name;
    MemoryDbAction::Op op;
    int status;
};

TEST_F(CouplerTest, PhoneChangeStatusesPassThroughAndOnlySuccessIsBookedKept) {
    source.AddFolder("ROOT", "A");
    source.AddMessage("A", "m1");
    auto coupler = twoWayAfterSlowSync([] {});
    // An unknown GUID gives 211 for a delete but 404 for a move.
    EXPECT_EQ(coupler->DeleteItem("unknown"), 211);
    EXPECT_EQ(coupler->MoveItem("A", kEmailType, "unknown"), 404);

    const std::vector<PhoneFailure> failures = {
        {"add", MemoryDbAction::Op::kAdd, 500},
        {"replace", MemoryDbAction::Op::kReplace, 500},
        {"delete", MemoryDbAction::Op::kDelete, 500},
        {"move", MemoryDbAction::Op::kMove, 418},
    };
    // In each case the source's status comes back unchanged, and the bookkeeping stays as it was:
    // two entries (A and m1), m1 still in A, and a state value equal to the source's.
    for (const PhoneFailure& f : failures) {
        source.FailNext(f.op, f.status);
        std::string guid;
        // A one-byte payload, used only by the add and replace calls.
        const auto* data = reinterpret_cast<const uint8_t*>("d");
        int status = 0;
        switch (f.op) {
            case MemoryDbAction::Op::kAdd:
                status = coupler->AddItem(kEmailType, "A", data, 1, &guid);
                break;
            case MemoryDbAction::Op::kReplace:
                status = coupler->ReplaceItem("A", kEmailType, "m1", data, 1);
                break;
            case MemoryDbAction::Op::kDelete:
                status = coupler->DeleteItem("m1");
                break;
            // This branch covers the kMove row.
            default:
                status = coupler->MoveItem("/", kEmailType, "m1");
                break;
        }
        EXPECT_EQ(status, f.status) << f.name;
        EXPECT_EQ(coupler->Changelog().size(), 2u) << f.name;
        EXPECT_EQ(coupler->FindChangelog("m1")->parentGuid, "A") << f.name;
        EXPECT_EQ(coupler->StateRoot().FindById("m1")->value, source.ValueOf("m1")) << f.name;
    }
}

TEST_F(CouplerTest, AMoveThatRenumbersKeepsTheEntryUnderItsOldGuid) {
    source.AddFolder("ROOT", "A");
    source.AddFolder("ROOT", "B");
    source.AddMessage("A", "m1");
    auto coupler = twoWayAfterSlowSync([] {});
    // With renumberOnMove set, the source gives the moved item a new GUID, which is read back as
    // B's only child.
    source.renumberOnMove = true;
    ASSERT_EQ(coupler->MoveItem("B", kEmailType, "m1"), 200);
    const std::string newGuid = source.ChildrenOf("B").at(0);
    // The entry is still found under the key "m1", but its guid field now holds the new GUID, so a
    // status update by "m1" misses.
    CChangelogItem* entry = coupler->FindChangelog("m1");
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->guid, newGuid);
    EXPECT_EQ(entry->parentGuid, "B");
    EXPECT_EQ(coupler->UpdateChangelogStatus("m1", SYNC_CHANGELOG_NONE), 0) << "filed under an id it no longer has";
    EXPECT_EQ(idsOf(*coupler->StateRoot().FindById("B")), (std::vector<std::string>{newGuid}));

    // After the save, the next load files it under the new GUID and nothing is sent.
    coupler->SaveAnchor("S2", "C2");
    auto next = makeCoupler();
    ASSERT_EQ(next->Initialize(SYNC_TWO_WAY), 1);
    next->SetDeviceID("IMEI:1");
    next->InitializeChangelogMap(SYNC_TWO_WAY);
    // The reload keys the entry by its new GUID but keeps the LUID the phone knows, so the phone
    // is told of no change.
    EXPECT_EQ(next->GetLuidFromGuid(newGuid), "Lm1");
    EXPECT_EQ(describe(pending(*next)), "");
}

// --- The state tree ----------------------------------------------------------------------

TEST_F(CouplerTest, UpdateDBStatusAppliesCarriedOutChanges) {
    CDbCoupler coupler;  // state root "/"
    // An item with the folder MIME type becomes a node with isFolder set. The add under the
    // unknown parent "nowhere" leaves the tree untouched.
    coupler.UpdateDBStatus("/", kFolderMimeType, "F", "f1", SYNC_CHANGELOG_ADD, "", "F");
    coupler.UpdateDBStatus("/", kEmailType, "m", "k1", SYNC_CHANGELOG_ADD, "", "m");
    coupler.UpdateDBStatus("nowhere", kEmailType, "x", "k", SYNC_CHANGELOG_ADD, "", "x");
    CDbTreeItem& root = coupler.StateRoot();
    EXPECT_EQ(idsOf(root), (std::vector<std::string>{"F", "m"}));
    EXPECT_EQ(root.FindById("F")->isFolder, 1);

    // A move whose old parent is "/" takes the node out of the root.
    EXPECT_EQ(coupler.UpdateDBStatus("F", kEmailType, "m2", "k9", SYNC_CHANGELOG_MOVE, "/", "m"), 1);
    // The node leaves the root and sits in F under the id m2, still carrying its old key k1 rather
    // than the k9 passed in.
    EXPECT_EQ(idsOf(root), (std::vector<std::string>{"F"}));
    EXPECT_EQ(idsOf(*root.FindById("F")), (std::vector<std::string>{"m2"}));
    EXPECT_EQ(root.FindById("m2")->value, "k1") << "a move keeps the change key";

    // A replace overwrites the stored key.
    coupler.UpdateDBStatus("F", kEmailType, "m2", "k2", SYNC_CHANGELOG_REPLACE, "", "m2");
    EXPECT_EQ(root.FindById("m2")->value, "k2");

    // A folder never moves into itself.
    coupler.UpdateDBStatus("F", kFolderMimeType, "F", "f1", SYNC_CHANGELOG_MOVE, "/", "F");
    EXPECT_EQ(idsOf(root), (std::vector<std::string>{"F"}));

    // Deleting F removes it along with its child m2. Deleting the now missing F again still
    // returns 1.
    coupler.UpdateDBStatus("/", "", "F", "", SYNC_CHANGELOG_DELETE, "", "F");
    EXPECT_TRUE(root.children.empty());
    EXPECT_EQ(coupler.UpdateDBStatus("/", "", "F", "", SYNC_CHANGELOG_DELETE, "", "F"), 1);
}

// --- Sync types --------------------------------------------------------------------------

TEST_F(CouplerTest, RefreshFromClientEmptiesTheStoreAndRecordsThePhonesItems) {
    source.AddFolder("ROOT", "A");
    source.AddMessage("A", "m1");
    runSession(SYNC_SLOW, "1");

    auto coupler = makeCoupler();
    // A refresh from the client empties the source through a single deleteAll, and nothing is
    // pending for the phone.
    ASSERT_EQ(coupler->Initialize(SYNC_REFRESH_FROM_CLIENT), 1);
    coupler->SetDeviceID("IMEI:1");
    ASSERT_EQ(coupler->InitializeChangelogMap(SYNC_REFRESH_FROM_CLIENT), 1);
    EXPECT_EQ(source.deleteAllCalls, 1);
    EXPECT_TRUE(source.ChildrenOf("ROOT").empty());
    EXPECT_EQ(coupler->GetChangelogCount(), 0);
    std::string guid;
    // The phone's item is stored, mapped to LUID P1, and saved, so the following two-way session
    // recognises it.
    ASSERT_EQ(coupler->AddItem(kEmailType, "/", reinterpret_cast<const uint8_t*>("p"), 1, &guid), 201);
    coupler->SetMap("P1", guid);
    coupler->SaveAnchor("S2", "C2");

    // The next two-way session knows the phone's item: nothing goes back to the phone.
    EXPECT_EQ(describe(runSession(SYNC_TWO_WAY, "3")), "");
}

TEST_F(CouplerTest, AnchorMismatchReloadsTheTreeBeforeBuildingTheChangeLog) {
    source.AddMessage("ROOT", "m1");
    auto coupler = makeCoupler();
    ASSERT_EQ(coupler->Initialize(SYNC_TWO_WAY), 1);
    coupler->SetDeviceID("IMEI:1");
    // m2 exists only in the source and not in the tree listed by Initialize.
    source.AddMessage("ROOT", "m2");  // arrives after the first listing
    coupler->Set508Status();
    // After Set508Status, InitializeChangelogMap lists the tree again and treats the session as
    // slow even though Initialize was two-way. Both messages come out as ADDs, last-added first.
    ASSERT_EQ(coupler->InitializeChangelogMap(SYNC_SLOW), 1);
    EXPECT_EQ(coupler->SlowSyncFlag(), 1);
    EXPECT_EQ(describe(pending(*coupler)), "ADD m2, ADD m1");
}

// --- Filters -----------------------------------------------------------------------------

CFilterCheckFieldData sizeValue(int64_t size) {
    // A number value under the keyword "Size", which the filter's "Size&LT;100" condition is
    // checked against.
    CFilterCheckFieldData value;
    value.m_strKeyword = "Size";
    value.m_nDataType = FILTER_DATA_TYPE_NUMBER;
    value.m_nNumberValue = size;
    return value;
}

// A toolkit Filter with a record part "Size&LT;100" and the given filter type.
struct ToolkitFilter {
    // The toolkit structures are linked as filter → record → item, holding the condition text as
    // pcdata. A null type gives a filter that FilterNotInclusive reports as 1.
    explicit ToolkitFilter(const char* type) {
        filter.record = &record;
        record.item = &item;
        item.data = smlString2Pcdata("Size&LT;100");
        filter.filterType = type != nullptr ? smlString2Pcdata(type) : nullptr;
    }
    ~ToolkitFilter() {
        smlFreePcdata(item.data);
        smlFreePcdata(filter.filterType);
    }
    // The toolkit structures are value-initialised so that fields which are not set stay null. The
    // record and item are members, so the pointers linked in the constructor remain valid for the
    // object's lifetime.
    SmlFilter_t filter{};
    SmlRecord_t record{};
    SmlItem_t item{};
};

TEST_F(CouplerTest, AnInclusiveFilterHoldsBackAddsOutsideIt) {
    source.AddFolder("ROOT", "A");
    source.AddMessage("A", "small");
    source.AddMessage("A", "big");
    source.SetFilteringValues("small", {sizeValue(10)});
    source.SetFilteringValues("big", {sizeValue(1000)});
    auto coupler = makeCoupler();
    ASSERT_EQ(coupler->Initialize(SYNC_SLOW), 1);
    // The keyword has to be registered before ApplyFilter. AFilterThatDoesNotParseAnswersItsStatus
    // shows that without it the result is 415.
    coupler->RegisterRecordKeyword(FILTER_DATA_TYPE_NUMBER, "Size");
    ToolkitFilter filter("INCLUSIVE");
    ASSERT_EQ(coupler->ApplyFilter(&filter.filter), 0);
    EXPECT_EQ(coupler->FilterActive(), 1);
    EXPECT_EQ(coupler->FilterNotInclusive(), 0);
    coupler->InitializeChangelogMap(SYNC_SLOW);
    // "big" fails Size<100, so its ADD is held back from the pending list while A and small are
    // sent.
    EXPECT_EQ(describe(pending(*coupler)), "ADD A, ADD small");
    EXPECT_NE(coupler->FindChangelog("big"), nullptr) << "kept in the change log, only not sent";
}

TEST_F(CouplerTest, AnExclusiveFilterDropsItemsOutsideItFromTheTree) {
    source.AddFolder("ROOT", "A");
    source.AddMessage("A", "small");
    source.AddMessage("A", "big");
    source.SetFilteringValues("small", {sizeValue(10)});
    source.SetFilteringValues("big", {sizeValue(1000)});
    auto coupler = makeCoupler();
    coupler->RegisterRecordKeyword(FILTER_DATA_TYPE_NUMBER, "Size");
    ToolkitFilter filter(nullptr);
    // This filter is applied before Initialize, so "big" is dropped while the tree is listed and
    // never reaches the current tree.
    ASSERT_EQ(coupler->ApplyFilter(&filter.filter), 0);
    EXPECT_EQ(coupler->FilterNotInclusive(), 1);
    ASSERT_EQ(coupler->Initialize(SYNC_SLOW), 1);
    EXPECT_EQ(idsOf(*coupler->CurrentRoot().FindById("A")), (std::vector<std::string>{"small"}));
}

TEST_F(CouplerTest, AFilterThatDoesNotParseAnswersItsStatus) {
    auto coupler = makeCoupler();  // "Size" not registered
    ToolkitFilter filter("INCLUSIVE");
    EXPECT_EQ(coupler->ApplyFilter(&filter.filter), 415);
}

// --- Whole sessions ----------------------------------------------------------------------

TEST_F(CouplerTest, TwoWaySessionAfterASlowSyncSendsTheRightChangesAndSavesInStep) {
    // Three folders and four messages make the 7 changes of the first slow session.
    source.AddFolder("ROOT", "Inbox");
    source.AddFolder("ROOT", "Old");
    source.AddFolder("Old", "Older");
    source.AddMessage("Older", "o1");
    source.AddMessage("Inbox", "i1");
    source.AddMessage("Inbox", "i2");
    source.AddMessage("Inbox", "i3");
    auto first = runSession(SYNC_SLOW, "1");
    EXPECT_EQ(first.size(), 7u);

    source.Touch("i1");
    source.Relocate("i2", "ROOT");
    source.Remove("Old");  // with Older and o1
    source.AddFolder("ROOT", "Old2");
    source.AddMessage("Old2", "n1");
    source.Remove("i3");

    // Captures the change log file after the first session, to show later that the two-way pass
    // leaves it untouched. The file name is built from the device "IMEI:1" as IMEI_1, with the
    // profile "Mail".
    const std::filesystem::path dir = CUtility::GetFileDirectory();
    const std::string clgBefore = [&] {
        std::string bytes;
        (void)platform::ReadWholeFile(dir / "IMEI_1_ds12chlog_Mail.clg", bytes);
        return bytes;
    }();

    auto coupler = makeCoupler();
    ASSERT_EQ(coupler->Initialize(SYNC_TWO_WAY), 1);
    coupler->SetDeviceID("IMEI:1");
    std::string server;
    std::string client;
    coupler->LoadAnchor(&server, &client);
    EXPECT_EQ(server, "S1");
    EXPECT_EQ(client, "C1");
    ASSERT_EQ(coupler->InitializeChangelogMap(SYNC_TWO_WAY), 1);
    auto sent = SendAndConfirmAll(*coupler);
    // The deletion of Old covers Older and o1, so neither is sent separately.
    EXPECT_EQ(describe(sent), "DELETE Old, ADD Old2, DELETE i3, MOVE i2, REPLACE i1, ADD n1");
    {
        std::string bytes;
        (void)platform::ReadWholeFile(dir / "IMEI_1_ds12chlog_Mail.clg", bytes);
        EXPECT_EQ(bytes, clgBefore) << "nothing is written before SaveAnchor";
    }
    coupler->SaveAnchor("S2", "C2");

    // The files now describe the store as it is, mapped to the phone's LUIDs.
    CDbCoupler reader;
    reader.SetDeviceProfile(nullptr, "Mail");
    reader.SetDeviceID("IMEI:1");
    reader.LoadAnchor(&server, &client);
    EXPECT_EQ(server, "S2");
    EXPECT_EQ(client, "C2");
    reader.LoadChangelog();
    reader.LoadPrevDbState();
    std::vector<std::string> guids;
    // Every remaining entry carries its confirmed LUID "L"+GUID. Old, Older, o1 and i3 are gone
    // from the change log.
    reader.Changelog().forEach([&](const std::string& key, const std::unique_ptr<CChangelogItem>& entry) {
        guids.push_back(key);
        EXPECT_EQ(entry->luid, "L" + key);
    });
    std::sort(guids.begin(), guids.end());
    EXPECT_EQ(guids, (std::vector<std::string>{"Inbox", "Old2", "i1", "i2", "n1"}));
    std::vector<std::string> top = idsOf(reader.StateRoot());
    std::sort(top.begin(), top.end());
    // i2 now sits at the top beside the two folders, while i1 stays in Inbox with the key of its
    // touched content.
    EXPECT_EQ(top, (std::vector<std::string>{"Inbox", "Old2", "i2"}));
    EXPECT_EQ(reader.StateRoot().FindById("i1")->value, source.ValueOf("i1"));
    EXPECT_EQ(describe(runSession(SYNC_TWO_WAY, "3")), "");
}

// Before SaveAnchor the pair is not touched; once changes flow, only the mark that a session
// is under way lies beside it (a session that dies now leaves the next one slow), and the save
// takes it away.
TEST_F(CouplerTest, NothingTouchesTheDiskBeforeSaveAnchor) {
    source.AddFolder("ROOT", "A");
    source.AddMessage("A", "m1");
    auto coupler = makeCoupler();
    ASSERT_EQ(coupler->Initialize(SYNC_SLOW), 1);
    coupler->SetDeviceID("IMEI:1");
    coupler->InitializeChangelogMap(SYNC_SLOW);
    // The directory is still empty after the change log has been built.
    EXPECT_TRUE(std::filesystem::is_empty(CUtility::GetFileDirectory()));
    SendAndConfirmAll(*coupler);
    std::string guid;
    coupler->AddItem(kEmailType, "A", reinterpret_cast<const uint8_t*>("x"), 1, &guid);
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(CUtility::GetFileDirectory()))
        names.push_back(entry.path().filename().string());
    // After the phone's add, a single file exists, the marker whose name is the change log path
    // plus ".running".
    EXPECT_EQ(names, std::vector<std::string>{"IMEI_1_ds12chlog_Mail.clg.running"});
    coupler->SaveAnchor("S", "C");
    // ChangelogPath is the same change log file that the whole-session test reads directly.
    EXPECT_FALSE(std::filesystem::exists(coupler->ChangelogPath() + ".running"));
    EXPECT_TRUE(std::filesystem::exists(coupler->ChangelogPath()));
}

}  // namespace
