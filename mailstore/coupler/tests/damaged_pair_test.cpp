// The pair of session files told apart: not there (the anchors held stand), whole, or damaged
// (unreadable, cut short, with bytes after its end, one file without the other). A damaged pair
// is kept aside byte for byte, never used and never overwritten, and LoadAnchor answers the
// reset anchors so the session goes slow. A whole pair about another root folder is not used.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "mailstore/coupler/db_coupler.h"
#include "mailstore/coupler/testing/engine_stand_in.h"
#include "mailstore/coupler/testing/memory_db_action.h"
#include "platform/win/atomic_file.h"
#include "platform/win/testing/fault_file_system.h"
#include "platform/win/testing/scoped_root.h"

namespace {

namespace fs = std::filesystem;
using platform::testing::FaultFileSystem;
using platform::testing::FaultRule;
using platform::testing::FsCall;

constexpr const char* kDevice = "IMEI:9";

std::unique_ptr<CDbCoupler> couplerOver(MemoryDbAction& source, SYNC_SYNC_TYPE type,
                                        platform::FileSystem* files = nullptr) {
    auto coupler = std::make_unique<CDbCoupler>();
    coupler->SetDeviceProfile(nullptr, "Mail");
    coupler->SetDbAction(&source);
    coupler->SetFileSystem(files);
    EXPECT_EQ(coupler->Initialize(type), 1);
    coupler->SetDeviceID(kDevice);
    return coupler;
}

std::string contentOf(const fs::path& path) {
    std::string bytes;
    EXPECT_TRUE(platform::ReadWholeFile(path, bytes).ok()) << path;
    return bytes;
}

class DamagedPair : public ::testing::Test {
protected:
    DamagedPair() {
        m_source.AddFolder("ROOT", "F");
        m_source.AddMessage("F", "M1", "one");
        m_source.AddMessage("ROOT", "M2", "two");
    }

    // A first session's sound pair.
    void SetUp() override {
        auto first = couplerOver(m_source, SYNC_SLOW);
        first->InitializeChangelogMap(SYNC_SLOW);
        SendAndConfirmAll(*first);
        first->SaveAnchor("S1", "C1");
        m_state = first->StatePath();
        m_changelog = first->ChangelogPath();
    }

    MemoryDbAction m_source{"ROOT"};
    platform::testing::ScopedZelRoot m_root{platform::testing::RootPlace::kMemory};
    fs::path m_state;
    fs::path m_changelog;
};

TEST_F(DamagedPair, IsKeptAsideAndTheSessionGoesSlow) {
    struct Case {
        const char* name;
        std::function<void(const fs::path& state, const fs::path& changelog)> damage;
        std::optional<FaultRule> fault;  // a read that fails instead
    };
    const auto cut = [](const fs::path& file, size_t keep) {
        const std::string bytes = contentOf(file);
        ASSERT_TRUE(platform::WriteFileAtomically(file, bytes.substr(0, bytes.size() - keep)).ok());
    };
    const Case cases[] = {
        {"a change log cut short", [&](const fs::path&, const fs::path& c) { cut(c, 5); }, std::nullopt},
        {"a state file cut short", [&](const fs::path& s, const fs::path&) { cut(s, 3); }, std::nullopt},
        {"bytes after the change log",
         [](const fs::path&, const fs::path& c) {
             ASSERT_TRUE(platform::WriteFileAtomically(c, contentOf(c) + "xyz").ok());
         },
         std::nullopt},
        {"a state file without its change log", [](const fs::path&, const fs::path& c) { fs::remove(c); },
         std::nullopt},
        {"a change log without its state file", [](const fs::path& s, const fs::path&) { fs::remove(s); },
         std::nullopt},
        {"an unreadable change log", nullptr, FaultRule::Fail(FsCall::kReadFile, EIO, ".clg", 0)},
        {"an unreadable state file", nullptr, FaultRule::Fail(FsCall::kReadFile, EACCES, ".state", 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const auto& entry : fs::directory_iterator(m_state.parent_path()))
            fs::remove_all(entry.path());
        SetUp();  // a sound pair from a first session
        if (c.damage) {
            c.damage(m_state, m_changelog);
        }
        const bool stateThere = fs::exists(m_state);
        const bool changelogThere = fs::exists(m_changelog);
        const std::string stateBytes = stateThere ? contentOf(m_state) : std::string();
        const std::string changelogBytes = changelogThere ? contentOf(m_changelog) : std::string();

        FaultFileSystem files;
        if (c.fault) {
            files.addFault(*c.fault);
        }
        auto second = couplerOver(m_source, SYNC_TWO_WAY, &files);
        std::string server;
        std::string client;
        second->LoadAnchor(&server, &client);
        files.clearFaults();
        EXPECT_EQ(client, kInitialAnchor) << "the phone's anchor C1 must not match";
        EXPECT_EQ(server, kInitialAnchor);
        EXPECT_EQ(second->InitializeChangelogMap(SYNC_TWO_WAY), 0) << "never compared with a damaged state";

        // Kept aside as it was; the live names are free.
        EXPECT_FALSE(fs::exists(m_state));
        EXPECT_FALSE(fs::exists(m_changelog));
        if (stateThere) {
            EXPECT_EQ(contentOf(m_state.string() + ".damaged"), stateBytes);
        }
        if (changelogThere) {
            EXPECT_EQ(contentOf(m_changelog.string() + ".damaged"), changelogBytes);
        }

        // The slow session the phone falls back to starts from nothing and saves a new pair;
        // what was kept aside stays as it was.
        auto slow = couplerOver(m_source, SYNC_SLOW, &files);
        slow->Set508Status();
        ASSERT_EQ(slow->InitializeChangelogMap(SYNC_SLOW), 1);
        EXPECT_EQ(slow->GetChangelogCount(), 3) << "everything is sent as new: the duplicate check matches it";
        SendAndConfirmAll(*slow);
        slow->SaveAnchor("S2", "C2");
        if (changelogThere) {
            EXPECT_EQ(contentOf(m_changelog.string() + ".damaged"), changelogBytes);
        }
        auto third = couplerOver(m_source, SYNC_TWO_WAY);
        third->LoadAnchor(&server, &client);
        EXPECT_EQ(client, "C2");
        ASSERT_EQ(third->InitializeChangelogMap(SYNC_TWO_WAY), 1);
        EXPECT_EQ(third->GetChangelogCount(), 0);
    }
}

TEST_F(DamagedPair, AMissingPairIsAFirstSessionAndADamagedOneIsNeverOverwritten) {
    fs::remove(m_state);
    fs::remove(m_changelog);
    auto fresh = couplerOver(m_source, SYNC_TWO_WAY);
    std::string server;
    std::string client;
    fresh->LoadAnchor(&server, &client);
    EXPECT_EQ(client, kInitialAnchor);  // the anchors held: nothing was there
    EXPECT_EQ(fresh->InitializeChangelogMap(SYNC_TWO_WAY), 1);
    EXPECT_FALSE(fs::exists(m_changelog.string() + ".damaged"));

    // A damaged pair that cannot be moved aside stays where it is, and no save replaces it.
    ASSERT_TRUE(platform::WriteFileAtomically(m_state, "damaged").ok());
    ASSERT_TRUE(platform::WriteFileAtomically(m_changelog, "damaged too").ok());
    FaultFileSystem files;
    files.addFault(FaultRule::Fail(FsCall::kRename, EIO, "_ds12chlog_", 0));
    auto stuck = couplerOver(m_source, SYNC_SLOW, &files);
    stuck->InitializeChangelogMap(SYNC_SLOW);
    stuck->SaveAnchor("S9", "C9");
    EXPECT_EQ(contentOf(m_state), "damaged");
    EXPECT_EQ(contentOf(m_changelog), "damaged too");
}

// Found damaged only as the change log is read (no LoadAnchor before): nothing of it is used.
TEST_F(DamagedPair, ADamagedChangeLogFoundWhileLoadingIsNotUsed) {
    const std::string bytes = contentOf(m_changelog);
    ASSERT_TRUE(platform::WriteFileAtomically(m_changelog, bytes.substr(0, bytes.size() - 4)).ok());
    auto coupler = couplerOver(m_source, SYNC_TWO_WAY);
    EXPECT_EQ(coupler->InitializeChangelogMap(SYNC_TWO_WAY), 0);
    EXPECT_EQ(coupler->Changelog().size(), 0u);
    EXPECT_EQ(contentOf(m_changelog.string() + ".damaged"), bytes.substr(0, bytes.size() - 4));
    EXPECT_FALSE(fs::exists(m_changelog));
}

// A sound pair about another root folder (the store replaced, say by an empty one where a disk
// is not mounted): used, it would read as everything deleted.
TEST_F(DamagedPair, APairOfAnotherRootFolderIsNotCompared) {
    MemoryDbAction elsewhere("OTHER");
    elsewhere.AddMessage("OTHER", "X1", "x");
    auto coupler = couplerOver(elsewhere, SYNC_TWO_WAY);
    std::string server;
    std::string client;
    coupler->LoadAnchor(&server, &client);
    EXPECT_EQ(client, kInitialAnchor);
    EXPECT_EQ(coupler->InitializeChangelogMap(SYNC_TWO_WAY), 0);
    EXPECT_TRUE(fs::exists(m_changelog)) << "a sound pair is not kept aside";
    EXPECT_FALSE(fs::exists(m_changelog.string() + ".damaged"));
}

// A session that changed either side and died before its save: comparing with the pair would
// send or apply those changes again, so the next session goes slow. One that changed nothing
// leaves the next one two-way.
TEST_F(DamagedPair, ASessionThatDiedAfterChangingSomethingMakesTheNextOneSlow) {
    m_source.AddMessage("ROOT", "M3", "three");
    {
        auto quiet = couplerOver(m_source, SYNC_TWO_WAY);
        std::string server;
        std::string client;
        quiet->LoadAnchor(&server, &client);
        ASSERT_EQ(client, "C1");
        ASSERT_EQ(quiet->InitializeChangelogMap(SYNC_TWO_WAY), 1);
        ASSERT_EQ(quiet->GetChangelogCount(), 1);
    }  // died before anything was sent
    {
        auto dying = couplerOver(m_source, SYNC_TWO_WAY);
        std::string server;
        std::string client;
        dying->LoadAnchor(&server, &client);
        EXPECT_EQ(client, "C1") << "the last session changed nothing";
        ASSERT_EQ(dying->InitializeChangelogMap(SYNC_TWO_WAY), 1);
        ASSERT_EQ(dying->GetChangelogCount(), 1);
        ChangeLogItem12_ item;
        ASSERT_EQ(dying->GetChangelog(0, &item), 1);  // M3 is on its way to the phone
    }  // died before SaveAnchor
    auto next = couplerOver(m_source, SYNC_TWO_WAY);
    std::string server;
    std::string client;
    next->LoadAnchor(&server, &client);
    EXPECT_EQ(client, kInitialAnchor);
    EXPECT_EQ(next->InitializeChangelogMap(SYNC_TWO_WAY), 0);
    auto slow = couplerOver(m_source, SYNC_SLOW);
    ASSERT_EQ(slow->InitializeChangelogMap(SYNC_SLOW), 1);
    SendAndConfirmAll(*slow);
    slow->SaveAnchor("S3", "C3");
    auto after = couplerOver(m_source, SYNC_TWO_WAY);
    after->LoadAnchor(&server, &client);
    EXPECT_EQ(client, "C3") << "a saved session leaves no mark";
}

}  // namespace
