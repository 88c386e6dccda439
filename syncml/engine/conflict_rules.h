// What happens when a phone change meets a pending PC change of the same item. Pure decision
// table; CPackageProcessor carries the outcome out against the storage.
#pragma once

// The phone's command.
enum class ConflictCommand { kReplace, kDelete, kMove };

// The pending PC change that was found: the replace travelling with a move (found by
// DoesMoveReplConflict), or the type of the main change-log entry (found by DoesConflict).
enum class ConflictEntry { kMoveWithReplace, kPcReplace, kPcDelete, kPcMove };

// Conflict policies: 0 the PC's change wins, 1 the phone's change wins, 2 both are refused.
inline constexpr int kConflictPcWins = 0;
inline constexpr int kConflictPhoneWins = 1;
inline constexpr int kConflictRefuse = 2;

struct ConflictOutcome {
    bool apply = true;                  // carry the phone's command out (then its status is the storage's)
    int status = 0;                     // the Status when not applied (419, 500, 200, 208)
    bool closePcEntry = false;          // the PC change is dropped (type NONE)
    bool relogPcItemAsAdd = false;      // the PC item is recorded deleted and logged again as an add
    bool addPhoneVersionAsNew = false;  // the PC deletion is recorded, the phone's item added anew
};

// The rule for one cell. Policies outside 0..2 are treated as kConflictPcWins.
ConflictOutcome decideConflict(ConflictCommand command, ConflictEntry entry, int policy);
