/*
 * Builds a list of processes from /proc. ReadProcessEntry turns one numeric folder into a pid, a
 * parent pid from its stat file, and a name taken from the exe link, else from argv[0], else from
 * comm. TakeProcessSnapshot collects the entries of every folder and sorts them by pid, and
 * FindProcessesByExeName filters one snapshot by name. Folders that vanish or fail to parse are
 * skipped and not reported.
 */
#include "platform/win/process_snapshot.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <fstream>
#include <sstream>

namespace platform {
namespace {

namespace fs = std::filesystem;

// Reads the whole file through a stream and returns false only when the file cannot be opened.
bool readSmallFile(const fs::path& path, std::string& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return false;
    }
    std::ostringstream buf;
    buf << in.rdbuf();
    out = buf.str();
    return true;
}

std::string fileNameOf(std::string_view path) {
    const size_t slash = path.rfind('/');
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

// Accepts only a whole decimal number above 0: "123" passes, while "self", "12a" and "0" do not,
// which keeps /proc's non-process folders out.
bool parsePid(std::string_view text, pid_t& pid) {
    if (text.empty()) {
        return false;
    }
    const auto* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, pid);
    return ec == std::errc() && ptr == end && pid > 0;
}

}  // namespace

bool ReadProcessEntry(const fs::path& folder, ProcessEntry& out) {
    pid_t pid = 0;
    if (!parsePid(folder.filename().string(), pid)) {
        return false;
    }
    // stat: "pid (comm) state ppid ..."; comm may hold spaces and parentheses, so the fields
    // after it are found from the last ')'.
    std::string stat;
    if (!readSmallFile(folder / "stat", stat)) {
        return false;
    }
    // Example: for "42 (a) b) S 1 ...", comm is "a) b" and the rest is " S 1 ...", giving state
    // "S" and ppid 1.
    const size_t open = stat.find('(');
    const size_t close = stat.rfind(')');
    if (open == std::string::npos || close == std::string::npos || close < open) {
        return false;
    }
    const std::string comm = stat.substr(open + 1, close - open - 1);
    std::istringstream rest(stat.substr(close + 1));
    std::string state;
    long ppid = 0;
    // If the text after ')' does not parse, ppid stays 0.
    rest >> state >> ppid;

    ProcessEntry entry;
    entry.pid = pid;
    entry.parentPid = static_cast<pid_t>(ppid);
    std::error_code ec;
    const fs::path exe = fs::read_symlink(folder / "exe", ec);
    if (!ec && !exe.empty()) {
        std::string name = exe.filename().string();
        // A replaced executable reads as "/path/name (deleted)"; the process still is "name".
        static constexpr std::string_view kDeleted = " (deleted)";
        // The length test keeps a file literally named " (deleted)" from being cut down to an
        // empty name.
        if (name.size() > kDeleted.size() && name.ends_with(kDeleted)) {
            name.resize(name.size() - kDeleted.size());
        }
        entry.exeName = name;
    } else {
        std::string cmdline;
        if (readSmallFile(folder / "cmdline", cmdline) && !cmdline.empty()) {
            // cmdline separates its arguments with NUL bytes, so c_str() stops at the first one
            // and yields argv[0] alone.
            entry.exeName = fileNameOf(std::string_view(cmdline.c_str()));
        }
        if (entry.exeName.empty()) {
            entry.exeName = comm;
        }
    }
    out = std::move(entry);
    return true;
}

Status TakeProcessSnapshot(std::vector<ProcessEntry>& out) {
    out.clear();
    std::error_code ec;
    fs::directory_iterator it("/proc", ec);
    if (ec) {
        return Status::Error("cannot read /proc: " + ec.message());
    }
    for (const auto& dirent : it) {
        ProcessEntry entry;
        if (ReadProcessEntry(dirent.path(), entry)) {
            out.push_back(std::move(entry));
        }
    }
    std::sort(out.begin(), out.end(), [](const ProcessEntry& a, const ProcessEntry& b) { return a.pid < b.pid; });
    return Status::Ok();
}

std::vector<pid_t> FindProcessesByExeName(std::string_view exeName) {
    std::vector<ProcessEntry> all;
    std::vector<pid_t> found;
    // A failed snapshot gives an empty result, the same as finding no match.
    if (!TakeProcessSnapshot(all)) {
        return found;
    }
    for (const auto& p : all) {
        if (p.exeName == exeName) {
            found.push_back(p.pid);
        }
    }
    return found;
}

}  // namespace platform
