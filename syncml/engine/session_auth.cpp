/*
 * Authenticates a SyncML session both ways over the profile: it produces the PC's own Cred data,
 * checks the phone's Cred, and reacts to the phone's Status for the PC's header. Basic credentials
 * are Base64 of the secret. MD5 credentials are a digest of the secret and the nonce, which the
 * profile holds as Base64 text. handleHeaderStatus stores that nonce from a challenge and switches
 * the profile's auth type, so ownCredentialData and checkPhoneCredential use whatever it last set.
 */
#include "syncml/engine/session_auth.h"

#include <cstdint>
#include <random>
#include <vector>

#include "platform/common/utility.h"
#include "platform/smllib/sml_codes.h"

namespace {

std::string md5Raw(std::string_view bytes) {
    MD5Context context;
    CUtility::MD5Init(&context);
    CUtility::MD5Update(&context, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    uint8_t digest[16];
    CUtility::MD5Final(digest, &context);
    return std::string(reinterpret_cast<const char*>(digest), sizeof digest);
}

std::string base64Decode(std::string_view text) {
    // Every 4 Base64 characters give at most 3 bytes, and 3 spare bytes cover a trailing partial
    // group. For example, 24 characters get room for 21 bytes.
    std::vector<uint8_t> out(text.size() / 4 * 3 + 3);
    size_t length = text.size();
    const size_t n = CUtility::Base64Decode(out.data(), out.size(), text.data(), &length);
    return std::string(reinterpret_cast<const char*>(out.data()), n);
}

// Compares secrets without an early exit, so the time taken tells nothing about the content.
bool secretEquals(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    unsigned char diff = 0;
    // ORs every byte difference, so the result is nonzero once any byte differs, without leaving
    // the loop. Different lengths still return early.
    for (size_t i = 0; i < a.size(); ++i)
        diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
}

enum class ChallengeKind { kNone, kBasic, kMD5 };

ChallengeKind challengeKind(const AuthElement& chal) {
    if (!chal.present)
        return ChallengeKind::kNone;
    // Any present challenge whose type is not MD5 is treated as basic.
    return chal.type == kAuthTypeMD5 ? ChallengeKind::kMD5 : ChallengeKind::kBasic;
}

// Keeps the challenge's NextNonce in the profile as Base64 text.
int takeNonce(const AuthElement& chal, CDeviceProfile& profile) {
    // A nonce without a Format is taken as raw bytes and encoded here; a b64 one is stored as
    // sent. Any other format leaves the stored nonce unchanged.
    if (chal.format.empty()) {
        profile.m_strNonce = authBase64(chal.data);
    } else if (chal.format == kFormatB64) {
        profile.m_strNonce = chal.data;
    } else {
        return kErrUnknownNonceFormat;
    }
    return 0;
}

}  // namespace

std::string authBase64(std::string_view bytes) {
    // Allocates four bytes of slack over the required length, then cuts the string to the count
    // actually written.
    std::string out(CUtility::Base64EncodeGetRequiredLength(bytes.size()) + 4, '\0');
    size_t length = bytes.size();
    size_t total = 0;
    const size_t n = CUtility::Base64Encode(out.data(), out.size(), reinterpret_cast<const uint8_t*>(bytes.data()),
                                            &length, &total, 1, nullptr, Base64Lines::kUnbroken);
    out.resize(n);
    return out;
}

std::string freshNonce() {
    std::random_device random;  // the kernel's random source
    std::string bytes(16, '\0');
    // Only the low byte of each random word is used.
    for (char& c : bytes)
        c = static_cast<char>(random() & 0xff);
    return authBase64(bytes);
}

std::string md5DigestCredential(std::string_view credential, std::string_view nonceB64) {
    // The inner text is Base64 of the credential's 16-byte MD5 (24 characters), a colon, then the
    // decoded nonce bytes. Its MD5 is Base64-encoded again, giving 24 characters.
    std::string inner = authBase64(md5Raw(credential));
    inner += ':';
    inner += base64Decode(nonceB64);
    return authBase64(md5Raw(inner));
}

bool usesBasicAuth(const CDeviceProfile& profile) {
    return profile.m_cAuthType == kAuthBasic || profile.m_cAuthType == kAuthBasicAfter407;
}

const char* authMetaType(const CDeviceProfile& profile) {
    return usesBasicAuth(profile) ? kAuthTypeBasic : kAuthTypeMD5;
}

std::string ownCredentialData(const CDeviceProfile& profile) {
    if (usesBasicAuth(profile))
        return authBase64(profile.m_strOwnCredential);
    return md5DigestCredential(profile.m_strOwnCredential, profile.m_strNonce);
}

int checkPhoneCredential(const AuthElement& cred, const CDeviceProfile& profile) {
    if (!cred.present)
        return kStatusMissingCredentials;
    // A Cred whose type is not MD5 is taken as basic. It passes only when the profile expects
    // plain basic, the format is b64 and the decoded bytes equal the client credential.
    if (cred.type != kAuthTypeMD5) {
        if (profile.m_cAuthType != kAuthBasic)
            return kStatusInvalidCredentials;
        if (cred.format != kFormatB64)
            return kStatusInvalidCredentials;
        return secretEquals(base64Decode(cred.data), profile.m_strClientCredential) ? kStatusAuthenticationAccepted
                                                                                    : kStatusInvalidCredentials;
    }
    if (profile.m_cAuthType != kAuthMD5)
        return kStatusInvalidCredentials;
    // Data sent without the b64 format is encoded first, so both forms compare against the Base64
    // expected digest.
    const std::string received = cred.format == kFormatB64 ? cred.data : authBase64(cred.data);
    const std::string expected = md5DigestCredential(profile.m_strClientCredential, profile.m_strNonce);
    return secretEquals(received, expected) ? kStatusAuthenticationAccepted : kStatusInvalidCredentials;
}

int handleHeaderStatus(int code, const AuthElement& chal, CDeviceProfile& profile, SessionAuthFlags& flags,
                       SessionState& sessionState) {
    const ChallengeKind kind = challengeKind(chal);
    switch (code) {
        // A missing code, OK and 401 share this branch. With a basic challenge, being on basic
        // already fails the session; otherwise credentials are sent as basic from now on. With an
        // MD5 challenge, a 401 is ignored unless MD5 was in use; otherwise MD5 is adopted and the
        // nonce stored.
        case 0:  // a Status without Data
        case kStatusOk:
        case kStatusInvalidCredentials:
            if (kind == ChallengeKind::kBasic) {
                if (profile.m_cAuthType == kAuthBasic) {
                    sessionState = SessionState::kFailed;  // the same basic credential was refused twice
                } else {
                    flags.includeCredentials = 1;
                    profile.m_cAuthType = kAuthBasic;
                }
            } else if (kind == ChallengeKind::kMD5) {
                if (code == kStatusInvalidCredentials && profile.m_cAuthType != kAuthMD5)
                    return 0;
                flags.includeCredentials = 1;
                profile.m_cAuthType = kAuthMD5;
                return takeNonce(chal, profile);
            }
            return 0;
        case kStatusAuthenticationAccepted:
            flags.includeCredentials = 0;
            // Acceptance moves the session to waiting for the phone's Sync only once the first
            // message is past.
            if (flags.firstMessage == 0)
                sessionState = SessionState::kAwaitingPhoneSync;
            if (kind == ChallengeKind::kMD5)
                return takeNonce(chal, profile);
            return 0;
        // A 407 always turns credentials on. A basic challenge after an earlier 407 fails the
        // session, but the auth type is still set again.
        case kStatusMissingCredentials:
            flags.includeCredentials = 1;
            if (kind == ChallengeKind::kBasic) {
                if (profile.m_cAuthType == kAuthBasicAfter407)
                    sessionState = SessionState::kFailed;
                profile.m_cAuthType = kAuthBasicAfter407;
            } else if (kind == ChallengeKind::kMD5) {
                profile.m_cAuthType = kAuthMD5;
                return takeNonce(chal, profile);
            }
            return 0;
        // Other codes leave the profile, flags and state unchanged.
        default:
            return 0;
    }
}
