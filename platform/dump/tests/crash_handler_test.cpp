/*
 * Runs crash_test_child in a child process for each mode and checks how the child ends and the
 * single report it leaves in CrashFolder. The checks cover the file name, the program, the signal,
 * a raw frame with module and offset, and a symbolised section that names the crashing function,
 * its source file and main. The signal-safe helpers are tested directly on known inputs.
 */
#include "platform/dump/crash_handler.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/dump/crash_report.h"
#include "platform/win/locations.h"
#include "platform/win/testing/child_process.h"
#include "platform/win/testing/scoped_root.h"

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kUnderAddressSanitizer = true;
#else
constexpr bool kUnderAddressSanitizer = false;
#endif

namespace platform {
namespace {

namespace fs = std::filesystem;

// Because of the error_code, a missing crash folder gives an empty list instead of throwing.
std::vector<fs::path> reports() {
    std::vector<fs::path> out;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(CrashFolder(), ec)) {
        out.push_back(e.path());
    }
    return out;
}

std::string readAll(const fs::path& p) {
    std::ifstream in(p);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST(CrashHandler, ReportsTheCrashingFunctionAndTheProcessStillDiesOfItsSignal) {
    struct Case {
        const char* mode;
        int signal;
        const char* signalName;
        const char* function;
    };
    const Case cases[] = {
        {"segv", SIGSEGV, "SIGSEGV", "CrashHereOnPurpose"},
        {"abort", SIGABRT, "SIGABRT", "AbortHereOnPurpose"},
    };
    for (const auto& c : cases) {
        // The root is made per case, and the count of reports below expects only this child's file
        // in it.
        testing::ScopedZelRoot root;
        testing::ChildProcess child(CRASH_TEST_CHILD, {c.mode});
        ASSERT_GT(child.pid(), 0);
        const auto status = child.wait();
        ASSERT_TRUE(status);
        // Under AddressSanitizer, a SIGSEGV ends as the sanitizer's nonzero exit rather than by
        // the signal.
        if (kUnderAddressSanitizer && c.signal == SIGSEGV) {
            // The sanitizer's handler was there first: after our report it reports and exits.
            EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) != 0) << c.mode;
        } else {
            ASSERT_TRUE(WIFSIGNALED(*status)) << c.mode << " status " << *status;
            EXPECT_EQ(WTERMSIG(*status), c.signal) << c.mode << ": the default action, so a core dump too";
        }
        const auto files = reports();
        ASSERT_EQ(files.size(), 1u) << c.mode;
        const std::string name = files[0].filename().string();
        // rfind at position 0 is a prefix test: the product, then the program, then the stamp.
        EXPECT_EQ(name.rfind("ZEL_CrashTest_", 0), 0u) << name;
        EXPECT_TRUE(name.ends_with("_" + std::to_string(child.pid()) + ".txt")) << name;
        const std::string report = readAll(files[0]);
        EXPECT_NE(report.find("Program: CrashTest"), std::string::npos) << report;
        EXPECT_NE(report.find(c.signalName), std::string::npos) << report;
        EXPECT_NE(report.find("crash_test_child+0x"), std::string::npos) << "raw frame with module\n" << report;
        // The later searches start at this heading, so a function name found only among the raw
        // frames does not count.
        const size_t symbolised = report.find("Frames (symbolised):");
        ASSERT_NE(symbolised, std::string::npos) << report;
        EXPECT_NE(report.find(c.function, symbolised), std::string::npos) << report;
        EXPECT_NE(report.find("crash_test_child.cpp:", symbolised), std::string::npos) << report;
        EXPECT_NE(report.find("main", symbolised), std::string::npos) << report;
    }
}

TEST(CrashHandler, NoCrashNoReport) {
    testing::ScopedZelRoot root;
    testing::ChildProcess child(CRASH_TEST_CHILD, {"clean"});
    const auto status = child.wait();
    ASSERT_TRUE(status && WIFEXITED(*status));
    EXPECT_EQ(WEXITSTATUS(*status), 0);
    EXPECT_TRUE(reports().empty());
    EXPECT_TRUE(fs::is_directory(CrashFolder())) << "made at registration";
}

TEST(CrashReport, SignalSafeFormatting) {
    struct Stamp {
        time_t t;
        const char* text;
    };
    // The stamps cover the epoch, the leap day of a year divisible by 400, the leap day of 2024,
    // and the last second of 2099.
    const Stamp stamps[] = {
        {0, "19700101-000000"},
        {951782400, "20000229-000000"},
        {1709251199, "20240229-235959"},
        {4102444799, "20991231-235959"},
    };
    for (const auto& s : stamps) {
        char out[16];
        crash::FormatUtcStamp(s.t, out);
        EXPECT_STREQ(out, s.text) << s.t;
    }
    struct Name {
        const char* in;
        const char* out;
    };
    // "../x/y" shows a leading dot replaced and a later one kept; a null name yields the empty
    // string.
    const Name names[] = {{"Saltmarsh", "Saltmarsh"}, {"MAIN_Update_Checker", "MAIN_Update_Checker"},
                          {"../x/y", "_._x_y"},       {".hidden", "_hidden"},
                          {"a b\n", "a_b_"},          {nullptr, ""}};
    for (const auto& n : names) {
        char out[64];
        crash::SanitiseFilePart(n.in, out, sizeof out);
        EXPECT_STREQ(out, n.out) << (n.in ? n.in : "(null)");
    }
    // A 4-byte buffer keeps three characters and the terminator.
    char tiny[4];
    crash::SanitiseFilePart("Widget_Update", tiny, sizeof tiny);
    EXPECT_STREQ(tiny, "Wid");

    const char maps[] =
        "55d0a000-55d0b000 r--p 00000000 08:01 123 /opt/zel/bin/saltmarsh\n"
        "55d0b000-55d0f000 r-xp 00001000 08:01 123 /opt/zel/bin/saltmarsh\n"
        "7f0000000000-7f0000001000 rw-p 00000000 00:00 0 \n";
    uintptr_t start = 0;
    uintptr_t offset = 0;
    const char* path = nullptr;
    size_t length = 0;
    // sizeof maps - 1 leaves out the terminator. 0x55d0c234 lies in the second line's range, so
    // that line's start and offset 0x1000 come back.
    ASSERT_TRUE(crash::FindMapping(maps, sizeof maps - 1, 0x55d0c234, start, offset, path, length));
    EXPECT_EQ(start, 0x55d0b000u);
    EXPECT_EQ(offset, 0x1000u);
    EXPECT_EQ(std::string(path, length), "/opt/zel/bin/saltmarsh");
    ASSERT_TRUE(crash::FindMapping(maps, sizeof maps - 1, 0x7f0000000010, start, offset, path, length));
    EXPECT_EQ(length, 0u) << "anonymous memory has no path";
    // 0x1000 is below every range, so no line matches.
    EXPECT_FALSE(crash::FindMapping(maps, sizeof maps - 1, 0x1000, start, offset, path, length));
}

}  // namespace
}  // namespace platform
