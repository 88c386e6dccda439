// The folder settings file: its exact bytes, reading back what was written, damage kept aside,
// and the pairing rules (the same folders paired twice stay one setting).
#include "mailsync/core/folder_setting.h"

#include <gtest/gtest.h>

#include <fstream>

#include "platform/win/atomic_file.h"
#include "platform/win/testing/scoped_root.h"

namespace saltmarsh {
namespace {

namespace fs = std::filesystem;

// Sets only identity and paths; enabled and syncType keep their defaults, which the byte and
// replace tests rely on.
FolderSetting pairing(std::string model, std::string imei, std::vector<std::string> phone,
                      std::vector<std::string> pc) {
    FolderSetting setting;
    setting.modelName = std::move(model);
    setting.imei = std::move(imei);
    setting.phonePath = std::move(phone);
    setting.pcPath = std::move(pc);
    return setting;
}

// Reads the whole file; a failed read marks the test failed but still returns whatever was read.
std::string contentOf(const fs::path& file) {
    std::string bytes;
    EXPECT_TRUE(platform::ReadWholeFile(file, bytes).ok());
    return bytes;
}

// The empty list is its 4-byte count alone; each string is a 4-byte prefix whose last byte is its
// character count, then two bytes per character, so "Mail" takes 4 + 8 = 12 bytes.
TEST(FolderSettingFile, BytesOfAnEmptyAndAOneSettingList) {
    FolderSettingList list;
    EXPECT_EQ(list.encode(), std::string("\0\0\0\0", 4));

    // The PC path is written before the phone path, and the unset sync type is written as 1.
    list.add(pairing("M1", "35", {"Phone", "Inbox"}, {"Mail"}));
    const std::string expected = std::string("\x01\0\0\0", 4) +  // count
                                 std::string(
                                     "\xFF\xFE\xFF\x02M\0"
                                     "1\0",
                                     8) +  // model name
                                 std::string(
                                     "\xFF\xFE\xFF\x02"
                                     "3\0"
                                     "5\0",
                                     8) +                                              // IMEI
                                 std::string("\x01\0\0\0", 4) +                        // PC path
                                 std::string("\xFF\xFE\xFF\x04M\0a\0i\0l\0", 12) +     //
                                 std::string("\x02\0\0\0", 4) +                        // phone path
                                 std::string("\xFF\xFE\xFF\x05P\0h\0o\0n\0e\0", 14) +  //
                                 std::string("\xFF\xFE\xFF\x05I\0n\0b\0o\0x\0", 14) +  //
                                 std::string("\x01\0\0\0", 4);                         // sync type
    EXPECT_EQ(list.encode(), expected);
}

TEST(FolderSettingFile, WrittenListReadsBackWithRowsUnchecked) {
    platform::testing::ScopedZelRoot root;
    FolderSettingList list;
    list.add(pairing("Model Ä", "356", {"Phone", "Inbox", "Trips"}, {"Personal", "Inbox"}));
    // Same phone, but the last folders differ (Trips/Inbox against Sent/Sent), so both adds are
    // kept.
    list.add(pairing("Model Ä", "356", {"Phone", "Sent"}, {"Personal", "Sent"}));
    // enabled is set only to show that it is dropped: the reloaded list still encodes to the same
    // bytes.
    list[0].enabled = true;
    list[1].syncType = SYNC_SLOW;
    ASSERT_TRUE(list.save(FolderSettingsFile()).ok());

    FolderSettingList read;
    ASSERT_TRUE(read.load(FolderSettingsFile()).ok());
    ASSERT_EQ(read.size(), 2u);
    EXPECT_EQ(read[0].phonePath, (std::vector<std::string>{"Phone", "Inbox", "Trips"}));
    EXPECT_EQ(read[0].pcPath, (std::vector<std::string>{"Personal", "Inbox"}));
    EXPECT_EQ(read[0].modelName, "Model Ä");
    EXPECT_FALSE(read[0].enabled);  // the check box is never stored
    EXPECT_EQ(read[1].syncType, SYNC_SLOW);
    EXPECT_EQ(read.encode(), list.encode());
}

// A first run with no file loads successfully and starts with no settings.
TEST(FolderSettingFile, MissingFileIsAnEmptyList) {
    platform::testing::ScopedZelRoot root;
    FolderSettingList list;
    EXPECT_TRUE(list.load(FolderSettingsFile()).ok());
    EXPECT_EQ(list.size(), 0u);
}

// A damaged file keeps the settings read whole before the damage, and the first save keeps the
// damaged bytes aside instead of writing over them.
TEST(FolderSettingFile, DamagedFileIsKeptAsideBeforeTheFirstSave) {
    platform::testing::ScopedZelRoot root;
    FolderSettingList two;
    two.add(pairing("M", "1", {"Phone", "Inbox"}, {"Mail", "Inbox"}));
    two.add(pairing("M", "1", {"Phone", "Sent"}, {"Mail", "Sent"}));
    const std::string bytes = two.encode();
    const fs::path file = FolderSettingsFile();
    fs::create_directories(file.parent_path());

    struct Case {
        std::string name;
        std::string bytes;
        size_t kept;
    };
    // Cutting 3 bytes damages the second setting's final sync type, so only the first is kept;
    // trailing bytes still fail the load although both settings are whole.
    const Case cases[] = {
        {"cut in the second setting", bytes.substr(0, bytes.size() - 3), 1},
        {"bytes after the last", bytes + "x", 2},
        {"a count no file can hold", std::string("\xFF\xFF\xFF\x7F", 4), 0},
        {"a path count beyond the bytes",
         bytes.substr(0, 4) + std::string("\x01M\x01"
                                          "1\xFF\xFF\xFF\xFF",
                                          8),
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Removes the copy left by the previous case, so each case checks that its own bytes were
        // kept.
        fs::remove(file.string() + ".damaged");
        ASSERT_TRUE(platform::WriteFileAtomically(file, c.bytes).ok());
        FolderSettingList list;
        // The load reports failure but keeps every setting that was read whole.
        EXPECT_FALSE(list.load(file).ok());
        EXPECT_EQ(list.size(), c.kept);
        list.add(pairing("M", "1", {"Phone", "Drafts"}, {"Mail", "Drafts"}));
        // This first save after a damaged load copies the damaged bytes to the ".damaged" file
        // before writing the list.
        ASSERT_TRUE(list.save(file).ok());
        EXPECT_EQ(contentOf(file.string() + ".damaged"), c.bytes);
        FolderSettingList again;
        // After the save, the file holds the kept settings plus Drafts, and it loads without
        // error.
        EXPECT_TRUE(again.load(file).ok());
        EXPECT_EQ(again.size(), c.kept + 1);
    }
}

TEST(FolderSettingPairing, SameFoldersPairedTwiceStayOne) {
    FolderSettingList list;
    EXPECT_TRUE(list.add(pairing("M", "1", {"Phone", "Inbox"}, {"Mail", "Inbox"})));
    // The rule compares the model name and the last element of each path.
    EXPECT_FALSE(list.add(pairing("M", "2", {"Other", "Inbox"}, {"Store", "Inbox"})));
    // A different model name is a different pairing, even with the same folders.
    EXPECT_TRUE(list.add(pairing("N", "1", {"Phone", "Inbox"}, {"Mail", "Inbox"})));
    // Same model, but the PC path's last element differs (Work), so this is the third setting.
    EXPECT_TRUE(list.add(pairing("M", "1", {"Phone", "Inbox"}, {"Mail", "Work"})));
    EXPECT_EQ(list.size(), 3u);

    // A change takes the old setting's identity, sync type and check box; it is dropped when
    // another setting already pairs the new folders.
    list[2].enabled = true;
    list[2].syncType = SYNC_SLOW;
    // The new paths are taken, but model "x" and IMEI "y" are not; the old identity stays.
    EXPECT_TRUE(list.replace(2, pairing("x", "y", {"Phone", "Sent"}, {"Mail", "Sent"})));
    EXPECT_EQ(list[2].modelName, "M");
    EXPECT_EQ(list[2].imei, "1");
    EXPECT_TRUE(list[2].enabled);
    EXPECT_EQ(list[2].syncType, SYNC_SLOW);
    // M's Inbox/Inbox pairing already sits at index 0, so the change is refused and index 2 keeps
    // Sent.
    EXPECT_FALSE(list.replace(2, pairing("M", "1", {"Phone", "Inbox"}, {"Mail", "Inbox"})));
    EXPECT_EQ(list[2].phonePath.back(), "Sent");
    // Changing a setting to its own folders is no duplicate.
    EXPECT_TRUE(list.replace(2, pairing("M", "1", {"Phone", "Sent"}, {"Mail", "Sent"})));
}

TEST(FolderSettingPairing, PathsAndSyncTypeNames) {
    const FolderSetting setting = pairing("M", "1", {"Phone", "Inbox", "Trips"}, {"Personal", "Inbox", "Trips"});
    // The PC path joins every element with '/'; the phone URI drops the first element and starts
    // with '/'.
    EXPECT_EQ(PcFolderPath(setting), "Personal/Inbox/Trips");
    EXPECT_EQ(PhoneFolderUri(setting), "/Inbox/Trips");
    EXPECT_EQ(SyncTypeName(1), "Normal");
    EXPECT_EQ(SyncTypeName(6), "Refresh Server");
    // A number without a name gives an empty string.
    EXPECT_EQ(SyncTypeName(7), "");
}

}  // namespace
}  // namespace saltmarsh
