/*
 * Tests CDeviceProfile: its built-in session defaults, loading and saving the three filter values
 * through the settings file, copying, and reading its own credential from a registry value. Each
 * test that touches files or the registry first creates a ScopedZelRoot. These tests then expect
 * to find no settings file and no credential value at the start.
 */
#include "syncml/engine/device_profile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/common/utility.h"
#include "platform/win/atomic_file.h"
#include "platform/win/registry.h"
#include "platform/win/testing/scoped_root.h"

namespace {

// Builds the settings file location the same way for both the reads and the direct writes below.
std::string settingsPath() {
    return CUtility::GetFileDirectory() + kEmailSyncFilterFileName;
}

// An EXPECT rather than an ASSERT, so a failed read is reported and an empty string is returned
// for the comparison that follows.
std::string readSettings() {
    std::string bytes;
    EXPECT_TRUE(platform::ReadWholeFile(settingsPath(), bytes).ok());
    return bytes;
}

// Checks the values set at construction, before any load call. The incoming object limit is
// checked only as being above ten megabytes.
TEST(DeviceProfileTest, DefaultsOfTheSession) {
    CDeviceProfile profile;
    EXPECT_EQ(profile.m_strRemoteLocURI, "IMEI:000000000000000");
    EXPECT_EQ(profile.m_cAuthType, 'B');
    EXPECT_EQ(profile.m_nMaxMsgSize, 522240);
    EXPECT_EQ(profile.m_nVersion, 120);
    EXPECT_EQ(profile.m_bWBXML, 1);
    EXPECT_EQ(profile.m_bAlert222, 1);
    EXPECT_EQ(profile.m_bLargeObject, 1);
    EXPECT_EQ(profile.m_bServerAlertFirst, 1);
    EXPECT_EQ(profile.m_nFlag2, 0);
    EXPECT_TRUE(profile.m_strOwnCredential.empty()) << "no built-in credential";
    EXPECT_TRUE(profile.m_strFilterValue1.empty());
    EXPECT_GT(profile.m_nMaxIncomingObjectSize, 10 * 1024 * 1024);
}

// With no file present the load still succeeds and supplies "500", "30" and "500". The save then
// writes those values.
TEST(DeviceProfileTest, MissingFileGivesDefaultsAndSaveWritesTaggedStrings) {
    platform::testing::ScopedZelRoot root;
    CDeviceProfile profile;
    EXPECT_TRUE(profile.LoadSyncSetting());
    EXPECT_EQ(profile.m_strFilterValue1, "500");
    EXPECT_EQ(profile.m_strFilterValue2, "30");
    EXPECT_EQ(profile.m_strFilterValue3, "500");
    ASSERT_TRUE(profile.SaveSyncSetting());
    // Each value is a four-byte header followed by two bytes per character, so "500" takes 4 + 6
    // bytes and "30" takes 4 + 4. The explicit length keeps the embedded zero bytes.
    const std::string expected(
        "\xFF\xFE\xFF\x03"
        "5\0"
        "0\0"
        "0\0"
        "\xFF\xFE\xFF\x02"
        "3\0"
        "0\0"
        "\xFF\xFE\xFF\x03"
        "5\0"
        "0\0"
        "0\0",
        4 + 6 + 4 + 4 + 4 + 6);
    EXPECT_EQ(readSettings(), expected);
}

// 255 characters need a longer header than the short values. The test checks that header directly,
// then loads the file into a fresh profile to confirm the round trip.
TEST(DeviceProfileTest, LongStringRoundTripsWithSixteenBitLength) {
    platform::testing::ScopedZelRoot root;
    CDeviceProfile profile;
    profile.m_strFilterValue1 = std::string(255, 'x');
    profile.m_strFilterValue2 = "7";
    profile.m_strFilterValue3 = "\xC3\xA9t\xC3\xA9";  // "été": three UTF-16 units
    ASSERT_TRUE(profile.SaveSyncSetting());
    const std::string bytes = readSettings();
    // Six header bytes here versus four for short values; the last two hold the count in a wider
    // form.
    EXPECT_EQ(bytes.substr(0, 6), std::string("\xFF\xFE\xFF\xFF\xFF\x00", 6));

    CDeviceProfile loaded;
    EXPECT_TRUE(loaded.LoadSyncSetting());
    EXPECT_EQ(loaded.m_strFilterValue1, profile.m_strFilterValue1);
    EXPECT_EQ(loaded.m_strFilterValue2, "7");
    EXPECT_EQ(loaded.m_strFilterValue3, profile.m_strFilterValue3);
}

// The file holds one whole value and a second one cut short. Load reports failure but keeps the
// value it finished reading. The two unread values keep their defaults.
TEST(DeviceProfileTest, TruncatedFileKeepsWhatWasReadAndReportsIt) {
    platform::testing::ScopedZelRoot root;
    // "100", then a second string cut inside its characters.
    const std::string bytes(
        "\xFF\xFE\xFF\x03"
        "1\0"
        "0\0"
        "0\0"
        "\xFF\xFE\xFF\x02"
        "9",
        4 + 6 + 5);
    // Written directly rather than through SaveSyncSetting so the file can be malformed.
    ASSERT_TRUE(platform::WriteFileAtomically(settingsPath(), bytes).ok());
    CDeviceProfile profile;
    EXPECT_FALSE(profile.LoadSyncSetting());
    EXPECT_EQ(profile.m_strFilterValue1, "100");
    EXPECT_EQ(profile.m_strFilterValue2, "30");
    EXPECT_EQ(profile.m_strFilterValue3, "500");
}

// Sets every field to a value different from its default. A member left out of the copy
// constructor or of assignment would then show up as a default.
TEST(DeviceProfileTest, CopyAndAssignmentKeepEveryField) {
    CDeviceProfile profile;
    profile.m_strReserved = "r";
    profile.m_strServerLocURI = "http://pc/Sync";
    profile.m_strRemoteLocURI = "IMEI:1";
    profile.m_cAuthType = 'M';
    profile.m_cReserved = 7;
    profile.m_strClientCredential = "u:p";
    profile.m_strNonce = "bm9uY2U=";
    profile.m_strOwnCredential = "pc:secret";
    profile.m_nMaxMsgSize = 10000;
    profile.m_nVersion = 112;
    profile.m_nFlag1 = 5;
    profile.m_bWBXML = 0;
    profile.m_bAlert222 = 0;
    profile.m_bLargeObject = 0;
    profile.m_bServerAlertFirst = 0;
    profile.m_nFlag2 = 9;
    profile.m_strFilterValue1 = "1";
    profile.m_strFilterValue2 = "2";
    profile.m_strFilterValue3 = "3";
    profile.m_nMaxIncomingObjectSize = 77;

    const CDeviceProfile copy(profile);
    CDeviceProfile assigned;
    assigned = profile;
    // The same checks run on the copy-constructed and the assigned profile.
    for (const CDeviceProfile* p : {&copy, static_cast<const CDeviceProfile*>(&assigned)}) {
        EXPECT_EQ(p->m_strReserved, "r");
        EXPECT_EQ(p->m_strServerLocURI, "http://pc/Sync");
        EXPECT_EQ(p->m_strRemoteLocURI, "IMEI:1");
        EXPECT_EQ(p->m_cAuthType, 'M');
        EXPECT_EQ(p->m_cReserved, 7);
        EXPECT_EQ(p->m_strClientCredential, "u:p");
        EXPECT_EQ(p->m_strNonce, "bm9uY2U=");
        EXPECT_EQ(p->m_strOwnCredential, "pc:secret");
        EXPECT_EQ(p->m_nMaxMsgSize, 10000);
        EXPECT_EQ(p->m_nVersion, 112);
        EXPECT_EQ(p->m_nFlag1, 5);
        EXPECT_EQ(p->m_bWBXML, 0);
        EXPECT_EQ(p->m_bAlert222, 0);
        EXPECT_EQ(p->m_bLargeObject, 0);
        EXPECT_EQ(p->m_bServerAlertFirst, 0);
        EXPECT_EQ(p->m_nFlag2, 9);
        EXPECT_EQ(p->m_strFilterValue1, "1");
        EXPECT_EQ(p->m_strFilterValue2, "2");
        EXPECT_EQ(p->m_strFilterValue3, "3");
        EXPECT_EQ(p->m_nMaxIncomingObjectSize, 77);
    }
}

// Load fails while the registry value is absent. Once the value is written under the current-user
// key, it succeeds and copies the string into m_strOwnCredential.
TEST(DeviceProfileTest, OwnCredentialComesFromTheHostSetting) {
    platform::testing::ScopedZelRoot root;
    CDeviceProfile profile;
    EXPECT_FALSE(profile.LoadOwnCredential());
    auto key = platform::RegistryKey::Create(platform::Hive::kCurrentUser, "Software\\Orvane\\Zelwork");
    ASSERT_TRUE(key.has_value());
    ASSERT_TRUE(key->writeString("SyncMLCredential", "pc:agreed").ok());
    EXPECT_TRUE(profile.LoadOwnCredential());
    EXPECT_EQ(profile.m_strOwnCredential, "pc:agreed");
}

}  // namespace
