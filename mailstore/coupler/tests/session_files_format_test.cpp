// The state file and the change-log file byte for byte, their names, and damaged files.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "include/archive.h"
#include "mailstore/coupler/changelog_file.h"
#include "mailstore/coupler/db_coupler.h"
#include "mailstore/coupler/state_file.h"
#include "mailstore/coupler/testing/engine_stand_in.h"
#include "mailstore/coupler/testing/memory_db_action.h"
#include "platform/common/utility.h"
#include "platform/win/atomic_file.h"
#include "platform/win/testing/scoped_root.h"

namespace {

// A failed read counts as a test failure naming the path and returns an empty string.
std::string readFile(const std::filesystem::path& path) {
    std::string bytes;
    EXPECT_TRUE(platform::ReadWholeFile(path, bytes).ok()) << path;
    return bytes;
}

// Fixtures are read from the folder named by COUPLER_TEST_DATA.
std::string fixture(const char* name) {
    return readFile(std::filesystem::path(COUPLER_TEST_DATA) / name);
}

// Readable diff of two byte strings: hex dump lines that differ.
std::string hexDiff(const std::string& want, const std::string& got) {
    // Formats up to 16 bytes from at as upper-case hex pairs; past the end the line is shorter or
    // empty, so a length difference shows up as a differing row.
    auto line = [](const std::string& bytes, size_t at) {
        static const char* digits = "0123456789ABCDEF";
        std::string out;
        for (size_t i = at; i < at + 16 && i < bytes.size(); ++i) {
            out += digits[static_cast<unsigned char>(bytes[i]) >> 4];
            out += digits[static_cast<unsigned char>(bytes[i]) & 15];
            out += ' ';
        }
        return out;
    };
    std::string diff;
    // Steps to the end of the longer string 16 bytes at a time and keeps only the rows that
    // differ, each labelled with its offset; for example, strings that differ only at byte 20 give
    // a single row, @16.
    for (size_t at = 0; at < std::max(want.size(), got.size()); at += 16) {
        if (line(want, at) != line(got, at)) {
            diff += "@" + std::to_string(at) + "\n  want " + line(want, at) + "\n  got  " + line(got, at) + "\n";
        }
    }
    return diff;
}

// The data source of the fixtures: ROOT [F1 [M1], M2], change keys k1, k2, k3.
void buildSmallStore(MemoryDbAction& source) {
    source.AddFolder("ROOT", "F1");
    source.AddMessage("F1", "M1");
    source.AddMessage("ROOT", "M2");
}

// These are the local ids handed to SendAndConfirmAll: F1 gets 1, M2 gets 2, and every other guid
// gets the non-ASCII id, which the test below expects M1 to hold.
std::string luidOf(const std::string& guid) {
    return guid == "F1"   ? "1"
           : guid == "M2" ? "2"
                          : "\xC3\xA9"
                            "3";  // "é3": UTF-16 in the file
}

TEST(SessionFilesFormat, AFirstSlowSyncWritesTheFixturePair) {
    platform::testing::ScopedZelRoot root;
    MemoryDbAction source("ROOT");
    buildSmallStore(source);
    CDbCoupler coupler;
    coupler.SetDeviceProfile(nullptr, "Mail");
    coupler.SetDbAction(&source);
    ASSERT_EQ(coupler.Initialize(SYNC_SLOW), 1);
    coupler.SetDeviceID("IMEI:123");
    ASSERT_EQ(coupler.InitializeChangelogMap(SYNC_SLOW), 1);
    SendAndConfirmAll(coupler, luidOf);
    // Fixed anchors make the written bytes identical on every run, so they can equal the fixtures.
    coupler.SaveAnchor("20260101T000000Z", "20260102T000000Z");

    const std::string state = readFile(coupler.StatePath());
    const std::string changelog = readFile(coupler.ChangelogPath());
    // On a mismatch, hexDiff shows only the 16-byte rows that differ.
    EXPECT_EQ(state, fixture("small.state")) << hexDiff(fixture("small.state"), state);
    EXPECT_EQ(changelog, fixture("small.clg")) << hexDiff(fixture("small.clg"), changelog);
    // Only the pair is left in the data directory: no commit record, no staged copies.
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(CUtility::GetFileDirectory())) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"IMEI_123_ds12chlog_Mail.clg", "IMEI_123_ds12chlog_Mail.state"}));
}

TEST(SessionFilesFormat, TheFixturePairReadsBackInStepAndKeepsStatus) {
    platform::testing::ScopedZelRoot root;
    MemoryDbAction source("ROOT");
    buildSmallStore(source);
    // Starts from the fixture changelog and patches two bytes of its first entry before writing it
    // as the stored pair.
    std::string changelog = fixture("small.clg");
    // First entry (M2): status 5 and a stored type of REPLACE; loading must still give NONE.
    changelog[0x50] = 5;
    changelog[0x54] = 1;
    const std::string dir = CUtility::GetFileDirectory();
    // Writes under the names the coupler derives from IMEI:123 and Mail, matching the naming test
    // below.
    ASSERT_TRUE(platform::WriteFileAtomically(dir + "IMEI_123_ds12chlog_Mail.clg", changelog).ok());
    ASSERT_TRUE(platform::WriteFileAtomically(dir + "IMEI_123_ds12chlog_Mail.state", fixture("small.state")).ok());

    CDbCoupler coupler;
    coupler.SetDeviceProfile(nullptr, "Mail");
    coupler.SetDbAction(&source);
    ASSERT_EQ(coupler.Initialize(SYNC_TWO_WAY), 1);
    coupler.SetDeviceID("IMEI:123");
    std::string server;
    std::string client;
    coupler.LoadAnchor(&server, &client);
    EXPECT_EQ(server, "20260101T000000Z");
    EXPECT_EQ(client, "20260102T000000Z");
    ASSERT_EQ(coupler.InitializeChangelogMap(SYNC_TWO_WAY), 1);

    ASSERT_EQ(coupler.Changelog().size(), 3u);
    // Every loaded entry is keyed by its own guid, and its type is NONE whatever type the file
    // stored.
    coupler.Changelog().forEach([](const std::string& key, const std::unique_ptr<CChangelogItem>& entry) {
        EXPECT_EQ(key, entry->guid);
        EXPECT_EQ(entry->type, SYNC_CHANGELOG_NONE) << key;
    });
    EXPECT_EQ(coupler.FindChangelog("M2")->status, 5);
    EXPECT_EQ(coupler.GetLuidFromGuid("M1"),
              "\xC3\xA9"
              "3");
    EXPECT_EQ(coupler.GetGuidFromLuid("1"), "F1");
    // Nothing counts as changed, because the source is built by the same buildSmallStore the
    // fixture came from.
    EXPECT_EQ(coupler.GetChangelogCount(), 0) << "nothing changed since the fixture";

    coupler.SaveAnchor("20260101T000000Z", "20260102T000000Z");
    // The saved file must equal the patched input except for the type byte, which is written back
    // as NONE, while the status of 5 survives.
    changelog[0x54] = 4;  // written back as NONE, status kept
    EXPECT_EQ(readFile(coupler.ChangelogPath()), changelog);
    EXPECT_EQ(readFile(coupler.StatePath()), fixture("small.state"));
}

TEST(SessionFilesFormat, OldParentIsNeverStored) {
    platform::testing::ScopedZelRoot root;
    CDbCoupler coupler;
    coupler.SetDeviceProfile(nullptr, "Mail");
    coupler.SetDeviceID("dev");
    int moved = 0;
    // A delete from A followed by an add under B of the same guid leaves one entry for G with
    // oldParentGuid A; after a save and a load in a fresh coupler it has parent B, an empty
    // oldParentGuid and type NONE.
    coupler.AddChangelog("A", "G", SYNC_CHANGELOG_DELETE, "k1", 0, &moved);
    coupler.AddChangelog("B", "G", SYNC_CHANGELOG_ADD, "k1", 0, &moved);
    ASSERT_EQ(coupler.FindChangelog("G")->oldParentGuid, "A");
    coupler.SaveAnchor("s", "c");

    CDbCoupler reader;
    reader.SetDeviceProfile(nullptr, "Mail");
    reader.SetDeviceID("dev");
    reader.LoadChangelog();
    ASSERT_NE(reader.FindChangelog("G"), nullptr);
    EXPECT_EQ(reader.FindChangelog("G")->parentGuid, "B");
    EXPECT_EQ(reader.FindChangelog("G")->oldParentGuid, "");
    EXPECT_EQ(reader.FindChangelog("G")->type, SYNC_CHANGELOG_NONE);
}

struct NameCase {
    std::string deviceId;
    std::string profile;
    std::string base;
};

TEST(SessionFilesFormat, FileNamesComeFromDeviceAndProfileWithUnsafeCharactersReplaced) {
    platform::testing::ScopedZelRoot root;
    const std::vector<NameCase> cases = {
        {"IMEI:123", "Mail", "IMEI_123_ds12chlog_Mail"},
        {"a\\b/c:d*e?f\"g<h>i|j", "P/Q", "a_b_c_d_e_f_g_h_i_j_ds12chlog_P_Q"},
        {"../..", "x", ".._.._ds12chlog_x"},
    };
    for (const NameCase& c : cases) {
        CDbCoupler coupler;
        coupler.SetDeviceProfile(nullptr, c.profile);
        coupler.SetDeviceID(c.deviceId);
        EXPECT_EQ(coupler.StatePath(), CUtility::GetFileDirectory() + c.base + ".state") << c.deviceId;
        EXPECT_EQ(coupler.ChangelogPath(), CUtility::GetFileDirectory() + c.base + ".clg") << c.deviceId;
    }
}

TEST(SessionFilesFormat, ACutFileKeepsEverythingBeforeTheCut) {
    const std::string changelog = fixture("small.clg");
    size_t previous = 0;
    // Decodes every prefix from empty to whole: only the whole file may decode as ok, the number
    // of entries handed out must never drop as the cut grows, and the final count must be 3.
    for (size_t cut = 0; cut <= changelog.size(); ++cut) {
        std::string last = "old";
        std::string next = "old";
        size_t entries = 0;
        platform::Status read = ChangelogFile::Decode(std::string_view(changelog).substr(0, cut), last, next,
                                                      [&](std::unique_ptr<CChangelogItem>) { ++entries; });
        EXPECT_EQ(read.ok(), cut == changelog.size()) << cut;
        EXPECT_GE(entries, previous) << cut;
        previous = entries;
        // The last anchor is set only once the cut reaches 0x24 bytes; shorter prefixes leave the
        // caller's "old" value untouched.
        if (cut >= 0x24) {
            EXPECT_EQ(last, "20260101T000000Z") << cut;
        } else {
            EXPECT_EQ(last, "old") << cut;
        }
    }
    EXPECT_EQ(previous, 3u);

    const std::string state = fixture("small.state");
    size_t previousNodes = 0;
    for (size_t cut = 0; cut <= state.size(); ++cut) {
        // A fresh tree for each cut; the nodes decoded from a prefix must never shrink as the cut
        // grows and must end at 3 (F1, M1, M2).
        CDbTreeItem tree("/", "v", 1);
        platform::Status read = StateFile::Decode(std::string_view(state).substr(0, cut), tree);
        EXPECT_EQ(read.ok(), cut == state.size()) << cut;
        size_t nodes = 0;
        tree.ForEachDescendant([&](CDbTreeItem&) { ++nodes; });
        EXPECT_GE(nodes, previousNodes) << cut;
        previousNodes = nodes;
    }
    EXPECT_EQ(previousNodes, 3u);
}

TEST(SessionFilesFormat, ADeeplyNestedStateFileIsReadDownToTheLimitOnly) {
    std::string bytes;
    zel::ArchiveWriter writer(bytes);
    // 100000 identical records, each an id n, an empty string and two int32 ones; the depth check
    // below expects them to nest each inside the previous one.
    for (int i = 0; i < 100000; ++i) {
        writer.writeString("n");
        writer.writeString("");
        writer.writeInt32(1);
        writer.writeInt32(1);
    }
    CDbTreeItem tree("/", "", 1);
    // Decoding must fail yet keep the nodes read down to the limit: walking first children from
    // the root finds exactly kMaxDepth + 1 levels.
    EXPECT_FALSE(StateFile::Decode(bytes, tree).ok());
    size_t depth = 0;
    for (CDbTreeItem* node = &tree; !node->children.empty(); node = node->children[0].get()) {
        ++depth;
    }
    EXPECT_EQ(depth, StateFile::kMaxDepth + 1);
}

}  // namespace
