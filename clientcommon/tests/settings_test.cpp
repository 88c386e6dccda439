// Suite settings, folders, language, command line, version display and the main-program test.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "clientcommon/command_line.h"
#include "clientcommon/display_version.h"
#include "clientcommon/folder_path.h"
#include "clientcommon/main_program.h"
#include "clientcommon/registry_value.h"
#include "clientcommon/suite_settings.h"
#include "clientcommon/ui_language.h"
#include "platform/win/debug_out.h"
#include "platform/win/registry.h"
#include "platform/win/testing/scoped_root.h"

// Declared for posix_spawn below, so the spawned copy inherits this process's environment.
extern char** environ;

namespace clientcommon {
namespace {

namespace fs = std::filesystem;
using platform::Hive;
using platform::RegistryKey;

// The path splits at its last backslash; a leading backslash is dropped, a doubled one leaves no
// trailing backslash on the key, and a path without any backslash gives an empty key.
TEST(RegistryValue, PathSplitsIntoKeyAndValueName) {
    struct Case {
        const char* path;
        const char* key;
        const char* name;
    };
    const Case cases[] = {
        {"Software\\Orvane\\Zelwork\\Setting\\Locale", "Software\\Orvane\\Zelwork\\Setting", "Locale"},
        {"\\Software\\Orvane\\Zelwork\\install", "Software\\Orvane\\Zelwork", "install"},
        {"Software\\Orvane\\\\Zelwork", "Software\\Orvane", "Zelwork"},
        {"Locale", "", "Locale"},
    };
    for (const Case& c : cases) {
        CRegistryValue v(Hive::kCurrentUser, c.path);
        EXPECT_EQ(v.key(), c.key) << c.path;
        EXPECT_EQ(v.name(), c.name) << c.path;
    }
}

// With nothing in the scoped registry each getter gives its default: an empty package version and
// the locale text "0".
TEST(SuiteSettings, MissingOrEmptyValuesGiveTheirDefaults) {
    platform::testing::ScopedZelRoot root;
    EXPECT_EQ(AppWidgetServerRoot(), kDefaultAppWidgetServerRoot);
    EXPECT_EQ(LiveUpdateServerRoot(), kDefaultLiveUpdateServerRoot);
    EXPECT_EQ(PackageVersion(), "");
    EXPECT_EQ(LocaleText(), "0") << "the LCID sent to the service";
    EXPECT_EQ(UiLanguageFor(LocaleSetting()), 2057u) << "while texts load in English (UK)";

    // Values under the machine hive: an empty string counts as missing, so the default stays for
    // AppWidgetServerRoot.
    auto machine = RegistryKey::Create(Hive::kLocalMachine, "Software\\Orvane\\Zelwork");
    ASSERT_TRUE(machine);
    ASSERT_TRUE(machine->writeString("AppWidgetServerRoot", "").ok());
    ASSERT_TRUE(machine->writeString("LiveUpdateServerRoot", "http://127.0.0.1:1/ZEL/").ok());
    ASSERT_TRUE(machine->writeString("PackageVersion", "4.0.0.1").ok());
    EXPECT_EQ(AppWidgetServerRoot(), kDefaultAppWidgetServerRoot) << "present but empty";
    EXPECT_EQ(LiveUpdateServerRoot(), "http://127.0.0.1:1/ZEL/");
    EXPECT_EQ(PackageVersion(), "4.0.0.1");

    auto user = RegistryKey::Create(Hive::kCurrentUser, "Software\\Orvane\\Zelwork\\Setting");
    ASSERT_TRUE(user);
    ASSERT_TRUE(user->writeDword("Locale", 1042).ok());
    ASSERT_TRUE(user->writeString("Country", "82").ok());  // the wrong type reads as missing
    EXPECT_EQ(LocaleText(), "1042");
    EXPECT_EQ(CountryText(), "0");
    // SetUiLanguage applies the user's locale value to both the thread's UI language and its
    // locale, as the next two checks show.
    EXPECT_EQ(SetUiLanguage(), 1042u);
    EXPECT_EQ(platform::GetThreadUILanguage(), 1042u);
    EXPECT_EQ(platform::GetThreadLocale(), 1042u);

    // WriteRunUpdate stores the path as RunUpdate under the current user's Stage key, read back
    // below.
    ASSERT_TRUE(WriteRunUpdate("/opt/zelwork/tidewater"));
    auto stage = RegistryKey::Open(Hive::kCurrentUser, "Software\\Orvane\\Zelwork\\Stage");
    ASSERT_TRUE(stage);
    EXPECT_EQ(stage->readString("RunUpdate"), "/opt/zelwork/tidewater");
    // WidgetsFolder lies under the scoped root's data folder and keeps its trailing slash.
    EXPECT_EQ(WidgetsFolder(), (root.path() / "data/Orvane/Zelwork/Widgets/").string());
}

// By default CRegistryValue skips a write whose text equals the last text it wrote itself, even if
// the stored value changed meanwhile; kAlways writes every time.
TEST(SuiteSettings, TextIsWrittenOnlyWhenChangedUnlessAlways) {
    platform::testing::ScopedZelRoot root;
    const char* path = "Software\\Orvane\\Zelwork\\Stage\\Note";
    CRegistryValue v(Hive::kCurrentUser, path);
    ASSERT_TRUE(v.WriteString("one"));
    // Someone else changes the value; writing the same text again through this accessor is a
    // no-op, as the accessor remembers what it wrote.
    ASSERT_TRUE(
        RegistryKey::Open(Hive::kCurrentUser, "Software\\Orvane\\Zelwork\\Stage")->writeString("Note", "x").ok());
    // Returns true although nothing is written: the stored value stays "x", as the next check
    // shows.
    ASSERT_TRUE(v.WriteString("one"));
    EXPECT_EQ(CRegistryValue(Hive::kCurrentUser, path).ReadString(), "x");
    CRegistryValue always(Hive::kCurrentUser, path, CRegistryValue::WriteMode::kAlways);
    ASSERT_TRUE(always.WriteString("x"));
    ASSERT_TRUE(always.WriteString("one"));
    EXPECT_EQ(CRegistryValue(Hive::kCurrentUser, path).ReadString(), "one");
}

// Five missing levels are created and six are refused after the first five exist; an over-long
// name fails without creating anything below base.
TEST(CreateFolderPath, CreatesAFewMissingLevelsWithinTheAttemptLimit) {
    platform::testing::ScopedZelRoot root;
    const std::string base = root.path().string();
    struct Case {
        std::string path;
        bool ok;
        std::string lastCreated;  // deepest level that exists afterwards
    };
    const Case cases[] = {
        {base + "/a/b/c", true, base + "/a/b/c"},
        {base + "/a/b/c/", true, base + "/a/b/c"},  // exists already
        {base + "/m1/m2/m3/m4/m5/", true, base + "/m1/m2/m3/m4/m5"},
        {base + "/n1/n2/n3/n4/n5/n6", false, base + "/n1/n2/n3/n4/n5"},
        {base + "/" + std::string(300, 'x'), false, base},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CreateFolderPath(c.path), c.ok) << c.path;
        EXPECT_TRUE(fs::is_directory(c.lastCreated)) << c.path;
    }
    // The sixth level is never created, so a refused path still leaves its first five levels on
    // disk.
    EXPECT_FALSE(fs::exists(base + "/n1/n2/n3/n4/n5/n6"));
    std::ofstream(base + "/file") << "x";
    // A file where a folder should be blocks both that folder and anything below it.
    EXPECT_FALSE(CreateFolderPath(base + "/file")) << "a file in the folder's place";
    EXPECT_FALSE(CreateFolderPath(base + "/file/sub"));
}

// The folder keeps its trailing slash, the extension keeps its letter case, a name without a dot
// has an empty extension, and a path ending in a slash has an empty name, title and extension.
TEST(PathPieces, SplitIntoFolderNameTitleAndExtension) {
    struct Case {
        const char* path;
        const char* folder;
        const char* name;
        const char* title;
        const char* ext;
    };
    const Case cases[] = {
        {"/w/clock/clock_1.2.zip", "/w/clock/", "clock_1.2.zip", "clock_1.2", "zip"},
        {"clock.ZIP", "", "clock.ZIP", "clock", "ZIP"},
        {"/w/noext", "/w/", "noext", "noext", ""},
        {"/w/", "/w/", "", "", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PathFolder(c.path), c.folder) << c.path;
        EXPECT_EQ(PathFileName(c.path), c.name) << c.path;
        EXPECT_EQ(PathFileTitle(c.path), c.title) << c.path;
        EXPECT_EQ(PathExtension(c.path), c.ext) << c.path;
    }
    // The query and fragment are cut off before the name is taken, even when the query contains a
    // slash.
    EXPECT_EQ(UrlFileName("http://h/p/clock_1.2.zip?x=/y#z"), "clock_1.2.zip");
}

// Refused are empty names, dot names, either slash, control characters including DEL, an embedded
// NUL, a 256-byte name, and bytes that are not valid UTF-8; valid multi-byte UTF-8 is accepted.
TEST(PathPieces, UnsafeNamesAreRecognised) {
    struct Case {
        std::string name;
        bool safe;
    };
    const Case cases[] = {
        {"clock", true},
        {"clock 1.2.zip", true},
        {"\xED\x95\x9C", true},
        {"", false},
        {".", false},
        {"..", false},
        {"a/b", false},
        {"a\\b", false},
        {"a\nb", false},
        {"a\x7F", false},
        {std::string(256, 'a'), false},
        {std::string("a\0b", 3), false},
        // Not UTF-8: names that were accepted before, each a way round a byte-wise check.
        {"\xC0\xAF", false},           // overlong "/"
        {"a\xC0\xAE\xC0\xAE", false},  // overlong ".."
        {"\xED\xA0\x80", false},       // a UTF-16 surrogate
        {"\xF4\x90\x80\x80", false},   // above U+10FFFF
        {"M\xFCller", false},          // Latin-1
        {"\xF0\x9F\x98\x80", true},    // U+1F600
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IsSafeFileName(c.name), c.safe) << c.name;
    }
}

// The components before the last are kept and the last becomes a code; a version with one
// component is shown unchanged, and an out-of-range day shows VERR.
TEST(DisplayVersion, LastComponentBecomesTheBuildCode) {
    struct Case {
        const char* version;
        const char* shown;
    };
    const Case cases[] = {
        {"4.0.1.10815", "4.0.1 AHF"},
        {"4.0.1.90723", "4.0.1 IGN"},
        {"1.2", "1 B@0"},
        {"4.0.1.11231", "4.0.1 ALV"},   // day 31 -> character 55 + 31
        {"4.0.1.11299", "4.0.1 VERR"},  // day 99 is no printable character
        {"4", "4"},
        {"4.0.", "4.0 @@0"},
        {"4.0.1.1-105", "4.0.1 A?5"},   // pieces are read like _wtoi, signs included
        {"4.0.1.112-5", "4.0.1 VERR"},  // a negative day
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DisplayVersion(c.version), c.shown) << c.version;
    }
}

// Tokens split on blanks and tabs with empty pieces dropped; the window is the number after WND:
// in the first token containing it, read up to the first non-digit, and 0 when empty or above
// 4294967295.
TEST(CommandLine, TokensAndTheMainProgramWindow) {
    EXPECT_EQ(SplitCommandLine(" -INSTALLMODE\tGUID=x  WND:1234 "),
              (std::vector<std::string>{"-INSTALLMODE", "GUID=x", "WND:1234"}));
    EXPECT_TRUE(SplitCommandLine(" \t ").empty());
    struct Case {
        const char* line;
        platform::HWND hwnd;
    };
    const Case cases[] = {
        {"WND:1234", 1234},
        {"-SEARCHMODE WND:77 WND:88", 77},
        {"", 0},
        {"WND:", 0},
        {"xWND:5 WND:6", 0},  // the first token containing WND: decides
        {"WND:12ab", 12},
        {"WND:4294967295", 4294967295u},
        {"WND:4294967296", 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MainProgramWindow(SplitCommandLine(c.line)), c.hwnd) << c.line;
    }
}

// The name must match exactly, with letter case and without extension; an empty process list gives
// false and writes a debug line naming Process32First.
TEST(MainProgram, RecognisedByItsExactExecutableName) {
    struct Case {
        const char* exeName;
        bool running;
    };
    const Case cases[] = {{"zelwork", true}, {"Zelwork", false}, {"zelwork.exe", false}, {"zelwork2", false}};
    for (const Case& c : cases) {
        EXPECT_EQ(IsMainProgramRunningIn({{1, 0, "bash"}, {2, 1, c.exeName}}), c.running) << c.exeName;
    }
    platform::DebugCapture capture;
    EXPECT_FALSE(IsMainProgramRunningIn({}));
    EXPECT_TRUE(capture.contains("Process32First"));

    // A real process: a copy of a harmless program under the main program's name. (Whether
    // none runs before cannot be asserted: other tests may run the stand-in main program.)
    platform::testing::ScopedZelRoot root;
    // A copy of sleep under the main program's name stays alive for 60 s, long enough for the
    // check, and is killed and reaped afterwards.
    const fs::path exe = root.path() / "zelwork";
    fs::copy_file("/bin/sleep", exe);
    pid_t pid = 0;
    const char* argv[] = {exe.c_str(), "60", nullptr};
    // The const_cast only fits posix_spawn's argument type; the argument strings are not changed.
    ASSERT_EQ(posix_spawn(&pid, exe.c_str(), nullptr, nullptr, const_cast<char**>(argv), environ), 0);
    EXPECT_TRUE(IsMainProgramRunning());
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
}

}  // namespace
}  // namespace clientcommon
