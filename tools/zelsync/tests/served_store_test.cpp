// What `zelsync serve` says about its folder and how the folder keeps to it: the DevInf
// description, the content types an Add or Replace may carry, and the type each card is sent
// with.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "include/sync_types.h"
#include "platform/win/testing/fault_file_system.h"
#include "tools/zelsync/file_folder_action.h"
#include "tools/zelsync/serve_command.h"
#include "tools/zelsync/served_coupler.h"
#include "tools/zelsync/served_session.h"

namespace {

namespace fs = std::filesystem;

// Copies the text's characters byte for byte, so a test card reaches VCardContentType as the same
// bytes a client would send. An empty string gives an empty vector.
std::vector<uint8_t> bytesOf(const std::string& text) {
    return std::vector<uint8_t>(text.begin(), text.end());
}

// The config's uri becomes the one store's sourceRef, and the address passed as the second
// argument becomes devId unchanged.
TEST(ServedStoreTest, DescribesTheFolderUnderItsUri) {
    ServeConfig config;
    config.uri = "addressbook";
    const ServedDevInf served = DescribeServedStore(config, "http://127.0.0.1:9000/sync");
    EXPECT_EQ(served.devId, "http://127.0.0.1:9000/sync");
    EXPECT_TRUE(served.largeObjects);
    ASSERT_EQ(served.stores.size(), 1u);
    const ServedDataStore& store = served.stores[0];
    EXPECT_EQ(store.sourceRef, "addressbook");
    ASSERT_EQ(store.receives.size(), 2u);
    EXPECT_EQ(store.receives[0].type, "text/x-vcard");
    EXPECT_EQ(store.receives[0].version, "2.1");
    EXPECT_EQ(store.receives[1].type, "text/vcard");
    EXPECT_EQ(store.receives[1].version, "3.0");
    // Only the number of sent types is checked here, not what they are.
    EXPECT_EQ(store.sends.size(), 2u);
    // Over HTTP the client opens every session: no server-alerted sync (7).
    EXPECT_EQ(store.syncTypes,
              (std::vector<int>{SYNC_TWO_WAY, SYNC_SLOW, SYNC_ONE_WAY_FROM_CLIENT, SYNC_REFRESH_FROM_CLIENT,
                                SYNC_ONE_WAY_FROM_SERVER, SYNC_REFRESH_FROM_SERVER}));
    // The description is built so the engine can encode it.
    SmlDevInfDevInfPtr_t devinf = buildServedDevInf(served, true);
    // buildServedDevInf hands back an engine structure that the caller must free with
    // smlFreeDevInfDevInf once the null check has passed.
    ASSERT_NE(devinf, nullptr);
    smlFreeDevInfDevInf(devinf);
}

// The VERSION line at the start of a line inside the card picks the type: 3.0 and 4.0 give
// text/vcard, and 2.1 gives text/x-vcard. A lowercase key and bare LF line ends still count. A
// version line that sits after END:VCARD, or one that is only part of another property, is
// ignored. An unknown version or empty input gives the fallback argument back.
TEST(ServedStoreTest, ACardIsSentWithTheTypeOfItsVersion) {
    struct Case {
        const char* card;
        const char* type;
    };
    const Case cases[] = {
        {"BEGIN:VCARD\r\nVERSION:3.0\r\nFN:A\r\nEND:VCARD\r\n", "text/vcard"},
        {"BEGIN:VCARD\r\nVERSION:2.1\r\nFN:A\r\nEND:VCARD\r\n", "text/x-vcard"},
        {"BEGIN:VCARD\nversion:4.0\nFN:A\nEND:VCARD\n", "text/vcard"},
        {"BEGIN:VCARD\r\nFN:A\r\nNOTE:VERSION:3.0\r\nEND:VCARD\r\n", "fallback"},  // only a line's start counts
        {"BEGIN:VCARD\r\nFN:A\r\nEND:VCARD\r\nVERSION:3.0\r\n", "fallback"},       // after the card
        {"BEGIN:VCARD\r\nVERSION:9.9\r\nEND:VCARD\r\n", "fallback"},
        {"", "fallback"},
    };
    for (const Case& c : cases) {
        // The failing card is printed, because the cases in this loop can't otherwise be told
        // apart in the output.
        SCOPED_TRACE(c.card);
        EXPECT_EQ(VCardContentType(bytesOf(c.card), "fallback"), c.type);
    }
}

TEST(ServedStoreTest, TheFolderRefusesContentTypesItDoesNotTake) {
    std::random_device rd;
    // A random suffix keeps repeated or parallel runs from sharing one folder.
    const fs::path folder = fs::temp_directory_path() / ("zelsync-types-" + std::to_string(rd()));
    fs::create_directories(folder);
    {
        // The second argument is the folder's own type; an item that carries no type is taken as
        // this one.
        CFileFolderAction action(folder, "text/x-vcard");
        action.SetAcceptedTypes({"text/x-vcard", "text/vcard"});
        const std::string card = "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:A\r\nEND:VCARD\r\n";
        const auto* data = reinterpret_cast<const uint8_t*>(card.data());
        std::string guid;
        std::string value;
        // 415 (unsupported media type) is returned before anything is written, so the folder stays
        // empty. The accepted Add returns 201 and fills guid, which both Replace calls below
        // target.
        EXPECT_EQ(action.Add("text/calendar", CFileFolderAction::kRootGuid, data, card.size(), &guid, &value), 415);
        EXPECT_TRUE(fs::is_empty(folder)) << "nothing is written for a refused type";
        EXPECT_EQ(action.Add("text/vcard", CFileFolderAction::kRootGuid, data, card.size(), &guid, &value), 201);
        EXPECT_EQ(action.Replace(CFileFolderAction::kRootGuid, "text/plain", guid, data, card.size(), &value), 415);
        // An item without a type of its own is taken as the folder's.
        EXPECT_EQ(action.Replace(CFileFolderAction::kRootGuid, "", guid, data, card.size(), &value), 200);
    }
    // The error_code overload keeps a failed cleanup from throwing. The action was destroyed at
    // the closing brace just before this.
    std::error_code ec;
    fs::remove_all(folder, ec);
}

// Each test starts from a folder holding two old 2.1 cards, a.vcf and b.vcf. reset() restores that
// state between runs inside one test.
class GroupCommitTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::random_device rd;
        // Two random draws make the name longer, so folders of concurrent runs are less likely to
        // clash.
        folder = fs::temp_directory_path() / ("zelsync-group-" + std::to_string(rd()) + std::to_string(rd()));
        reset();
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(folder, ec);
    }
    // Removing first clears what an earlier run left behind, such as new cards and temporary
    // files. The ofstreams are temporaries that are flushed and closed at the end of each
    // statement, so both files are whole before any action opens the folder.
    void reset() {
        std::error_code ec;
        fs::remove_all(folder, ec);
        fs::create_directories(folder);
        std::ofstream(folder / "a.vcf", std::ios::binary) << kOldA;
        std::ofstream(folder / "b.vcf", std::ios::binary) << kOldB;
    }
    // Name -> content of every file in the folder, hidden ones too.
    std::map<std::string, std::string> files() const {
        std::map<std::string, std::string> out;
        // The listing is not recursive; only files directly in the folder count.
        for (const auto& entry : fs::directory_iterator(folder)) {
            std::ifstream in(entry.path(), std::ios::binary);
            out[entry.path().filename().string()] = std::string(std::istreambuf_iterator<char>(in), {});
        }
        return out;
    }
    // One message's work: a new card, a/b replaced/deleted, then the commit. The commit's result.
    static bool message(CFileFolderAction& action, std::string* newName) {
        std::string value;
        const auto* added = reinterpret_cast<const uint8_t*>(kNewCard.data());
        const auto* replaced = reinterpret_cast<const uint8_t*>(kNewA.data());
        if (action.Add("text/x-vcard", CFileFolderAction::kRootGuid, added, kNewCard.size(), newName, &value) != 201)
            return false;
        if (action.Replace(CFileFolderAction::kRootGuid, "text/x-vcard", "a.vcf", replaced, kNewA.size(), &value) !=
            200)
            return false;
        if (action.Delete(CFileFolderAction::kRootGuid, 0, "b.vcf") != 200)
            return false;
        return action.CommitWrites();
    }

    // The 30000-character notes make each new card far longer than the old ones, so a partly
    // written file matches neither whole version in the checks below.
    static inline const std::string kOldA = "BEGIN:VCARD\r\nVERSION:2.1\r\nFN:A\r\nEND:VCARD\r\n";
    static inline const std::string kOldB = "BEGIN:VCARD\r\nVERSION:2.1\r\nFN:B\r\nEND:VCARD\r\n";
    static inline const std::string kNewA =
        "BEGIN:VCARD\r\nVERSION:2.1\r\nFN:A\r\nNOTE:" + std::string(30000, 'a') + "\r\nEND:VCARD\r\n";
    static inline const std::string kNewCard =
        "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:New\r\nNOTE:" + std::string(30000, 'n') + "\r\nEND:VCARD\r\n";
    fs::path folder;
};

TEST_F(GroupCommitTest, CardsTakeTheirNamesAtTheCommit) {
    CFileFolderAction action(folder, "text/x-vcard");
    action.SetGroupCommit(true);
    std::string name;
    std::string value;
    const auto* added = reinterpret_cast<const uint8_t*>(kNewCard.data());
    ASSERT_EQ(action.Add("text/x-vcard", CFileFolderAction::kRootGuid, added, kNewCard.size(), &name, &value), 201);
    // files() is keyed by file name, so a count of zero shows that the added card does not exist
    // as a file yet.
    EXPECT_EQ(files().count(name), 0u) << "not in the folder before the commit";
    // Another object of the process adding the same card meanwhile gets another name.
    CFileFolderAction other(folder, "text/x-vcard");
    other.SetGroupCommit(true);
    std::string otherName;
    ASSERT_EQ(other.Add("text/x-vcard", CFileFolderAction::kRootGuid, added, kNewCard.size(), &otherName, &value), 201);
    EXPECT_NE(otherName, name);
    // Reading the card commits it first.
    std::vector<uint8_t> content;
    // Reading a pending card commits it first, so both the returned bytes and the file on disk are
    // kNewCard.
    ASSERT_EQ(action.GetItem(name, &content, 0), 1);
    EXPECT_EQ(std::string(content.begin(), content.end()), kNewCard);
    EXPECT_EQ(files().at(name), kNewCard);
    // The other action's card stays pending on its own until its own commit writes it.
    EXPECT_TRUE(other.CommitWrites());
    EXPECT_EQ(files().at(otherName), kNewCard);
    // With nothing left pending, CommitWrites returns true.
    EXPECT_TRUE(action.CommitWrites()) << "nothing pending is success";
}

// The whole message stopped before every file-system call it makes, and cut there by a power
// loss: every card is whole, old or new, and no temporary file outlives serve's start; after a
// commit that succeeded, a power loss takes nothing back.
TEST_F(GroupCommitTest, AMessageStoppedAnywhereLeavesEveryCardOldOrNew) {
    using platform::testing::FaultFileSystem;
    // The first run counts the file-system calls of a full message. Each later run stops at one of
    // those call numbers, with and without a power cut, so every point of the message is covered:
    // 2 × calls runs in all.
    FaultFileSystem counting;
    std::string newName;
    {
        CFileFolderAction action(folder, "text/x-vcard", counting);
        action.SetGroupCommit(true);
        ASSERT_TRUE(message(action, &newName));
    }
    // After a successful commit, dropping unsynced data must still leave a.vcf new, b.vcf deleted
    // and the new card present.
    counting.loseUnsynced();
    const std::map<std::string, std::string> after = {{"a.vcf", kNewA}, {newName, kNewCard}};
    EXPECT_EQ(files(), after) << "a committed message survives a power loss";
    const size_t calls = counting.calls().size();
    for (size_t call = 1; call <= calls; ++call) {
        for (const bool powerCut : {false, true}) {
            SCOPED_TRACE("stopped at call " + std::to_string(call) + " of " + std::to_string(calls) +
                         (powerCut ? ", power lost" : ""));
            reset();
            FaultFileSystem stopped;
            stopped.stopAtCall(call);
            {
                CFileFolderAction action(folder, "text/x-vcard", stopped);
                action.SetGroupCommit(true);
                std::string name;
                EXPECT_FALSE(message(action, &name));
            }
            if (powerCut)
                stopped.loseUnsynced();
            // Stands for serve's start: it clears temporary files, so only cards should remain.
            RemoveLeftoverTemporaryFiles(folder);
            auto now = files();
            // A missing a.vcf shows as "(missing)", which matches neither card, so the check
            // fails.
            const std::string a = now.count("a.vcf") != 0 ? now.at("a.vcf") : std::string("(missing)");
            EXPECT_TRUE(a == kOldA || a == kNewA) << a.size() << " bytes in a.vcf";
            // b.vcf may be gone, because the delete happened, or old, but never partly written.
            EXPECT_TRUE(now.count("b.vcf") == 0 || now.at("b.vcf") == kOldB);
            now.erase("a.vcf");
            now.erase("b.vcf");
            // Any other file must be a whole new card; the name it got depends on where the run
            // stopped.
            for (const auto& [name, content] : now)
                EXPECT_EQ(content, kNewCard) << name << " is not a whole new card";
        }
    }
}

TEST_F(GroupCommitTest, AFailedFlushFailsTheCommitAndKeepsTheOldCards) {
    using platform::testing::FaultRule;
    using platform::testing::FsCall;
    // Each run fails one kind of call with EIO: the data sync, the rename, or the folder sync.
    for (const FsCall failing : {FsCall::kSync, FsCall::kRename, FsCall::kSyncFolder}) {
        SCOPED_TRACE(platform::testing::FsCallName(failing));
        reset();
        platform::testing::FaultFileSystem faults;
        faults.addFault(FaultRule::Fail(failing, EIO, {}, 1));
        CFileFolderAction action(folder, "text/x-vcard", faults);
        action.SetGroupCommit(true);
        std::string name;
        EXPECT_FALSE(message(action, &name));
        const auto now = files();
        for (const auto& [file, content] : now)
            EXPECT_NE(file.rfind(".zelsync-", 0), 0u) << "a temporary file was left: " << file;
        // Only a failed data sync is sure to come before any rename, so only then must a.vcf be
        // old and the new card absent.
        if (failing == FsCall::kSync) {
            // Nothing took its name; the delete was done and is flushed or not, either is fine.
            EXPECT_EQ(now.at("a.vcf"), kOldA);
            EXPECT_EQ(now.count(name), 0u);
        }
        // The failed commit leaves nothing pending, so the next commit succeeds with nothing to
        // do.
        EXPECT_TRUE(action.CommitWrites()) << "nothing is left pending";
    }
}

}  // namespace
