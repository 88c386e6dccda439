/*
 * Tests the registry emulation at two levels. RegistryHive is an in-memory tree whose text form is
 * written by serialize and read back by Parse. RegistryKey opens, creates and edits keys in the
 * per-hive files that HiveFile names. Each RegistryKey test starts with a testing::ScopedZelRoot,
 * which the first of them needs in order to begin with an empty hive. The tests cover
 * case-insensitive lookup, typed reads, damaged hive files, and writes from two processes to one
 * hive.
 */
#include "platform/win/registry.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/win/atomic_file.h"
#include "platform/win/debug_out.h"
#include "platform/win/registry_hive.h"
#include "platform/win/testing/scoped_root.h"

namespace platform {
namespace {

namespace fs = std::filesystem;

TEST(RegistryHive, TextFormRoundTripsWithEscapes) {
    RegistryHive hive;
    // The first two values sit under a subkey and the third under its parent, so serialize has to
    // emit two key sections.
    hive.setValue("Software\\Orvane\\Zelwork\\Setting", "Locale", std::string("1033"));
    hive.setValue("Software\\Orvane\\Zelwork\\Setting", "EnableShadow", uint32_t{10});
    // An empty value name is the key's default value, which serializes as @; the text holds a
    // backslash, quotes and a newline, and each of them must come out escaped.
    hive.setValue("Software\\Orvane\\Zelwork", "", std::string("C:\\Program \"Files\"\nline2"));
    const std::string text = hive.serialize();
    // Ten stored as a DWORD serializes as eight lowercase hex digits, 0000000a.
    EXPECT_NE(text.find("\"EnableShadow\"=dword:0000000a\n"), std::string::npos) << text;
    EXPECT_NE(text.find("@=\"C:\\\\Program \\\"Files\\\"\\nline2\"\n"), std::string::npos) << text;
    RegistryHive back;
    // Serializing the parsed copy must give identical text, so escaping and unescaping agree byte
    // for byte and the section and value order is reproduced.
    ASSERT_TRUE(RegistryHive::Parse(text, back));
    EXPECT_EQ(back.serialize(), text);
}

TEST(RegistryHive, DamagedTextIsRejected) {
    // Each entry breaks one rule of the text form: a value before any key line, non-hex DWORD
    // digits, an unclosed string, a line that is neither key nor value, and an unclosed key
    // header.
    const char* damaged[] = {
        "\"Orphan\"=\"value before any key\"\n",
        "[Key]\n\"Name\"=dword:xyz\n",
        "[Key]\n\"Name\"=\"unterminated\n",
        "[Key]\ngarbage line\n",
        "[Key\n",
    };
    for (const char* text : damaged) {
        // A fresh hive for each text, so a partial parse of one case cannot affect the next.
        RegistryHive hive;
        EXPECT_FALSE(RegistryHive::Parse(text, hive)) << text;
    }
}

TEST(Registry, ValuesAndKeysBehaveLikeWindows) {
    testing::ScopedZelRoot root;
    // Open never creates anything, so before the first Create it fails.
    EXPECT_FALSE(RegistryKey::Open(Hive::kCurrentUser, "Software\\Orvane\\Zelwork")) << "nothing yet";
    auto key = RegistryKey::Create(Hive::kCurrentUser, "Software\\Orvane\\Zelwork\\Setting");
    ASSERT_TRUE(key);
    ASSERT_TRUE(key->writeString("Locale", "1042"));
    ASSERT_TRUE(key->writeDword("EnableShadow", 1));

    // Different casing and a trailing backslash still reach the same key, and value names in the
    // reads below also match regardless of case.
    auto again = RegistryKey::Open(Hive::kCurrentUser, "software\\ORVANE\\zelwork\\setting\\");
    ASSERT_TRUE(again) << "key names compare case-insensitively";
    EXPECT_EQ(again->readString("LOCALE"), "1042");
    EXPECT_EQ(again->readDword("enableshadow"), 1u);
    EXPECT_FALSE(again->readString("Country")) << "missing value is not found";
    // Reads are typed: readDword on a value stored as a string yields nothing rather than
    // converting the text.
    EXPECT_FALSE(again->readDword("Locale")) << "a text value is not a DWORD";

    ASSERT_TRUE(RegistryKey::Create(Hive::kCurrentUser, "Software\\Orvane\\Zelwork\\ToWeb"));
    auto parent = RegistryKey::Open(Hive::kCurrentUser, "Software\\Orvane\\Zelwork");
    ASSERT_TRUE(parent);
    // subkeys lists only the direct children, spelled as they were created.
    EXPECT_EQ(parent->subkeys(), (std::vector<std::string>{"Setting", "ToWeb"}));

    ASSERT_TRUE(again->deleteValue("Locale"));
    EXPECT_FALSE(again->readString("Locale"));
    EXPECT_FALSE(again->deleteValue("Locale")) << "deleting a missing value fails";
    // kLocalMachine keeps a tree of its own, so the key created under kCurrentUser is not visible
    // there.
    EXPECT_FALSE(RegistryKey::Open(Hive::kLocalMachine, "Software\\Orvane\\Zelwork")) << "hives are separate";
}

TEST(Registry, DamagedHiveIsReadAsEmptyAndKeptAside) {
    testing::ScopedZelRoot root;
    const fs::path file = HiveFile(Hive::kCurrentUser);
    fs::create_directories(file.parent_path());
    const std::string damaged = "[Software\\Orvane]\n\"Locale\"=\"1033\"\n%%% torn write";
    ASSERT_TRUE(WriteFileAtomically(file, damaged));

    DebugCapture capture;
    // Opening twice checks that the damage is reported only once: the first and last offsets of
    // the phrase in the captured output must be equal.
    EXPECT_FALSE(RegistryKey::Open(Hive::kCurrentUser, "Software\\Orvane"));
    EXPECT_FALSE(RegistryKey::Open(Hive::kCurrentUser, "Software\\Orvane"));
    EXPECT_TRUE(capture.contains("damaged hive at line 3"));
    EXPECT_EQ(capture.text().find("damaged hive"), capture.text().rfind("damaged hive")) << "reported once";

    auto key = RegistryKey::Create(Hive::kCurrentUser, "Software\\Orvane");
    ASSERT_TRUE(key);
    ASSERT_TRUE(key->writeString("Country", "KR"));
    std::string kept;
    fs::path aside = file;
    aside += ".damaged";
    ASSERT_TRUE(ReadWholeFile(aside, kept));
    EXPECT_EQ(kept, damaged);
    EXPECT_EQ(key->readString("Country"), "KR");
}

TEST(Registry, ConcurrentWritersInTwoProcessesLoseNothing) {
    testing::ScopedZelRoot root;
    // The key exists before the fork, so the children only open it and never race to create it.
    ASSERT_TRUE(RegistryKey::Create(Hive::kCurrentUser, "Software\\Orvane\\Zelwork"));
    // Each child writes 40 distinct names, p0_0 to p0_39 and p1_0 to p1_39, so the parent can tell
    // exactly which of the 80 writes were lost.
    constexpr int kPerProcess = 40;
    pid_t children[2];
    for (int c = 0; c < 2; ++c) {
        children[c] = ::fork();
        ASSERT_GE(children[c], 0);
        if (children[c] == 0) {
            auto key = RegistryKey::Open(Hive::kCurrentUser, "Software\\Orvane\\Zelwork");
            bool good = key.has_value();
            for (int i = 0; good && i < kPerProcess; ++i) {
                // A child stops at its first failed write and reports it through its exit status,
                // because expectations raised in a forked child never reach the parent's results.
                good = static_cast<bool>(key->writeDword("p" + std::to_string(c) + "_" + std::to_string(i), i));
            }
            ::_exit(good ? 0 : 1);
        }
    }
    for (pid_t child : children) {
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        // Exit status 0 means all 40 of that child's writes succeeded.
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    auto key = RegistryKey::Open(Hive::kCurrentUser, "Software\\Orvane\\Zelwork");
    ASSERT_TRUE(key);
    for (int c = 0; c < 2; ++c) {
        for (int i = 0; i < kPerProcess; ++i) {
            // Every value from both processes must be present, so neither writer may have replaced
            // the file from a copy that lacked the other's values.
            EXPECT_EQ(key->readDword("p" + std::to_string(c) + "_" + std::to_string(i)), static_cast<uint32_t>(i));
        }
    }
}

}  // namespace
}  // namespace platform
