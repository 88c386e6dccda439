// Authentication of a SyncML session, both ways: the credential the PC presents, the check of
// the phone's SyncHdr credential, and the PC's reaction to the phone's Status for the PC's
// SyncHdr (including the nonce of an MD5 challenge).
//
// Credentials and digests are secrets: nothing here writes them to the debug output.
#pragma once

#include <string>
#include <string_view>

#include "syncml/engine/device_profile.h"
#include "syncml/engine/session_states.h"

// Engine error returned from a callback when a challenge carries a nonce of unknown format.
inline constexpr int kErrUnknownNonceFormat = 0x4008;

inline constexpr const char* kAuthTypeBasic = "syncml:auth-basic";
inline constexpr const char* kAuthTypeMD5 = "syncml:auth-md5";
inline constexpr const char* kFormatB64 = "b64";

// The engine's authentication flags of one session.
struct SessionAuthFlags {
    int includeCredentials = 0;  // 1: every PC SyncHdr carries Cred
    int firstMessage = 1;        // 0 once the server alert went out or the phone was accepted
};

// The Cred (or Chal) meta and data of a received element. `data` holds the Data bytes as sent.
struct AuthElement {
    bool present = false;
    std::string type;    // Meta Type
    std::string format;  // Meta Format
    std::string data;    // Cred Data, or the NextNonce of a Chal
};

// Base64 (one line) of `bytes`.
std::string authBase64(std::string_view bytes);
// A new nonce for MD5 challenges: Base64 of 16 random bytes.
std::string freshNonce();
// The digest credential: B64(MD5(B64(MD5(credential)) ":" nonce)) where `nonceB64` is the
// Base64 text of the nonce. 24 characters.
std::string md5DigestCredential(std::string_view credential, std::string_view nonceB64);

// True when the profile's auth type sends and asks for basic credentials ('B', or 'A' after a
// 407).
bool usesBasicAuth(const CDeviceProfile& profile);
// The Meta Type of the PC's Cred and Chal for the profile.
const char* authMetaType(const CDeviceProfile& profile);
// The Data of the PC's Cred: Base64 of the own credential (basic), or its digest with the
// profile's nonce (MD5).
std::string ownCredentialData(const CDeviceProfile& profile);

// Checks the phone's SyncHdr Cred against the profile: 212 accepted, 407 missing, 401 refused
// (also for a basic credential whose format is not Base64).
int checkPhoneCredential(const AuthElement& cred, const CDeviceProfile& profile);

// Applies the phone's Status `code` for the PC's SyncHdr with its challenge `chal` to the
// profile (auth type, nonce), the flags and `sessionState` (kAwaitingPhoneSync when the PC is
// accepted, kFailed when the same credential type is refused twice). Returns 0, or
// kErrUnknownNonceFormat when the challenge's nonce has an unknown format.
int handleHeaderStatus(int code, const AuthElement& chal, CDeviceProfile& profile, SessionAuthFlags& flags,
                       SessionState& sessionState);
