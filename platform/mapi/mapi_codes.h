// Result codes of the mail store layer. They keep the names the mail manager prints in its
// debugger lines ("\tMAPIERR: <name>\r\n"); the numbers are this layer's own and only meant to
// be compared by name. Failures have the top bit set, so FAILED() is a sign test, and warnings
// (partial success) are positive non-zero values.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace mapi {

using HRESULT = int32_t;

// The 32-bit pattern is reinterpreted as signed, so 0x8004010F (MAPI_E_NOT_FOUND) becomes
// -2147221233 and any value with the top bit set is negative.
constexpr HRESULT MakeResult(uint32_t value) {
    return static_cast<HRESULT>(value);
}
// Example: MAPI_E_NOT_FOUND is negative, so FAILED is true; MAPI_W_ERRORS_RETURNED (0x00040380) is
// positive, so FAILED is false.
constexpr bool FAILED(HRESULT hr) {
    return hr < 0;
}
// Warnings count as success here, so code that must tell a partial result apart compares against
// S_OK rather than using SUCCEEDED.
constexpr bool SUCCEEDED(HRESULT hr) {
    return hr >= 0;
}

inline constexpr HRESULT S_OK = 0;

inline constexpr HRESULT MAPI_E_CALL_FAILED = MakeResult(0x80004005u);
inline constexpr HRESULT MAPI_E_NOT_ENOUGH_MEMORY = MakeResult(0x8007000Eu);
inline constexpr HRESULT MAPI_E_INVALID_PARAMETER = MakeResult(0x80070057u);
inline constexpr HRESULT MAPI_E_INTERFACE_NOT_SUPPORTED = MakeResult(0x80004002u);
inline constexpr HRESULT MAPI_E_NO_ACCESS = MakeResult(0x80070005u);
inline constexpr HRESULT MAPI_E_NO_SUPPORT = MakeResult(0x80040102u);
inline constexpr HRESULT MAPI_E_BAD_CHARWIDTH = MakeResult(0x80040103u);
inline constexpr HRESULT MAPI_E_STRING_TOO_LONG = MakeResult(0x80040105u);
inline constexpr HRESULT MAPI_E_UNKNOWN_FLAGS = MakeResult(0x80040106u);
// The store returns this for an identifier with a bad prefix, kind or length, and
// MAPI_E_UNKNOWN_ENTRYID for a well-formed identifier carrying another store's tag.
inline constexpr HRESULT MAPI_E_INVALID_ENTRYID = MakeResult(0x80040107u);
inline constexpr HRESULT MAPI_E_INVALID_OBJECT = MakeResult(0x80040108u);
inline constexpr HRESULT MAPI_E_OBJECT_CHANGED = MakeResult(0x80040109u);
inline constexpr HRESULT MAPI_E_OBJECT_DELETED = MakeResult(0x8004010Au);
inline constexpr HRESULT MAPI_E_BUSY = MakeResult(0x8004010Bu);
inline constexpr HRESULT MAPI_E_NOT_ENOUGH_DISK = MakeResult(0x8004010Du);
inline constexpr HRESULT MAPI_E_NOT_ENOUGH_RESOURCES = MakeResult(0x8004010Eu);
// This is what ENOENT and a not-found Status map to, and what a property missing from an
// attachment's bag reports.
inline constexpr HRESULT MAPI_E_NOT_FOUND = MakeResult(0x8004010Fu);
inline constexpr HRESULT MAPI_E_VERSION = MakeResult(0x80040110u);
inline constexpr HRESULT MAPI_E_LOGON_FAILED = MakeResult(0x80040111u);
inline constexpr HRESULT MAPI_E_SESSION_LIMIT = MakeResult(0x80040112u);
inline constexpr HRESULT MAPI_E_USER_CANCEL = MakeResult(0x80040113u);
inline constexpr HRESULT MAPI_E_UNABLE_TO_ABORT = MakeResult(0x80040114u);
inline constexpr HRESULT MAPI_E_NETWORK_ERROR = MakeResult(0x80040115u);
// The store's fallback for any errno without its own mapping, and for a failed Status without an
// errno.
inline constexpr HRESULT MAPI_E_DISK_ERROR = MakeResult(0x80040116u);
inline constexpr HRESULT MAPI_E_TOO_COMPLEX = MakeResult(0x80040117u);
inline constexpr HRESULT MAPI_E_BAD_COLUMN = MakeResult(0x80040118u);
inline constexpr HRESULT MAPI_E_EXTENDED_ERROR = MakeResult(0x80040119u);
inline constexpr HRESULT MAPI_E_COMPUTED = MakeResult(0x8004011Au);
inline constexpr HRESULT MAPI_E_CORRUPT_DATA = MakeResult(0x8004011Bu);
inline constexpr HRESULT MAPI_E_UNCONFIGURED = MakeResult(0x8004011Cu);
inline constexpr HRESULT MAPI_E_FAILONEPROVIDER = MakeResult(0x8004011Du);
inline constexpr HRESULT MAPI_E_UNKNOWN_CPID = MakeResult(0x8004011Eu);
inline constexpr HRESULT MAPI_E_UNKNOWN_LCID = MakeResult(0x8004011Fu);
inline constexpr HRESULT MAPI_E_PASSWORD_CHANGE_REQUIRED = MakeResult(0x80040120u);
inline constexpr HRESULT MAPI_E_PASSWORD_EXPIRED = MakeResult(0x80040121u);
inline constexpr HRESULT MAPI_E_INVALID_WORKSTATION_ACCOUNT = MakeResult(0x80040122u);
inline constexpr HRESULT MAPI_E_INVALID_ACCESS_TIME = MakeResult(0x80040123u);
inline constexpr HRESULT MAPI_E_ACCOUNT_DISABLED = MakeResult(0x80040124u);
inline constexpr HRESULT MAPI_E_END_OF_SESSION = MakeResult(0x80040200u);
inline constexpr HRESULT MAPI_E_UNKNOWN_ENTRYID = MakeResult(0x80040201u);
inline constexpr HRESULT MAPI_E_MISSING_REQUIRED_COLUMN = MakeResult(0x80040202u);
inline constexpr HRESULT MAPI_E_BAD_VALUE = MakeResult(0x80040301u);
inline constexpr HRESULT MAPI_E_INVALID_TYPE = MakeResult(0x80040302u);
inline constexpr HRESULT MAPI_E_TYPE_NO_SUPPORT = MakeResult(0x80040303u);
inline constexpr HRESULT MAPI_E_UNEXPECTED_TYPE = MakeResult(0x80040304u);
inline constexpr HRESULT MAPI_E_TOO_BIG = MakeResult(0x80040305u);
inline constexpr HRESULT MAPI_E_DECLINE_COPY = MakeResult(0x80040306u);
inline constexpr HRESULT MAPI_E_UNEXPECTED_ID = MakeResult(0x80040307u);
inline constexpr HRESULT MAPI_E_UNABLE_TO_COMPLETE = MakeResult(0x80040400u);
inline constexpr HRESULT MAPI_E_TIMEOUT = MakeResult(0x80040401u);
inline constexpr HRESULT MAPI_E_TABLE_EMPTY = MakeResult(0x80040402u);
inline constexpr HRESULT MAPI_E_TABLE_TOO_BIG = MakeResult(0x80040403u);
inline constexpr HRESULT MAPI_E_INVALID_BOOKMARK = MakeResult(0x80040405u);
inline constexpr HRESULT MAPI_E_WAIT = MakeResult(0x80040500u);
inline constexpr HRESULT MAPI_E_CANCEL = MakeResult(0x80040501u);
inline constexpr HRESULT MAPI_E_NOT_ME = MakeResult(0x80040502u);
inline constexpr HRESULT MAPI_E_CORRUPT_STORE = MakeResult(0x80040600u);
inline constexpr HRESULT MAPI_E_NOT_IN_QUEUE = MakeResult(0x80040601u);
inline constexpr HRESULT MAPI_E_NO_SUPPRESS = MakeResult(0x80040602u);
// EEXIST and ENOTEMPTY from the file system are reported as this code.
inline constexpr HRESULT MAPI_E_COLLISION = MakeResult(0x80040604u);
inline constexpr HRESULT MAPI_E_NOT_INITIALIZED = MakeResult(0x80040605u);
inline constexpr HRESULT MAPI_E_NON_STANDARD = MakeResult(0x80040606u);
inline constexpr HRESULT MAPI_E_NO_RECIPIENTS = MakeResult(0x80040607u);
inline constexpr HRESULT MAPI_E_SUBMITTED = MakeResult(0x80040608u);
inline constexpr HRESULT MAPI_E_HAS_FOLDERS = MakeResult(0x80040609u);
// deleteFolder returns this when deleting messages is not allowed and a folder in the doomed
// subtree still holds one.
inline constexpr HRESULT MAPI_E_HAS_MESSAGES = MakeResult(0x8004060Au);
inline constexpr HRESULT MAPI_E_FOLDER_CYCLE = MakeResult(0x8004060Bu);
inline constexpr HRESULT MAPI_E_STORE_FULL = MakeResult(0x8004060Cu);
inline constexpr HRESULT MAPI_E_LOCKID_LIMIT = MakeResult(0x8004060Du);
inline constexpr HRESULT MAPI_E_AMBIGUOUS_RECIP = MakeResult(0x80040700u);

// The top bit is clear, so this counts as success; Attach::GetProps returns it when at least one
// requested property came back as an error value.
inline constexpr HRESULT MAPI_W_ERRORS_RETURNED = MakeResult(0x00040380u);
inline constexpr HRESULT MAPI_W_POSITION_CHANGED = MakeResult(0x00040481u);
inline constexpr HRESULT MAPI_W_APPROX_COUNT = MakeResult(0x00040482u);
inline constexpr HRESULT MAPI_W_CANCEL_MESSAGE = MakeResult(0x00040580u);
inline constexpr HRESULT MAPI_W_PARTIAL_COMPLETION = MakeResult(0x00040680u);

// What GetLastError tells about a failure, beyond its code.
struct MAPIERROR {
    // An empty text means there is nothing to add beyond the code.
    std::string lpszError;      // the failure in words; empty when there is nothing more to say
    std::string lpszComponent;  // the part of the store that failed
};

// The name of a code above ("MAPI_E_NOT_FOUND"); empty for S_OK and every other value.
// Thread-safe; the returned text is static.
std::string_view ErrorName(HRESULT code);

}  // namespace mapi
