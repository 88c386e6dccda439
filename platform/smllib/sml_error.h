// Result codes of the toolkit calls (Ret_t). 0 is success; every other value fails the call and,
// for the engine, the session. A callback's own nonzero result is returned unchanged by
// smlProcessData, so engine codes (0x4001, 0x400A, 0x4008) travel through untouched; the
// toolkit's own codes below stay clear of that range.
#pragma once

typedef short Ret_t;

// Success.
constexpr Ret_t SML_ERR_OK = 0x0000;
// A required argument is null or out of range (empty buffer, negative size, unknown mode).
constexpr Ret_t SML_ERR_WRONG_PARAM = 0x0011;
// The instance id names no live instance (never initialised, or terminated).
constexpr Ret_t SML_ERR_WRONG_USAGE = 0x0012;
// smlInit was not called, or smlTerminate already ran.
constexpr Ret_t SML_ERR_NOT_INITIALIZED = 0x0013;
// smlInit called twice without smlTerminate, or smlTerminate with live instances.
constexpr Ret_t SML_ERR_ALREADY_INITIALIZED = 0x0014;
// Memory could not be allocated, or a limit of the toolkit's memory budget was reached.
constexpr Ret_t SML_ERR_NOT_ENOUGH_SPACE = 0x0015;
// A buffer is locked by an earlier lock call that was not unlocked yet.
constexpr Ret_t SML_ERR_BUFFER_LOCKED = 0x0016;
// The call does not fit the state of the outgoing message: a command before
// smlStartMessageExt, a second start, smlEndSync without smlStartSync, and so on.
constexpr Ret_t SML_ERR_INVALID_STATE = 0x0017;
// The outgoing message would not fit the workspace; the workspace still holds the message as
// it was before the refused call.
constexpr Ret_t SML_ERR_WORKSPACE_FULL = 0x0018;
// The incoming data is not a SyncML message the decoder understands: not well-formed XML,
// truncated or malformed WBXML, unknown tag, wrong code page, invalid UTF-8, nesting or length
// beyond the decoder's limits, or a document whose elements are out of place.
constexpr Ret_t SML_ERR_DECODE = 0x0020;
// An element cannot be written: a required child is missing (for example a Status without
// Cmd) or bytes meant for XML text are not valid UTF-8.
constexpr Ret_t SML_ERR_ENCODE = 0x0021;
// The requested encoding, version or process mode is not supported.
constexpr Ret_t SML_ERR_UNSUPPORTED = 0x0022;
// The incoming buffer holds no message to process.
constexpr Ret_t SML_ERR_NO_DATA = 0x0023;
// All instance slots are in use.
constexpr Ret_t SML_ERR_TOO_MANY_INSTANCES = 0x0024;
