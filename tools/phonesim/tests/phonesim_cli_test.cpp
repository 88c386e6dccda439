// The phonesim program at a shell: each command's output, and exit 1 with one line on bad
// input.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "platform/win/testing/scoped_root.h"

namespace {

namespace fs = std::filesystem;

// A status of -1 means the command could not be started or did not exit normally.
struct CliRun {
    int status = -1;
    std::string out;  // stdout and stderr
};

// Wraps an argument in single quotes for the shell. An embedded quote closes the quoting, adds an
// escaped quote and reopens: it's becomes 'it'\''s'.
std::string quote(const std::string& arg) {
    std::string q = "'";
    for (char c : arg) {
        q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return q + "'";
}

CliRun phonesim(const std::string& args) {
    CliRun run;
    // Runs through the shell with stderr merged into stdout, so out holds both in the order
    // written.
    FILE* pipe = ::popen((std::string(PHONESIM_EXE) + " " + args + " 2>&1").c_str(), "r");
    if (pipe == nullptr) {
        return run;
    }
    std::array<char, 4096> buffer;
    size_t n = 0;
    while ((n = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0) {
        run.out.append(buffer.data(), n);
    }
    const int raw = ::pclose(pipe);
    // WEXITSTATUS is only meaningful when WIFEXITED is true; a process ended by a signal reports
    // -1.
    run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    return run;
}

class PhonesimCli : public ::testing::Test {
protected:
    void SetUp() override {
        std::random_device rd;
        dir = root.path() / ("cli-" + std::to_string(rd()));
        // d is the store directory already quoted for the shell command line.
        d = quote(dir.string());
    }
    platform::testing::ScopedZelRoot root;
    fs::path dir;
    std::string d;
};

TEST_F(PhonesimCli, WorksOnAStoreFromTheShell) {
    ASSERT_EQ(phonesim("init " + d + " Inbox/Work Sent").status, 0);
    const fs::path eml = root.path() / "m.eml";
    std::ofstream(eml) << "Subject: =?UTF-8?B?R3LDvMOfZQ==?=\r\n\r\nbody\r\n";
    CliRun added = phonesim("add " + d + " Inbox/Work " + quote(eml.string()));
    ASSERT_EQ(added.status, 0) << added.out;
    // The LUID is the text between the first space and the first newline of add's output: "X 7\n"
    // gives "7".
    const std::string luid = added.out.substr(added.out.find(' ') + 1, added.out.find('\n') - added.out.find(' ') - 1);

    CliRun list = phonesim("list " + d);
    ASSERT_EQ(list.status, 0);
    EXPECT_NE(list.out.find("Inbox/"), std::string::npos) << list.out;
    // list indents message lines by four spaces, then the LUID, two spaces and the decoded
    // subject.
    EXPECT_NE(list.out.find("    " + luid + "  Grüße"), std::string::npos) << list.out;

    EXPECT_EQ(phonesim("move " + d + " " + luid + " Sent").status, 0);
    EXPECT_TRUE(fs::exists(dir / "Sent" / (luid + ".eml")));
    EXPECT_EQ(phonesim("mkdir " + d + " Sent/Old").status, 0);
    EXPECT_EQ(phonesim("rmdir " + d + " Sent/Old").status, 0);
    CliRun info = phonesim("folder-info " + d);
    EXPECT_EQ(info.status, 0);
    // folder-info output must begin with a Folder element named "/".
    EXPECT_EQ(info.out.rfind("<Folder><Name>/</Name>", 0), 0u) << info.out;
    EXPECT_EQ(phonesim("delete " + d + " " + luid).status, 0);
    EXPECT_FALSE(fs::exists(dir / "Sent" / (luid + ".eml")));
}

TEST_F(PhonesimCli, BadInputExitsOneWithOneLine) {
    ASSERT_EQ(phonesim("init " + d + " Inbox").status, 0);
    std::ofstream(root.path() / "m.eml") << "Subject: x\r\n\r\nbody\r\n";
    const std::string eml = quote((root.path() / "m.eml").string());
    std::ofstream(dir / "Inbox/x.eml") << "Subject: y\r\n\r\n";
    const std::vector<std::string> bad = {
        "list " + quote((root.path() / "nothing-here").string()),
        "add " + d + " Nowhere " + eml,
        "add " + d + " Inbox " + quote((root.path() / "missing.eml").string()),
        "delete " + d + " 999",
        "move " + d + " 999 Inbox",
        "mkdir " + d + " ../escape",
        "mkdir " + d + " Inbox",
        "rmdir " + d + " Inbox",
        "init " + d + " .hidden",
    };
    // Each bad command must exit 1 and print exactly one newline-terminated line.
    for (const std::string& args : bad) {
        CliRun run = phonesim(args);
        EXPECT_EQ(run.status, 1) << args << "\n" << run.out;
        EXPECT_EQ(std::count(run.out.begin(), run.out.end(), '\n'), 1) << args << "\n" << run.out;
    }
    EXPECT_FALSE(fs::exists(dir.parent_path() / "escape"));
    // No command and an unknown command exit 2, unlike bad arguments, which exit 1.
    EXPECT_EQ(phonesim("").status, 2);
    EXPECT_EQ(phonesim("frobnicate " + d).status, 2);
}

}  // namespace
