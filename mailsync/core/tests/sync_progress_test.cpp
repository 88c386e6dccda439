// Progress counting and the dialog's states: which counter an item moves, what the button does
// while sessions run and after, and what CSyncResult lets through.
#include "mailsync/core/sync_progress.h"

#include <gtest/gtest.h>

#include "include/isync_result.h"
#include "include/sync_types.h"
#include "mailsync/core/sync_result.h"

namespace saltmarsh {
namespace {

constexpr int kToPc = kSyncDirectionPhoneToPc;
constexpr int kToPhone = kSyncDirectionPcToPhone;

TEST(SyncProgressCounting, EachItemMovesOneCounterOfTheCurrentPhoneOrThePc) {
    SyncProgress progress;
    progress.addPhone("A");
    progress.addPhone("B");
    CSyncResult result;
    result.attach(&progress);
    result.setCurrentPhone("B");

    result.ReportItem(0, kToPc, SYNC_CHANGELOG_ADD, "1", kSyncResultSuccess);
    result.ReportItem(0, kToPc, SYNC_CHANGELOG_REPLACE, "1", kSyncResultSuccess);
    result.ReportItem(0, kToPc, SYNC_CHANGELOG_DELETE, "1", kSyncResultSuccess);
    result.ReportItem(0, kToPhone, SYNC_CHANGELOG_ADD, "g", kSyncResultSuccess);
    result.ReportItem(0, kToPhone, SYNC_CHANGELOG_ADD, "g", kSyncResultSuccess);
    result.ReportItem(0, kToPhone, SYNC_CHANGELOG_REPLACE, "g", kSyncResultSuccess);
    result.ReportItem(0, kToPhone, SYNC_CHANGELOG_DELETE, "g", kSyncResultSuccess);
    result.ReportItem(0, kToPhone, SYNC_CHANGELOG_MOVE, "g", kSyncResultSuccess);  // counted as processed only
    // Failures, a full phone and conflicts are not counted at all.
    result.ReportItem(0, kToPc, SYNC_CHANGELOG_ADD, "1", kSyncResultFailure);
    result.ReportItem(0, kToPc, SYNC_CHANGELOG_ADD, "1", kSyncResultDeviceFull);
    result.ReportItem(0, kToPc, SYNC_CHANGELOG_ADD, "1", kSyncResultConflictBase + 1);

    EXPECT_EQ(progress.addedOnPc(), 1);
    EXPECT_EQ(progress.replacedOnPc(), 1);
    EXPECT_EQ(progress.deletedOnPc(), 1);
    EXPECT_EQ(progress.processed(), 8);
    const SyncReport& b = *progress.reports()[1];
    EXPECT_EQ(b.addedOnPhone, 2);
    EXPECT_EQ(b.replacedOnPhone, 1);
    EXPECT_EQ(b.deletedOnPhone, 1);
    EXPECT_EQ(progress.reports()[0]->addedOnPhone, 0);
    EXPECT_EQ(progress.state(), ProgressState::kCounting) << "items counted, the run goes on";

    // Detached (the dialog is gone), nothing is touched.
    result.detach();
    result.ReportItem(0, kToPc, SYNC_CHANGELOG_ADD, "1", kSyncResultSuccess);
    EXPECT_EQ(progress.addedOnPc(), 1);
}

TEST(SyncProgressStates, RunEndings) {
    {
        SyncProgress progress;  // no item, success
        progress.sessionEnded(1);
        progress.finish();
        EXPECT_EQ(progress.state(), ProgressState::kFinished);
        EXPECT_EQ(progress.resultText(), 148u);
    }
    {
        SyncProgress progress;  // the last session failed
        progress.itemStep(kToPc, SYNC_CHANGELOG_ADD);
        progress.sessionEnded(0);
        progress.finish();
        EXPECT_EQ(progress.state(), ProgressState::kStopped);
        EXPECT_EQ(progress.resultText(), 147u);
    }
}

// Mid-run the button stops the session (even after items made the state 6), and the dialog stays
// open until the run has ended and the button is pressed again.
TEST(SyncProgressStates, TheButtonStopsARunningSessionThenCloses) {
    SyncProgress progress;
    progress.addPhone("A");
    int stops = 0;
    progress.setStopper([&] { ++stops; });
    progress.setCurrentPhone("A");
    EXPECT_EQ(progress.state(), ProgressState::kWaitingForItems);
    progress.itemStep(kToPc, SYNC_CHANGELOG_ADD);
    ASSERT_EQ(progress.state(), ProgressState::kCounting);

    EXPECT_FALSE(progress.pressButton());
    EXPECT_EQ(stops, 1);
    EXPECT_TRUE(progress.stopRequested());
    EXPECT_EQ(progress.state(), ProgressState::kStopped);
    progress.itemStep(kToPc, SYNC_CHANGELOG_ADD);  // an item the engine finished meanwhile
    EXPECT_EQ(progress.state(), ProgressState::kStopped);

    progress.setStopper(nullptr);
    progress.sessionEnded(0);
    progress.finish();
    EXPECT_EQ(progress.state(), ProgressState::kStopped);
    EXPECT_TRUE(progress.pressButton());
}

// A stop asked for between two sessions reaches the next session's engine as soon as it is set.
TEST(SyncProgressStates, AStopBetweenSessionsReachesTheNextEngine) {
    SyncProgress progress;
    EXPECT_FALSE(progress.pressButton());
    int stops = 0;
    progress.setStopper([&] { ++stops; });
    EXPECT_EQ(stops, 1);
}

}  // namespace
}  // namespace saltmarsh
