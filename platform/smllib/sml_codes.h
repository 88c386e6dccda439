// The codes of SyncML 1.1/1.2 (Representation Protocol): the Data of a Status (the result of
// one command) and the Data of an Alert (what the Alert asks for). Protocol facts shared by
// both sides of a session: the server engine and the phone simulator use these names instead
// of the bare numbers.
//
// Self-contained: no includes, no dependencies.
#pragma once

// --- Status codes ---

// The classes of status codes, by their first code: 2xx the command succeeded, 3xx it needs
// the originator to act further, 4xx the originator's error, 5xx the recipient's.
inline constexpr int kStatusFirstSuccess = 200;
inline constexpr int kStatusFirstRedirection = 300;
inline constexpr int kStatusFirstOriginatorError = 400;
inline constexpr int kStatusFirstRecipientError = 500;

// Successful.
inline constexpr int kStatusOk = 200;
inline constexpr int kStatusItemAdded = 201;
inline constexpr int kStatusAcceptedForProcessing = 202;
inline constexpr int kStatusConflictResolvedWithMerge = 207;
inline constexpr int kStatusConflictResolvedClientWins = 208;  // the client's command "won"
inline constexpr int kStatusConflictResolvedWithDuplicate = 209;
inline constexpr int kStatusDeleteWithoutArchive = 210;
inline constexpr int kStatusItemNotDeleted = 211;  // the item to delete was not found
inline constexpr int kStatusAuthenticationAccepted = 212;
inline constexpr int kStatusChunkAccepted = 213;  // a chunk of a large object, buffered
inline constexpr int kStatusOperationCancelled = 214;
inline constexpr int kStatusNotExecuted = 215;
inline constexpr int kStatusAtomicRollBackOk = 216;

// Errors of the originator.
inline constexpr int kStatusBadRequest = 400;
inline constexpr int kStatusInvalidCredentials = 401;
inline constexpr int kStatusForbidden = 403;
inline constexpr int kStatusNotFound = 404;
inline constexpr int kStatusCommandNotAllowed = 405;
inline constexpr int kStatusOptionalFeatureNotSupported = 406;
inline constexpr int kStatusMissingCredentials = 407;
inline constexpr int kStatusConflict = 409;
inline constexpr int kStatusGone = 410;
inline constexpr int kStatusIncompleteCommand = 412;
inline constexpr int kStatusRequestEntityTooLarge = 413;
inline constexpr int kStatusUnsupportedMediaType = 415;  // or format
inline constexpr int kStatusRequestedSizeTooBig = 416;
inline constexpr int kStatusAlreadyExists = 418;
inline constexpr int kStatusConflictResolvedServerWins = 419;  // resolved with the server's data
inline constexpr int kStatusDeviceFull = 420;
inline constexpr int kStatusBadCgiScript = 422;  // a record-level filter that breaks its grammar
inline constexpr int kStatusSizeMismatch = 424;  // a large object's chunks against its Meta Size

// Errors of the recipient.
inline constexpr int kStatusCommandFailed = 500;
inline constexpr int kStatusCommandNotImplemented = 501;
inline constexpr int kStatusProcessingError = 506;
inline constexpr int kStatusAtomicFailed = 507;
inline constexpr int kStatusRefreshRequired = 508;  // the anchors disagree: fall back to a slow sync
inline constexpr int kStatusDataStoreFailure = 510;
inline constexpr int kStatusServerFailure = 511;
inline constexpr int kStatusSynchronisationFailed = 512;
inline constexpr int kStatusProtocolVersionNotSupported = 513;
inline constexpr int kStatusCancelledBeforeProcessing = 514;

constexpr bool isSuccessStatus(int code) {
    return code >= kStatusFirstSuccess && code < kStatusFirstRedirection;
}

// --- Alert codes ---

// Content for the user agent to show.
inline constexpr int kAlertDisplay = 100;

// The sync types a client asks for.
inline constexpr int kAlertTwoWay = 200;
inline constexpr int kAlertSlowSync = 201;
inline constexpr int kAlertOneWayFromClient = 202;
inline constexpr int kAlertRefreshFromClient = 203;
inline constexpr int kAlertOneWayFromServer = 204;
inline constexpr int kAlertRefreshFromServer = 205;

// The same sync types alerted by the server (there is no server-alerted slow sync).
inline constexpr int kAlertTwoWayByServer = 206;
inline constexpr int kAlertOneWayFromClientByServer = 207;
inline constexpr int kAlertRefreshFromClientByServer = 208;
inline constexpr int kAlertOneWayFromServerByServer = 209;
inline constexpr int kAlertRefreshFromServerByServer = 210;

// Session control.
inline constexpr int kAlertResult = 221;
inline constexpr int kAlertNextMessage = 222;  // send the next message of the package
inline constexpr int kAlertNoEndOfData = 223;  // a large object's last chunk never came
inline constexpr int kAlertSuspend = 224;
inline constexpr int kAlertResume = 225;

constexpr bool isClientSyncAlert(int code) {
    return code >= kAlertTwoWay && code <= kAlertRefreshFromServer;
}
constexpr bool isServerAlertedSync(int code) {
    return code >= kAlertTwoWayByServer && code <= kAlertRefreshFromServerByServer;
}
