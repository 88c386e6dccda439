// The folder data source: items as files, change keys from content, atomic writes, and names
// from outside that try to leave the folder.
#include "tools/zelsync/file_folder_action.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "platform/win/testing/fault_file_system.h"
#include "tools/zelsync/serve_command.h"

namespace {

namespace fs = std::filesystem;

class FileFolderActionTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::random_device rd;
        base = fs::temp_directory_path() / ("zelsync-ffa-" + std::to_string(rd()) + std::to_string(rd()));
        folder = base / "cards";
        fs::create_directories(folder);
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(base, ec);
    }
    void write(const std::string& name, const std::string& content) {
        std::ofstream(folder / name, std::ios::binary) << content;
    }
    std::string read(const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    std::vector<DB_ITEM_INFO_> list(CFileFolderAction& action) {
        std::vector<DB_ITEM_INFO_> items;
        EXPECT_EQ(action.GetSubItemInfo(CFileFolderAction::kRootGuid, &items, nullptr), 1);
        return items;
    }
    static const uint8_t* bytes(const std::string& s) { return reinterpret_cast<const uint8_t*>(s.data()); }
    // Every entry of the folder (hidden ones too), and of its parent.
    std::vector<std::string> entries(const fs::path& dir) {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(dir))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    fs::path base;
    fs::path folder;
};

TEST_F(FileFolderActionTest, ListsPlainFilesWithContentKeys) {
    write("a.vcf", "BEGIN:VCARD\r\nFN:A\r\nEND:VCARD\r\n");
    write("b.vcf", "BEGIN:VCARD\r\nFN:B\r\nEND:VCARD\r\n");
    write(".hidden", "temporary");
    fs::create_directory(folder / "sub");
    CFileFolderAction action(folder, "text/x-vcard");

    DB_ITEM_INFO_ root;
    ASSERT_EQ(action.GetRootItemInfo(&root), 1);
    EXPECT_EQ(root.id, CFileFolderAction::kRootGuid);
    EXPECT_EQ(root.isFolder, 1);

    const std::vector<DB_ITEM_INFO_> items = list(action);
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].id, "a.vcf");
    EXPECT_EQ(items[1].id, "b.vcf");
    EXPECT_EQ(items[0].isFolder, 0);
    EXPECT_NE(items[0].value, items[1].value);

    // Same content, same key; an edit by hand changes it.
    const std::string before = items[0].value;
    write("a.vcf", "BEGIN:VCARD\r\nFN:A changed\r\nEND:VCARD\r\n");
    EXPECT_NE(list(action)[0].value, before);
    write("a.vcf", "BEGIN:VCARD\r\nFN:A\r\nEND:VCARD\r\n");
    EXPECT_EQ(list(action)[0].value, before);

    std::vector<uint8_t> data;
    ASSERT_EQ(action.GetItem("b.vcf", &data, 0), 1);
    EXPECT_EQ(std::string(data.begin(), data.end()), "BEGIN:VCARD\r\nFN:B\r\nEND:VCARD\r\n");
    EXPECT_EQ(action.GetMimeType(), "text/x-vcard");
}

TEST_F(FileFolderActionTest, AddReplaceDeleteChangeFilesAtomically) {
    CFileFolderAction action(folder, "text/x-vcard");
    const std::string card = "BEGIN:VCARD\r\nFN:New\r\nEND:VCARD\r\n";
    std::string guid, value;
    ASSERT_EQ(action.Add("text/x-vcard", CFileFolderAction::kRootGuid, bytes(card), card.size(), &guid, &value), 201);
    EXPECT_TRUE(CFileFolderAction::IsSafeItemName(guid));
    EXPECT_EQ(fs::path(guid).extension(), ".vcf");
    EXPECT_EQ(read(folder / guid), card);
    EXPECT_EQ(value, CFileFolderAction::ChangeKeyOf(bytes(card), card.size()));

    // The same content again gets a name of its own: nothing is overwritten.
    std::string second, secondValue;
    ASSERT_EQ(action.Add("text/x-vcard", CFileFolderAction::kRootGuid, bytes(card), card.size(), &second, &secondValue),
              201);
    EXPECT_NE(second, guid);
    EXPECT_EQ(list(action).size(), 2u);

    const std::string changed = "BEGIN:VCARD\r\nFN:Changed\r\nEND:VCARD\r\n";
    std::string newValue;
    ASSERT_EQ(action.Replace("/", "text/x-vcard", guid, bytes(changed), changed.size(), &newValue), 200);
    EXPECT_EQ(read(folder / guid), changed);
    EXPECT_NE(newValue, value);

    EXPECT_EQ(action.Delete("/", 0, guid), 200);
    EXPECT_FALSE(fs::exists(folder / guid));
    EXPECT_EQ(action.Delete("/", 0, guid), 211);
    EXPECT_EQ(action.Replace("/", "text/x-vcard", guid, bytes(changed), changed.size(), &newValue), 404);

    // No temporary file is left behind.
    EXPECT_EQ(entries(folder), std::vector<std::string>{second});

    action.DeleteAllItem();
    EXPECT_TRUE(entries(folder).empty());
}

TEST_F(FileFolderActionTest, FindsDuplicatesByContent) {
    write("a.vcf", "card A");
    write("b.vcf", "card B");
    CFileFolderAction action(folder, "text/x-vcard");
    std::string guid, value;
    const std::string b = "card B";
    ASSERT_EQ(action.IsDuplicatedItem("text/x-vcard", "/", bytes(b), b.size(), &guid, &value), 1);
    EXPECT_EQ(guid, "b.vcf");
    const std::string c = "card C";
    EXPECT_EQ(action.IsDuplicatedItem("text/x-vcard", "/", bytes(c), c.size(), &guid, &value), 0);
}

TEST_F(FileFolderActionTest, RefusesNamesThatLeaveTheFolder) {
    write("inside.vcf", "inside");
    std::ofstream(base / "outside.vcf") << "outside";
    CFileFolderAction action(folder, "text/x-vcard");
    const std::string data = "overwritten";
    const std::vector<std::string> hostile = {
        "../outside.vcf", "..", ".", "", "sub/inside.vcf", "/etc/passwd", "..\\outside.vcf", ".hidden",
        std::string("inside.vcf\0x", 12), "a\nb", std::string(256, 'x'),
        // Not UTF-8 (accepted before): an id no XML message can carry, or a way round a
        // byte-wise check of "/" and "..".
        "\xC0\xAE\xC0\xAE\xC0\xAFoutside.vcf", "card\xED\xA0\x80.vcf", "card\xF4\x90\x80\x80.vcf", "M\xFCller.vcf"};
    for (const std::string& name : hostile) {
        SCOPED_TRACE("name: " + name);
        EXPECT_FALSE(CFileFolderAction::IsSafeItemName(name));
        std::string value;
        EXPECT_EQ(action.Replace("/", "text/x-vcard", name, bytes(data), data.size(), &value), 404);
        EXPECT_EQ(action.Delete("/", 0, name), 404);
        std::vector<uint8_t> out;
        EXPECT_EQ(action.GetItem(name, &out, 0), 0);
    }
    EXPECT_EQ(read(base / "outside.vcf"), "outside");
    EXPECT_EQ(read(folder / "inside.vcf"), "inside");
    EXPECT_EQ(entries(folder), std::vector<std::string>{"inside.vcf"});
    EXPECT_TRUE(CFileFolderAction::IsSafeItemName("c00001.vcf"));

    // Only the root folder exists.
    std::string guid, value;
    EXPECT_EQ(action.Add("text/x-vcard", "sub", bytes(data), data.size(), &guid, &value), 500);
    std::vector<DB_ITEM_INFO_> items;
    EXPECT_EQ(action.GetSubItemInfo("inside.vcf", &items, nullptr), 0);
}

// A folder or a card that cannot be read is never taken for an empty folder or a deleted card
// (which would send the peer Deletes); a write that fails leaves no card and no temporary file.
TEST_F(FileFolderActionTest, FailuresAreNeverReadAsNothingThere) {
    write("a.vcf", "BEGIN:VCARD\r\nFN:A\r\nEND:VCARD\r\n");
    using platform::testing::FaultRule;
    using platform::testing::FsCall;
    const FaultRule cases[] = {
        FaultRule::Fail(FsCall::kListFolder, EIO, "cards"),
        FaultRule::Fail(FsCall::kReadFile, EACCES, "a.vcf"),
        FaultRule::Fail(FsCall::kStat, EIO, "a.vcf"),
    };
    for (const FaultRule& fault : cases) {
        SCOPED_TRACE(platform::testing::FsCallName(fault.call));
        platform::testing::FaultFileSystem faults;
        faults.addFault(fault);
        CFileFolderAction action(folder, "text/x-vcard", faults);
        std::vector<DB_ITEM_INFO_> items;
        EXPECT_EQ(action.GetSubItemInfo(CFileFolderAction::kRootGuid, &items, nullptr), 0);
    }

    for (const FsCall failing : {FsCall::kCreateFile, FsCall::kWrite, FsCall::kSync, FsCall::kRename}) {
        SCOPED_TRACE(platform::testing::FsCallName(failing));
        platform::testing::FaultFileSystem faults;
        faults.addFault(FaultRule::Fail(failing, ENOSPC, {}, 0));
        CFileFolderAction action(folder, "text/x-vcard", faults);
        const std::string card = "BEGIN:VCARD\r\nFN:New\r\nEND:VCARD\r\n";
        std::string guid, value;
        EXPECT_EQ(action.Add("text/x-vcard", "/", bytes(card), card.size(), &guid, &value), 500);
        EXPECT_EQ(action.Replace("/", "text/x-vcard", "a.vcf", bytes(card), card.size(), &value), 500);
        EXPECT_EQ(entries(folder), std::vector<std::string>{"a.vcf"});
        EXPECT_EQ(read(folder / "a.vcf"), "BEGIN:VCARD\r\nFN:A\r\nEND:VCARD\r\n");
    }
}

// Add, Replace and Delete of a card, each stopped before every file-system call it makes (as a
// kill there would stop it; the calls counted by a run without faults), and each cut there by a
// power loss as well: a fresh reader then lists the old cards or the new ones, each whole, never
// a torn card or a temporary file; an Add the client sends again after the restart finds its
// card when it was made, so nothing is doubled; and serve's start removes what a cut write left.
TEST_F(FileFolderActionTest, AWriteStoppedAtEveryCallLeavesTheOldOrTheNewCards) {
    using platform::testing::FaultFileSystem;
    const std::string oldCard = "BEGIN:VCARD\r\nFN:Old\r\nEND:VCARD\r\n";
    const std::string newCard = "BEGIN:VCARD\r\nFN:New\r\nNOTE:" + std::string(20000, 'n') + "\r\nEND:VCARD\r\n";
    enum class Op { kAdd, kReplace, kDelete };
    const auto reset = [&] {
        fs::remove_all(folder);
        fs::create_directories(folder);
        write("a.vcf", oldCard);
    };
    const auto run = [&](Op op, platform::FileSystem& files) {
        CFileFolderAction action(folder, "text/x-vcard", files);
        std::string guid, value;
        switch (op) {
            case Op::kAdd:
                return action.Add("text/x-vcard", "/", bytes(newCard), newCard.size(), &guid, &value);
            case Op::kReplace:
                return action.Replace("/", "text/x-vcard", "a.vcf", bytes(newCard), newCard.size(), &value);
            case Op::kDelete:
                return action.Delete("/", 0, "a.vcf");
        }
        return 0;
    };
    // Name -> content, as a fresh reader finds the folder.
    const auto listing = [&] {
        CFileFolderAction reader(folder, "text/x-vcard");
        std::map<std::string, std::string> cards;
        for (const DB_ITEM_INFO_& item : list(reader)) {
            std::vector<uint8_t> content;
            EXPECT_EQ(reader.GetItem(item.id, &content, 0), 1) << item.id;
            cards[item.id] = std::string(content.begin(), content.end());
        }
        return cards;
    };
    for (const Op op : {Op::kAdd, Op::kReplace, Op::kDelete}) {
        const char* name = op == Op::kAdd ? "Add" : op == Op::kReplace ? "Replace" : "Delete";
        reset();
        const auto before = listing();
        FaultFileSystem counting;
        ASSERT_EQ(run(op, counting), op == Op::kAdd ? 201 : 200) << name;
        const std::vector<platform::testing::FsCallRecord> calls = counting.calls();
        const auto after = listing();
        ASSERT_NE(before, after) << name;
        for (size_t call = 1; call <= calls.size(); ++call) {
            for (const bool powerCut : {false, true}) {
                SCOPED_TRACE(std::string(name) + (powerCut ? " cut by a power loss" : " stopped") + " at call " +
                             std::to_string(call) + " of " + std::to_string(calls.size()) + ": " +
                             platform::testing::FsCallName(calls[call - 1].call));
                reset();
                FaultFileSystem files;
                files.stopAtCall(call);
                (void)run(op, files);  // fails, or has done its work before the stop
                if (powerCut)
                    files.loseUnsynced();
                const auto now = listing();
                EXPECT_TRUE(now == before || now == after) << now.size() << " cards";
                if (op == Op::kAdd) {
                    CFileFolderAction again(folder, "text/x-vcard");
                    std::string guid, value;
                    EXPECT_EQ(
                        again.IsDuplicatedItem("text/x-vcard", "/", bytes(newCard), newCard.size(), &guid, &value),
                        now == after ? 1 : 0);
                }
                RemoveLeftoverTemporaryFiles(folder);
                std::vector<std::string> names;
                for (const auto& [card, content] : now)
                    names.push_back(card);
                EXPECT_EQ(entries(folder), names) << "a temporary file outlived the start of serve";
            }
        }
    }
}

}  // namespace
