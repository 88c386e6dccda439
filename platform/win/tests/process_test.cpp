/*
 * Tests starting programs, ShellOpen and process snapshots. In "report" mode the test helper
 * writes one line of "|"-separated fields into a FIFO: its pid, its parent's pid, its working
 * folder and the arguments after the report path. ReportPipe creates that FIFO and reads the line
 * with a bounded wait. The snapshot tests find this process in the live process list, then build
 * folders of stat, cmdline and exe files to drive ReadProcessEntry through each name fallback.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <optional>

#include "platform/win/process_snapshot.h"
#include "platform/win/process_start.h"
#include "platform/win/testing/scoped_root.h"

namespace platform {
namespace {

namespace fs = std::filesystem;

// A FIFO the helper writes its report into: read with a bounded wait, no polling of files.
class ReportPipe {
public:
    // Opening the read end with O_NONBLOCK returns at once instead of waiting for a writer to
    // appear.
    explicit ReportPipe(const fs::path& folder) : m_path(folder / "report.fifo") {
        if (::mkfifo(m_path.c_str(), 0600) == 0) {
            m_fd = ::open(m_path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        }
    }
    ~ReportPipe() {
        if (m_fd >= 0) {
            ::close(m_fd);
        }
    }
    const fs::path& path() const { return m_path; }

    // The fields of the helper's line: pid, ppid, cwd, args...
    std::optional<std::vector<std::string>> read() {
        std::string text;
        // All reads together wait at most 20 seconds.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (text.find('\n') == std::string::npos) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) {
                return std::nullopt;
            }
            pollfd p{m_fd, POLLIN, 0};
            // A poll timeout also continues; the next pass finds no time left and returns nullopt.
            if (::poll(&p, 1, static_cast<int>(left.count())) <= 0 || !(p.revents & POLLIN)) {
                continue;  // POLLHUP without data: no writer yet (or between writers)
            }
            char buf[1024];
            // With no data or no writer, the non-blocking read gives 0 or -1; both are skipped and
            // the loop polls again.
            const ssize_t n = ::read(m_fd, buf, sizeof buf);
            if (n > 0) {
                text.append(buf, static_cast<size_t>(n));
            }
        }
        // Only the first line is kept; anything after its newline is dropped.
        text.resize(text.find('\n'));
        std::vector<std::string> fields;
        size_t start = 0;
        // Splits on every "|" and keeps empty fields: "a||" gives "a", "" and "", so an empty last
        // argument still arrives as a field. substr with npos takes the rest of the line.
        for (;;) {
            const size_t bar = text.find('|', start);
            fields.push_back(text.substr(start, bar - start));
            if (bar == std::string::npos) {
                break;
            }
            start = bar + 1;
        }
        return fields;
    }

private:
    fs::path m_path;
    // Stays -1 when the FIFO could not be made or opened; poll then ignores it, and read() can
    // only run out its deadline.
    int m_fd = -1;
};

TEST(StartProcess, ArgumentsArriveUnparsedInTheChosenFolderAndTheChildIsDetached) {
    testing::ScopedZelRoot root;
    ReportPipe pipe(root.path());
    const fs::path work = root.path() / "work dir";
    fs::create_directories(work);
    // The helper reports the arguments after "report" and the pipe path, so together with pid,
    // parent pid and folder there are 7 fields. "a b" must stay one argument, the "$(...)" one
    // would create x if a shell saw it, and "" must not be dropped.
    const std::vector<std::string> args = {"report", pipe.path().string(), "WND:4194305", "a b", "$(touch x);'\"", ""};
    const ProcessStartResult started = StartProcess(WIN_TEST_HELPER, args, {.workingDirectory = work});
    ASSERT_TRUE(started.status) << started.status.reason();
    const auto fields = pipe.read();
    ASSERT_TRUE(fields);
    ASSERT_EQ(fields->size(), 7u);
    EXPECT_EQ((*fields)[0], std::to_string(started.pid));
    // The child's parent is not this process, so the child was detached and needs no reaping here.
    EXPECT_NE((*fields)[1], std::to_string(::getpid())) << "not our child: nobody has to reap it";
    // The helper reports a resolved folder, so the expected path is made canonical too; "work dir"
    // also checks a space in the folder name.
    EXPECT_EQ(fs::path((*fields)[2]), fs::canonical(work));
    EXPECT_EQ((*fields)[3], "WND:4194305");
    EXPECT_EQ((*fields)[4], "a b");
    EXPECT_EQ((*fields)[5], "$(touch x);'\"");
    EXPECT_EQ((*fields)[6], "");
    EXPECT_FALSE(fs::exists(work / "x")) << "no shell saw the arguments";
}

TEST(StartProcess, FailuresAreReported) {
    testing::ScopedZelRoot root;
    const fs::path plain = root.path() / "not-executable";
    std::ofstream(plain) << "#!/bin/sh\n";
    const fs::path script = root.path() / "bad-interpreter";
    std::ofstream(script) << "#!/nonexistent/interpreter\n";
    fs::permissions(script, fs::perms::owner_all);
    struct Case {
        fs::path program;
        ProcessStartOptions options;
    };
    // The cases are a missing file, a file without execute permission, a name not found on PATH, a
    // script whose interpreter does not exist, and a valid program with a missing working folder;
    // each one must fail with pid -1.
    const Case cases[] = {
        {root.path() / "missing", {}},
        {plain, {}},
        {"no-such-program-in-path-zel", {}},
        {script, {}},
        {WIN_TEST_HELPER, {.workingDirectory = root.path() / "missing-folder"}},
    };
    for (const auto& c : cases) {
        const ProcessStartResult r = StartProcess(c.program, {}, c.options);
        EXPECT_FALSE(r.status) << c.program;
        EXPECT_EQ(r.pid, -1) << c.program;
    }
}

TEST(ShellOpen, DocumentsGoToXdgOpenAsOneArgumentAndProgramsStartDirectly) {
    testing::ScopedZelRoot root;
    ReportPipe pipe(root.path());
    // A stand-in xdg-open: a wrapper that hands its argument to the helper.
    const fs::path bin = root.path() / "bin";
    fs::create_directories(bin);
    {
        std::ofstream xdg(bin / "xdg-open");
        // The wrapper passes "$@" on quoted, so each argument reaches the helper unchanged.
        xdg << "#!/bin/sh\nexec \"" << WIN_TEST_HELPER << "\" report \"" << pipe.path().string() << "\" \"$@\"\n";
    }
    fs::permissions(bin / "xdg-open", fs::perms::owner_all);
    // bin is put first on PATH so ShellOpen finds this xdg-open before any other; the old PATH is
    // kept to be restored at the end.
    const std::string oldPath = std::getenv("PATH") ? std::getenv("PATH") : "";
    ::setenv("PATH", (bin.string() + ":" + oldPath).c_str(), 1);

    const std::string address = "https://example.org/form?a=1&b=two words;x";
    ASSERT_TRUE(ShellOpen(address));
    auto fields = pipe.read();
    ASSERT_TRUE(fields);
    // The four fields are pid, parent pid, folder and one argument: the whole address, with its
    // "&", ";" and space, arrives as a single argument.
    ASSERT_EQ(fields->size(), 4u);
    EXPECT_EQ((*fields)[3], address);

    // An executable file is run, not opened as a document.
    const fs::path direct = root.path() / "updater";
    {
        std::ofstream s(direct);
        s << "#!/bin/sh\nexec \"" << WIN_TEST_HELPER << "\" report \"" << pipe.path().string() << "\" direct\n";
    }
    fs::permissions(direct, fs::perms::owner_all);
    // For an executable path the file itself runs, so its report's last field is "direct" rather
    // than the path.
    ASSERT_TRUE(ShellOpen(direct.string()));
    fields = pipe.read();
    ASSERT_TRUE(fields);
    EXPECT_EQ(fields->back(), "direct");

    // An empty target is refused, and so is one starting with "-".
    EXPECT_FALSE(ShellOpen(""));
    EXPECT_FALSE(ShellOpen("--help"));
    ::setenv("PATH", oldPath.c_str(), 1);
}

TEST(ProcessSnapshot, FindsARunningProgramByItsExactExecutableName) {
    testing::ScopedZelRoot root;
    ReportPipe pipe(root.path());
    std::vector<ProcessEntry> all;
    ASSERT_TRUE(TakeProcessSnapshot(all));
    bool self = false;
    for (const auto& p : all) {
        if (p.pid == ::getpid()) {
            self = true;
            EXPECT_EQ(p.parentPid, ::getppid());
            // The snapshot names this process after its executable, the test binary.
            EXPECT_EQ(p.exeName, "win_tests");
        }
    }
    EXPECT_TRUE(self);
    const auto mine = FindProcessesByExeName("win_tests");
    EXPECT_NE(std::find(mine.begin(), mine.end(), ::getpid()), mine.end());
    // Matching is exact and case-sensitive, so neither another letter case nor a prefix finds the
    // process.
    EXPECT_TRUE(FindProcessesByExeName("WIN_TESTS").empty()) << "letter case counts";
    EXPECT_TRUE(FindProcessesByExeName("win_test").empty()) << "no prefix match";
}

TEST(ProcessSnapshot, EntryFallsBackFromExeToArgvToKernelName) {
    testing::ScopedZelRoot root;
    struct Case {
        const char* label;
        // A stat line begins "pid (name) state ppid". In the kernel thread case the name itself
        // holds spaces and parentheses, and the expected parent 2 shows that the name is read up
        // to the last ")".
        const char* stat;
        const char* exeLink;  // nullptr: no readable exe link
        std::string cmdline;
        const char* expectName;
        pid_t expectParent;
    };
    // The explicit lengths 14 and 25 keep the NULs that separate arguments in cmdline, which a
    // plain literal would stop at. The name comes from the exe link's last component, with "
    // (deleted)" stripped. Without that link it is the last component of argv[0], and with neither
    // it is the name in stat's parentheses.
    const Case cases[] = {
        {"exe link", "41 (zelwork) S 7 41 41", "/opt/zel/bin/zelwork", std::string("zelwork\0WND:1\0", 14), "zelwork",
         7},
        {"replaced executable", "42 (zelwork) S 1 42", "/opt/zel/bin/zelwork (deleted)", "", "zelwork", 1},
        {"other user: argv[0]", "43 (x) R 9 43", nullptr, std::string("/usr/bin/Zelwork.exe\0--x\0", 25), "Zelwork.exe",
         9},
        {"kernel thread", "44 (kworker/0:1 (a) b) I 2 0", nullptr, "", "kworker/0:1 (a) b", 2},
    };
    for (const auto& c : cases) {
        // Each case's folder is named after the first two characters of its stat line, which are
        // its pid.
        const fs::path folder = root.path() / "proc" / std::string(c.stat).substr(0, 2);
        fs::create_directories(folder);
        std::ofstream(folder / "stat") << c.stat;
        std::ofstream(folder / "cmdline", std::ios::binary) << c.cmdline;
        if (c.exeLink != nullptr) {
            fs::create_symlink(c.exeLink, folder / "exe");
        }
        ProcessEntry e;
        ASSERT_TRUE(ReadProcessEntry(folder, e)) << c.label;
        EXPECT_EQ(e.exeName, c.expectName) << c.label;
        EXPECT_EQ(e.parentPid, c.expectParent) << c.label;
    }
    ProcessEntry e;
    // Neither folder exists under the fake proc root, so both reads fail.
    EXPECT_FALSE(ReadProcessEntry(root.path() / "proc" / "self", e));
    EXPECT_FALSE(ReadProcessEntry(root.path() / "proc" / "99", e)) << "gone";
}

}  // namespace
}  // namespace platform
