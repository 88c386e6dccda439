/*
 * Tests StringTable, which loads the compiled translation tables of one domain from a directory or
 * resource path and returns a text by id and language, falling back when a language lacks the id.
 * It also tests the per-thread calls built on an installed table. SetThreadUILanguage and
 * GetThreadUILanguage keep a language for each thread, and LoadResourceString looks an id up in
 * that language. The sample table comes from the test's resources, and the failure cases use an
 * empty or damaged directory.
 */
#include "platform/win/string_table.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "platform/win/testing/scoped_root.h"

namespace platform {
namespace {

// The test's own table, compiled from tests/strings/sample_<lcid>.ts into its resources.
std::unique_ptr<StringTable> sampleTable() {
    std::unique_ptr<StringTable> table;
    // Load reports through a Status whose reason explains a failure; the pointer is returned
    // either way, so each test asserts it before use.
    const Status s = StringTable::Load(":/zel/strings", "sample", table);
    EXPECT_TRUE(s) << s.reason();
    return table;
}

TEST(StringTable, TextsFollowTheResourceLoadersFallback) {
    const auto table = sampleTable();
    ASSERT_TRUE(table);
    // The table holds exactly these three languages, listed in this order.
    EXPECT_EQ(table->languages(), (std::vector<LANGID>{1033, 1042, 2057}));
    struct Case {
        uint32_t id;
        LANGID language;
        const char* text;
    };
    // Each case pairs an id and a requested language with the expected text: a gap in one language
    // is filled from another table, and an id found nowhere gives an empty string rather than an
    // error.
    const Case cases[] = {
        {1012, 1033, "Installed version: %s"},
        {1012, 1042, "\xEC\x84\xA4\xEC\xB9\x98\xEB\x90\x9C \xEB\xB2\x84\xEC\xA0\x84: %s"},
        {1018, 2057, "Already updated to the latest version."},
        {1018, 1033, "The latest version is already installed."},
        {1012, 2057, "Installed version: %s"},                     // missing in 2057: the fallback language has it
        {1018, 3081, "The latest version is already installed."},  // en-AU: the first English table
        {1019, 1042, "Details"},                                   // unfinished in Korean: not shipped, English instead
        {1019, 1031, "Details"},                                   // no German at all
        {9999, 1033, ""},
        {9999, 1042, ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(table->text(c.id, c.language), c.text) << c.id << " in " << c.language;
    }
    // resolve returns the language a request is actually served from: a held language maps to
    // itself, and one with no table maps to 1033.
    EXPECT_EQ(table->resolve(1042), 1042u);
    EXPECT_EQ(table->resolve(1031), 1033u);
}

TEST(StringTable, EachThreadReadsInItsOwnUiLanguage) {
    const auto table = sampleTable();
    ASSERT_TRUE(table);
    // InstallStringTable takes a raw pointer, so the table must outlive its installation; the test
    // uninstalls it with nullptr before the table goes out of scope.
    InstallStringTable(table.get());
    EXPECT_EQ(GetThreadUILanguage(), kDefaultUiLanguage);
    EXPECT_EQ(SetThreadUILanguage(2057), 2057u);
    std::string workerText;
    LANGID workerDefault = 0;
    std::thread worker([&] {
        // The worker reads its language before setting one, which shows that a new thread starts
        // at kDefaultUiLanguage rather than at the main thread's 2057.
        workerDefault = GetThreadUILanguage();
        SetThreadUILanguage(1042);
        workerText = LoadResourceString(1012);
    });
    worker.join();
    EXPECT_EQ(workerDefault, kDefaultUiLanguage) << "a new thread does not inherit the language";
    // Only the format tail and the difference from the English text are checked, so the test does
    // not depend on the translated wording.
    EXPECT_EQ(workerText.substr(workerText.size() - 4), ": %s");
    EXPECT_NE(workerText, "Installed version: %s");
    EXPECT_EQ(LoadResourceString(1018), "Already updated to the latest version.");
    // A refused language makes SetThreadUILanguage return 0 and leaves the thread's language
    // unchanged.
    EXPECT_EQ(SetThreadUILanguage(0), 0u);
    EXPECT_EQ(GetThreadUILanguage(), 2057u) << "0 is refused";
    InstallStringTable(nullptr);
    // With no table installed, every id loads as an empty string.
    EXPECT_EQ(LoadResourceString(1018), "");
    // Restores the main thread's language so later tests in this process start from the default.
    SetThreadUILanguage(kDefaultUiLanguage);
}

TEST(StringTable, MissingOrDamagedTablesAreReported) {
    testing::ScopedZelRoot root;
    std::unique_ptr<StringTable> table;
    // An empty directory and an unknown domain both fail to load.
    EXPECT_FALSE(StringTable::Load(root.path().string(), "sample", table));
    EXPECT_FALSE(StringTable::Load(":/zel/strings", "nosuchdomain", table));
    // A file with the expected name but invalid content must be reported as damaged and must leave
    // the out pointer null.
    std::ofstream(root.path() / "sample_1033.qm") << "not a translation file";
    const Status s = StringTable::Load(root.path().string(), "sample", table);
    EXPECT_FALSE(s);
    EXPECT_NE(s.reason().find("damaged"), std::string::npos) << s.reason();
    EXPECT_FALSE(table);
}

}  // namespace
}  // namespace platform
