/*
 * Tests the session authentication helpers directly, with no session running. It covers the MD5
 * digest credential, the credential the PC sends for each auth type, the verdict on a phone's
 * credential, and how a header Status from the phone changes the auth type, credential inclusion,
 * session state and nonce. Most tests are table driven: each case sets up a CDeviceProfile, then
 * compares the helper's return value and the profile fields the helper writes.
 */
#include "syncml/engine/session_auth.h"

#include <gtest/gtest.h>

#include "platform/common/utility.h"

namespace {

// Builds a Basic credential element as a phone would send it: present, type Basic, the given
// format, and the credential Base64-encoded. Passing an empty format gives a credential that does
// not declare b64, and checkPhoneCredential answers it with 401 below.
AuthElement basicCred(const std::string& credential, const char* format = kFormatB64) {
    return {true, kAuthTypeBasic, format, authBase64(credential)};
}

TEST(SessionAuthTest, DigestIsTheSyncMLFormula) {
    // B64(MD5(B64(MD5("Bruce2:OhBehave")) ":" "Nonce")), the credential digest of SyncML.
    EXPECT_EQ(md5DigestCredential("Bruce2:OhBehave", authBase64("Nonce")), "Zz0SbvO6amrzPUhVB0bdRB==");
    // A digest is the Base64 form of a 16-byte MD5, so it is 24 characters long even when the
    // nonce is empty.
    EXPECT_EQ(md5DigestCredential("a:b", "").size(), 24u);
}

// Basic and kAuthBasicAfter407 produce the same encoded credential and the Basic meta type. MD5
// produces the digest over the stored nonce, so m_strNonce must be set before the MD5 data is
// asked for.
TEST(SessionAuthTest, OwnCredentialFollowsTheAuthType) {
    CDeviceProfile profile;
    profile.m_strOwnCredential = "pc:pw";
    EXPECT_EQ(ownCredentialData(profile), "cGM6cHc=");
    EXPECT_STREQ(authMetaType(profile), kAuthTypeBasic);
    profile.m_cAuthType = kAuthBasicAfter407;
    EXPECT_EQ(ownCredentialData(profile), "cGM6cHc=");
    EXPECT_STREQ(authMetaType(profile), kAuthTypeBasic);
    profile.m_cAuthType = kAuthMD5;
    profile.m_strNonce = authBase64("n1");
    EXPECT_EQ(ownCredentialData(profile), md5DigestCredential("pc:pw", profile.m_strNonce));
    EXPECT_STREQ(authMetaType(profile), kAuthTypeMD5);
}

TEST(SessionAuthTest, PhoneCredentialChecks) {
    CDeviceProfile basic;
    basic.m_strClientCredential = "phone:pw";
    CDeviceProfile md5 = basic;
    md5.m_cAuthType = kAuthMD5;
    md5.m_strNonce = authBase64("xyz");
    // The raw case decodes this digest into the 16 bytes a client may send without Format. "md5
    // raw bytes" expects those bytes to be accepted with 212.
    const std::string digest = md5DigestCredential("phone:pw", md5.m_strNonce);
    // The same digest as the 16 raw bytes a client may send without Format.
    uint8_t raw[32];
    size_t length = digest.size();
    const size_t rawSize = CUtility::Base64Decode(raw, sizeof raw, digest.data(), &length);
    ASSERT_EQ(rawSize, 16u);
    const std::string rawDigest(reinterpret_cast<const char*>(raw), rawSize);

    // Expected codes: 407 when no credential is present, 212 when type and value match the
    // profile, and 401 for a wrong value, a missing b64 format on Basic, or a type the profile
    // does not use.
    struct Case {
        const char* name;
        AuthElement cred;
        const CDeviceProfile* profile;
        int expected;
    } cases[] = {
        {"missing", AuthElement{}, &basic, 407},
        {"basic matching", basicCred("phone:pw"), &basic, 212},
        {"basic wrong", basicCred("phone:xx"), &basic, 401},
        {"basic not b64", basicCred("phone:pw", ""), &basic, 401},
        {"basic for an md5 profile", basicCred("phone:pw"), &md5, 401},
        {"md5 matching", {true, kAuthTypeMD5, kFormatB64, digest}, &md5, 212},
        {"md5 wrong", {true, kAuthTypeMD5, kFormatB64, md5DigestCredential("phone:no", md5.m_strNonce)}, &md5, 401},
        {"md5 raw bytes", {true, kAuthTypeMD5, "", rawDigest}, &md5, 212},
        {"md5 for a basic profile", {true, kAuthTypeMD5, kFormatB64, digest}, &basic, 401},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(checkPhoneCredential(c.cred, *c.profile), c.expected) << c.name;
    }
}

// authBefore and authAfter are the profile's m_cAuthType characters as the table uses them.
// include is the expected includeCredentials flag. nonceTaken says whether the challenge's nonce
// replaced "old".
struct AnswerCase {
    const char* name;
    int code;
    const char* chalType;  // null: no challenge
    char authBefore;
    int firstMessage;
    // expected
    char authAfter;
    int include;
    SessionState sessionState;
    bool nonceTaken;
};

TEST(SessionAuthTest, AnswersToThePhonesStatusForTheHeader) {
    using enum SessionState;
    // Notable rows: 200 with a Basic challenge after Basic fails the session, and a second Basic
    // 407 while already 'A' fails it too. A 212 before any accepted message (firstMessage 1) keeps
    // awaiting acceptance instead of moving on to awaiting the phone's Sync.
    const AnswerCase cases[] = {
        {"200 basic after basic", 200, kAuthTypeBasic, 'B', 0, 'B', 0, kFailed, false},
        {"200 basic after md5", 200, kAuthTypeBasic, 'M', 0, 'B', 1, kAwaitingAcceptance, false},
        {"200 md5", 200, kAuthTypeMD5, 'B', 0, 'M', 1, kAwaitingAcceptance, true},
        {"200 without challenge", 200, nullptr, 'B', 0, 'B', 0, kAwaitingAcceptance, false},
        {"212 after the server alert", 212, nullptr, 'B', 0, 'B', 0, kAwaitingPhoneSync, false},
        {"212 before any accepted message", 212, nullptr, 'B', 1, 'B', 0, kAwaitingAcceptance, false},
        {"212 with md5 nonce", 212, kAuthTypeMD5, 'M', 0, 'M', 0, kAwaitingPhoneSync, true},
        {"401 basic", 401, kAuthTypeBasic, 'M', 0, 'B', 1, kAwaitingAcceptance, false},
        {"401 md5 while md5", 401, kAuthTypeMD5, 'M', 0, 'M', 1, kAwaitingAcceptance, true},
        {"401 md5 while basic", 401, kAuthTypeMD5, 'B', 0, 'B', 0, kAwaitingAcceptance, false},
        {"407 basic first", 407, kAuthTypeBasic, 'B', 0, 'A', 1, kAwaitingAcceptance, false},
        {"407 basic again", 407, kAuthTypeBasic, 'A', 0, 'A', 1, kFailed, false},
        {"407 md5", 407, kAuthTypeMD5, 'B', 0, 'M', 1, kAwaitingAcceptance, true},
        {"407 none", 407, nullptr, 'B', 0, 'B', 1, kAwaitingAcceptance, false},
    };
    for (const AnswerCase& c : cases) {
        CDeviceProfile profile;
        profile.m_cAuthType = c.authBefore;
        profile.m_strNonce = "old";
        SessionAuthFlags flags;
        flags.firstMessage = c.firstMessage;
        // includeCredentials starts at 1 only for 212 rows, so those rows show that a 212 clears
        // it; every 212 row expects 0.
        flags.includeCredentials = c.code == 212 ? 1 : 0;
        // Every row starts awaiting acceptance with nonce "old", so a changed nonce can only come
        // from the challenge element.
        SessionState sessionState = kAwaitingAcceptance;
        AuthElement chal;
        if (c.chalType != nullptr)
            chal = {true, c.chalType, kFormatB64, "bmV3"};
        EXPECT_EQ(handleHeaderStatus(c.code, chal, profile, flags, sessionState), 0) << c.name;
        EXPECT_EQ(profile.m_cAuthType, c.authAfter) << c.name;
        EXPECT_EQ(flags.includeCredentials, c.include) << c.name;
        EXPECT_EQ(sessionState, c.sessionState) << c.name;
        EXPECT_EQ(profile.m_strNonce, c.nonceTaken ? "bmV3" : "old") << c.name;
    }
}

// A challenge nonce without Format is taken as raw bytes and stored re-encoded. The "hex" format
// is refused with kErrUnknownNonceFormat.
TEST(SessionAuthTest, NonceFormats) {
    CDeviceProfile profile;
    SessionAuthFlags flags;
    SessionState sessionState = SessionState::kAwaitingAcceptance;
    AuthElement raw{true, kAuthTypeMD5, "", std::string("\x01\x02\x03", 3)};
    EXPECT_EQ(handleHeaderStatus(407, raw, profile, flags, sessionState), 0);
    EXPECT_EQ(profile.m_strNonce, "AQID");
    AuthElement hex{true, kAuthTypeMD5, "hex", "0a0b"};
    EXPECT_EQ(handleHeaderStatus(407, hex, profile, flags, sessionState), kErrUnknownNonceFormat);
}

}  // namespace
