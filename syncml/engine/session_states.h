// The two states that steer a session (CKeelson12::SyncProcess and the callbacks of
// CPackageProcessor), each named for what the session waits for while in it.
#pragma once

// Where the session's exchange stands. SyncProcess walks kAwaitingOpen → kAwaitingLogin →
// kAwaitingPhoneChanges → kAwaitingChangeStatuses. The phone's Alert 224 suspends the session
// where it is (CPackageProcessor::m_suspended; the phase is kept): a suspended login is over
// once the stores are ready, a suspended exchange sends nothing more. The phone's Alert 225
// resumes the session into kAwaitingReplyAfterResume, whatever phase was held.
enum class SessionPhase {
    kAwaitingOpen,              // SyncProcess has not opened the transport yet
    kAwaitingLogin,             // the authentication exchange: the phone's first packages
    kAwaitingPhoneChanges,      // the stores' change logs are ready: the phone's modifications
    kAwaitingChangeStatuses,    // the PC's change packages go out: the phone's Statuses for them
    kAwaitingReplyAfterResume,  // resumed: the next reply goes out without the stores' Alerts again
};

// How far the phone and the PC have accepted each other. Every accepted SyncHdr (212) sets
// kAwaitingPhoneSync again, so kAwaitingPhoneFinal speaks of the message being processed.
enum class SessionState {
    kAwaitingAcceptance,  // neither side's credentials have been accepted yet
    kAwaitingPhoneSync,   // accepted: the phone's Sync has not come
    kAwaitingPhoneFinal,  // the phone's Sync came: its modifications run to the Final of its package
    kFailed,              // authentication failed for good, or the phone refused a PC command (400/404/500)
};
