/*
 * Decides how a phone command meets a pending PC change of the same item. decideConflict first
 * folds unknown policies into PC-wins, then dispatches by command to replaceRule, deleteRule or
 * moveRule, each switching on the kind of PC entry. The three small builders give the outcome
 * shapes: applied, applied with the PC entry closed, and refused with a status and optional close.
 */
#include "syncml/engine/conflict_rules.h"

#include "platform/smllib/sml_codes.h"

namespace {

// A default outcome: apply the phone's command and leave the PC change pending.
ConflictOutcome applied() {
    return {};
}
ConflictOutcome closedApplied() {
    ConflictOutcome o;
    o.closePcEntry = true;
    return o;
}
// Not applied; `close` says whether the PC change is dropped even so.
ConflictOutcome refused(int status, bool close) {
    ConflictOutcome o;
    o.apply = false;
    o.status = status;
    o.closePcEntry = close;
    return o;
}

// Phone Replace. Example: a pending PC delete under phone-wins refuses with the client-wins status
// and sets addPhoneVersionAsNew, because there is no PC item left to replace; a pending PC replace
// under phone-wins applies the phone's version and closes the PC entry.
ConflictOutcome replaceRule(ConflictEntry entry, int policy) {
    switch (entry) {
        case ConflictEntry::kMoveWithReplace:
            if (policy == kConflictPhoneWins)
                return closedApplied();
            if (policy == kConflictRefuse)
                return refused(kStatusCommandFailed, true);
            return refused(kStatusConflictResolvedServerWins, false);
        case ConflictEntry::kPcReplace:
        case ConflictEntry::kPcDelete:
            if (policy == kConflictPhoneWins) {
                if (entry == ConflictEntry::kPcReplace)
                    return closedApplied();
                ConflictOutcome o = refused(kStatusConflictResolvedClientWins, false);
                o.addPhoneVersionAsNew = true;
                return o;
            }
            if (policy == kConflictRefuse)
                return refused(kStatusCommandFailed, true);
            return refused(kStatusConflictResolvedServerWins, false);
        case ConflictEntry::kPcMove:
            // A PC move does not touch the content a replace changes, so the replace goes ahead.
            return applied();
    }
    return applied();
}

// Phone Delete. Example: a pending PC replace under PC-wins refuses with kStatusOk and sets
// relogPcItemAsAdd, so the PC's edited item is sent back to the phone as an add.
ConflictOutcome deleteRule(ConflictEntry entry, int policy) {
    switch (entry) {
        case ConflictEntry::kMoveWithReplace:
            if (policy == kConflictRefuse)
                return refused(kStatusCommandFailed, true);
            return closedApplied();
        case ConflictEntry::kPcReplace:
            if (policy == kConflictPhoneWins)
                return closedApplied();
            if (policy == kConflictRefuse)
                return applied();
            {
                ConflictOutcome o = refused(kStatusOk, false);
                o.relogPcItemAsAdd = true;
                return o;
            }
        case ConflictEntry::kPcDelete:
            if (policy == kConflictPhoneWins)
                return closedApplied();
            // Both sides deleted: under refuse the delete is applied, under PC-wins it is answered
            // with kStatusOk and not applied.
            if (policy == kConflictRefuse)
                return applied();
            return refused(kStatusOk, false);
        case ConflictEntry::kPcMove:
            if (policy == kConflictRefuse)
                return applied();
            return closedApplied();
    }
    return applied();
}

// Phone Move: only a pending PC delete or move can conflict; phone-wins applies a move over a
// move, but over a PC delete it is answered kStatusOk and not applied.
ConflictOutcome moveRule(ConflictEntry entry, int policy) {
    switch (entry) {
        case ConflictEntry::kPcDelete:
        case ConflictEntry::kPcMove:
            if (policy == kConflictRefuse)
                return refused(kStatusCommandFailed, true);
            if (policy == kConflictPhoneWins && entry == ConflictEntry::kPcMove)
                return closedApplied();
            return refused(kStatusOk, false);
        case ConflictEntry::kPcReplace:
        case ConflictEntry::kMoveWithReplace:  // reported only
            return applied();
    }
    // Reached only for an entry value outside the enumeration.
    return applied();
}

}  // namespace

ConflictOutcome decideConflict(ConflictCommand command, ConflictEntry entry, int policy) {
    // Example: a policy of 5 or -1 behaves exactly like kConflictPcWins.
    if (policy != kConflictPhoneWins && policy != kConflictRefuse)
        policy = kConflictPcWins;
    switch (command) {
        case ConflictCommand::kReplace:
            return replaceRule(entry, policy);
        case ConflictCommand::kDelete:
            return deleteRule(entry, policy);
        case ConflictCommand::kMove:
            return moveRule(entry, policy);
    }
    return applied();
}
