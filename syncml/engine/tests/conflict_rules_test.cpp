/*
 * Checks decideConflict against a table of expected outcomes for every pairing of an incoming
 * Replace, Delete or Move command with a recorded PC-side Replace, Delete, Move or
 * move-with-replace entry, under policies 0, 1 and 2. One test walks the whole table and compares
 * each outcome field, tagging any failure with the row's name. A second test tries a policy value
 * outside the table.
 */
#include "syncml/engine/conflict_rules.h"

#include <gtest/gtest.h>

namespace {

using C = ConflictCommand;
using E = ConflictEntry;

// One expected outcome row, keyed by command, entry and policy; the name only labels failures.
struct Cell {
    const char* name;
    C command;
    E entry;
    int policy;
    bool apply;
    int status;  // checked only when not applied
    bool close;
    // Defaulted so most rows can omit them; only replace/delete/1 sets addNew and only
    // delete/replace/0 sets relog.
    bool relog = false;
    bool addNew = false;
};

// Thirty-six rows, three commands by four entries by three policies. Rows that apply carry status
// 0 as filler, since status is ignored for them.
const Cell kCells[] = {
    {"replace/moverepl/0", C::kReplace, E::kMoveWithReplace, 0, false, 419, false},
    {"replace/moverepl/1", C::kReplace, E::kMoveWithReplace, 1, true, 0, true},
    {"replace/moverepl/2", C::kReplace, E::kMoveWithReplace, 2, false, 500, true},
    {"replace/replace/0", C::kReplace, E::kPcReplace, 0, false, 419, false},
    {"replace/replace/1", C::kReplace, E::kPcReplace, 1, true, 0, true},
    {"replace/replace/2", C::kReplace, E::kPcReplace, 2, false, 500, true},
    {"replace/delete/0", C::kReplace, E::kPcDelete, 0, false, 419, false},
    {"replace/delete/1", C::kReplace, E::kPcDelete, 1, false, 208, false, false, true},
    {"replace/delete/2", C::kReplace, E::kPcDelete, 2, false, 500, true},
    {"replace/move/0", C::kReplace, E::kPcMove, 0, true, 0, false},
    {"replace/move/1", C::kReplace, E::kPcMove, 1, true, 0, false},
    {"replace/move/2", C::kReplace, E::kPcMove, 2, true, 0, false},
    {"delete/moverepl/0", C::kDelete, E::kMoveWithReplace, 0, true, 0, true},
    {"delete/moverepl/1", C::kDelete, E::kMoveWithReplace, 1, true, 0, true},
    {"delete/moverepl/2", C::kDelete, E::kMoveWithReplace, 2, false, 500, true},
    {"delete/replace/0", C::kDelete, E::kPcReplace, 0, false, 200, false, true},
    {"delete/replace/1", C::kDelete, E::kPcReplace, 1, true, 0, true},
    {"delete/replace/2", C::kDelete, E::kPcReplace, 2, true, 0, false},
    {"delete/delete/0", C::kDelete, E::kPcDelete, 0, false, 200, false},
    {"delete/delete/1", C::kDelete, E::kPcDelete, 1, true, 0, true},
    {"delete/delete/2", C::kDelete, E::kPcDelete, 2, true, 0, false},
    {"delete/move/0", C::kDelete, E::kPcMove, 0, true, 0, true},
    {"delete/move/1", C::kDelete, E::kPcMove, 1, true, 0, true},
    {"delete/move/2", C::kDelete, E::kPcMove, 2, true, 0, false},
    {"move/delete/0", C::kMove, E::kPcDelete, 0, false, 200, false},
    {"move/delete/1", C::kMove, E::kPcDelete, 1, false, 200, false},
    {"move/delete/2", C::kMove, E::kPcDelete, 2, false, 500, true},
    {"move/move/0", C::kMove, E::kPcMove, 0, false, 200, false},
    {"move/move/1", C::kMove, E::kPcMove, 1, true, 0, true},
    {"move/move/2", C::kMove, E::kPcMove, 2, false, 500, true},
    {"move/replace/0", C::kMove, E::kPcReplace, 0, true, 0, false},
    {"move/replace/1", C::kMove, E::kPcReplace, 1, true, 0, false},
    {"move/replace/2", C::kMove, E::kPcReplace, 2, true, 0, false},
    {"move/moverepl/0", C::kMove, E::kMoveWithReplace, 0, true, 0, false},
    {"move/moverepl/1", C::kMove, E::kMoveWithReplace, 1, true, 0, false},
    {"move/moverepl/2", C::kMove, E::kMoveWithReplace, 2, true, 0, false},
};

// Status is compared only for refused commands, so an applied outcome may carry any status. The
// close, relog and addNew flags are checked on every row.
TEST(ConflictRulesTest, EveryCellOfTheTable) {
    for (const Cell& cell : kCells) {
        const ConflictOutcome o = decideConflict(cell.command, cell.entry, cell.policy);
        EXPECT_EQ(o.apply, cell.apply) << cell.name;
        if (!cell.apply) {
            EXPECT_EQ(o.status, cell.status) << cell.name;
        }
        EXPECT_EQ(o.closePcEntry, cell.close) << cell.name;
        EXPECT_EQ(o.relogPcItemAsAdd, cell.relog) << cell.name;
        EXPECT_EQ(o.addPhoneVersionAsNew, cell.addNew) << cell.name;
    }
}

// Policy 9 gives the same refusal with 419 that the table expects for replace/replace/0.
TEST(ConflictRulesTest, UnknownPolicyFallsBackToPcWins) {
    const ConflictOutcome o = decideConflict(C::kReplace, E::kPcReplace, 9);
    EXPECT_FALSE(o.apply);
    EXPECT_EQ(o.status, 419);
}

}  // namespace
