// The view's rules: which phones are listed, how the list changes between polls, the rows and
// their commands, and what one press of Sync plans.
#include <gtest/gtest.h>

#include "mailsync/core/connected_phone.h"
#include "mailsync/core/pairing_rows.h"
#include "mailsync/core/sync_plan.h"

namespace saltmarsh {
namespace {

// By default the phone takes this e-mail sync: "true", "EMAIL" type and identity.
PolledConnection connection(int32_t id, std::string model, std::string imei, std::string sync = "true",
                            std::string syncType = "EMAIL", std::string identity = "EMAIL") {
    PolledConnection c;
    c.connectionId = id;
    c.identity = std::move(identity);
    c.properties = {{"Model Name", std::move(model)},
                    {"IMEI", std::move(imei)},
                    {"Application.EmailSync", std::move(sync)},
                    {"Application.EmailSyncType", std::move(syncType)}};
    return c;
}

FolderSetting pairing(std::string model, std::string imei, std::string phoneFolder, std::string pcFolder) {
    FolderSetting s;
    s.modelName = std::move(model);
    s.imei = std::move(imei);
    s.phonePath = {"Phone", std::move(phoneFolder)};
    s.pcPath = {"Personal", std::move(pcFolder)};
    return s;
}

TEST(PhoneList, OnlyPhonesThatTakeThisEmailSyncAreListed) {
    std::vector<ConnectedPhoneInfo> phones;
    // Only the exact strings are accepted: "True", "true " with its space and type "OTHER" leave
    // out B, D and C.
    EXPECT_TRUE(UpdatePhoneList(phones, {connection(1, "A", "1"), connection(2, "B", "2", "True"),
                                         connection(3, "C", "3", "true", "OTHER"), connection(4, "D", "4", "true ")}));
    ASSERT_EQ(phones.size(), 1u);
    EXPECT_EQ(phones[0].modelName, "A");
    EXPECT_EQ(phones[0].connectionId, 1);
}

TEST(PhoneList, APollChangesTheListOnlyWhenThePhonesDoAndKeepsCheckStates) {
    std::vector<ConnectedPhoneInfo> phones;
    ASSERT_TRUE(UpdatePhoneList(phones, {connection(1, "A", "1"), connection(2, "B", "2")}));
    phones[1].checked = false;
    // The same phones again report no change, and B's unchecked box stays as the user left it.
    EXPECT_FALSE(UpdatePhoneList(phones, {connection(1, "A", "1"), connection(2, "B", "2")}));

    // A third phone: the list is rebuilt, B keeps its unchecked box, the new phone is checked.
    ASSERT_TRUE(UpdatePhoneList(phones, {connection(1, "A", "1"), connection(2, "B", "2"), connection(5, "C", "3")}));
    EXPECT_FALSE(phones[1].checked);
    EXPECT_TRUE(phones[2].checked);

    // B plugged in again under a new connection: the list follows, or a sync would reach for
    // a connection that is gone.
    ASSERT_TRUE(UpdatePhoneList(phones, {connection(1, "A", "1"), connection(9, "B", "2"), connection(5, "C", "3")}));
    EXPECT_EQ(phones[1].connectionId, 9);
    EXPECT_FALSE(phones[1].checked);

    // An empty poll empties the list and counts as a change.
    EXPECT_TRUE(UpdatePhoneList(phones, {}));
    EXPECT_TRUE(phones.empty());
}

TEST(PairingRows, RowsFollowPhonesAndUncheckedPhonesClearTheirPairings) {
    std::vector<ConnectedPhoneInfo> phones;
    UpdatePhoneList(phones, {connection(1, "A", "1"), connection(2, "B", "2")});
    FolderSettingList settings;
    settings.add(pairing("B", "2", "Inbox", "Inbox"));
    settings.add(pairing("A", "1", "Inbox", "Work"));
    // Z is not connected, so BuildRows gives it no row, and TogglePhone below leaves it alone.
    settings.add(pairing("Z", "9", "Inbox", "Old"));  // a phone not connected: no row
    settings.add(pairing("A", "1", "Sent", "Sent"));
    settings[0].enabled = settings[1].enabled = settings[3].enabled = true;
    phones[1].checked = false;

    // Each phone row is followed by that phone's pairings in settings order: A, A's settings 1 and
    // 3, then B, B's setting 0.
    const auto rows = BuildRows(phones, settings);
    ASSERT_EQ(rows.size(), 5u);
    EXPECT_TRUE(rows[0].isPhone);
    EXPECT_EQ(rows[1].index, 1u);
    // The last phone path element, two spaces, an arrow, two spaces, then the PC path joined with
    // '/'.
    EXPECT_EQ(rows[1].text, "Inbox  \u21C4  Personal/Work");
    EXPECT_EQ(rows[2].index, 3u);
    EXPECT_TRUE(rows[3].isPhone);
    EXPECT_EQ(rows[4].index, 0u);
    EXPECT_FALSE(rows[4].checked);
    // Building rows also clears enabled on every pairing of an unchecked phone.
    EXPECT_FALSE(settings[0].enabled);  // B is unchecked

    // 400 + i checks the phone and every pairing of it; 410 + j flips one pairing.
    TogglePhone(phones, 1, settings);
    EXPECT_TRUE(phones[1].checked);
    EXPECT_TRUE(settings[0].enabled);
    // Setting 2 is Z's, so checking B does not touch it.
    EXPECT_FALSE(settings[2].enabled);
    // Setting 3 was enabled, so one flip disables it.
    TogglePairing(settings, 3);
    EXPECT_FALSE(settings[3].enabled);
}

TEST(PairingRows, CommandRangesDoNotOverlap) {
    struct Case {
        int command;
        std::optional<RowCommand::Kind> kind;
        size_t index;
    };
    // The index is the command minus its range's base, e.g. 349 - 310 = 39; 390 and 450 fall in
    // gaps and decode to nothing.
    const Case cases[] = {
        {300, RowCommand::kAdd, 0},
        {309, RowCommand::kAdd, 9},
        {310, RowCommand::kChange, 0},
        {349, RowCommand::kChange, 39},
        {350, RowCommand::kDelete, 0},
        {389, RowCommand::kDelete, 39},
        {390, std::nullopt, 0},
        {400, RowCommand::kCheckPhone, 0},
        {410, RowCommand::kCheckPairing, 0},
        {449, RowCommand::kCheckPairing, 39},
        {450, std::nullopt, 0},
        {1000, std::nullopt, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        const auto decoded = DecodeRowCommand(c.command);
        ASSERT_EQ(decoded.has_value(), c.kind.has_value());
        if (decoded) {
            EXPECT_EQ(decoded->kind, *c.kind);
            EXPECT_EQ(decoded->index, c.index);
        }
    }
}

TEST(SyncPlanning, CheckedPhonesWithEnabledPairingsRunOneSessionEach) {
    std::vector<ConnectedPhoneInfo> phones;
    UpdatePhoneList(phones, {connection(1, "A", "1"), connection(2, "B", "2"), connection(3, "C", "3")});
    phones[2].checked = false;
    FolderSettingList settings;
    settings.add(pairing("A", "1", "Inbox", "Inbox"));
    settings.add(pairing("B", "2", "Inbox", "B-Inbox"));  // disabled: ignored though it matches
    settings.add(pairing("A", "1", "Sent", "Sent"));
    settings.add(pairing("C", "3", "Inbox", "C-Inbox"));
    settings[0].enabled = settings[2].enabled = settings[3].enabled = true;

    // The last argument tells whether a PC folder exists; here every folder does.
    const SyncPlan plan = PlanSync(phones, settings, {}, [](const std::string&) { return true; });
    EXPECT_FALSE(plan.missingPcFolder);
    // Every connected phone gets a report row, even unchecked C and B, which has nothing enabled.
    EXPECT_EQ(plan.reportRows, (std::vector<std::string>{"A", "B", "C"}));
    ASSERT_EQ(plan.sessions.size(), 1u);  // B has nothing enabled, C is unchecked
    ASSERT_EQ(plan.sessions[0].stores.size(), 2u);
    // The second store is A's Sent pairing, with the PC path joined and the phone URI missing its
    // first element.
    EXPECT_EQ(plan.sessions[0].stores[1].pcPath, "Personal/Sent");
    EXPECT_EQ(plan.sessions[0].stores[1].phoneUri, "/Sent");
}

TEST(SyncPlanning, AMissingPcFolderStopsEverySession) {
    std::vector<ConnectedPhoneInfo> phones;
    UpdatePhoneList(phones, {connection(1, "A", "1"), connection(2, "B", "2")});
    FolderSettingList settings;
    settings.add(pairing("A", "1", "Inbox", "Inbox"));
    settings.add(pairing("B", "2", "Inbox", "Gone"));
    settings[0].enabled = settings[1].enabled = true;
    const SyncPlan plan =
        PlanSync(phones, settings, {}, [](const std::string& path) { return path != "Personal/Gone"; });
    // The missing PC path is returned, and no session runs, not even A's, whose folder exists.
    EXPECT_EQ(plan.missingPcFolder, "Personal/Gone");
    EXPECT_TRUE(plan.sessions.empty());
}

TEST(FilterLimitsOfASession, KilobytesBecomeBytes) {
    const FilterLimits limits = LimitsFromFilterValues("500", "30", "2");
    // Both sizes are kilobytes times 1024: 500 × 1024 = 512000 and 2 × 1024 = 2048; days stay as
    // given.
    EXPECT_EQ(limits.firstSizeBytes, 512000);
    EXPECT_EQ(limits.days, 30);
    EXPECT_EQ(limits.secondSizeBytes, 2048);
}

}  // namespace
}  // namespace saltmarsh
