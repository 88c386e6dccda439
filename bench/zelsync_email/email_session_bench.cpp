// A whole e-mail session through `zelsync email`'s assembly: N messages of about 5 KB on the PC
// and N others on the phone, first (slow) session, then an unchanged two-way one. Reports
// messages per second (both directions together) and the process's peak memory.
//
// The peer, in the same run: mbsync (isync, installed by `scripts/setup bench-peers`) copying
// the same N PC messages from one Maildir to another with its default fsync, then its run with
// nothing to do. The ratios are our items per second over its (above 1.0: we are faster).
// Run: build/release/bin/bench_email_session [N [UNCHANGED]]   (N defaults to 2000; UNCHANGED, the
// number of unchanged sessions, to 1: the last one is compared)
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "platform/win/testing/scoped_root.h"
#include "tools/phonesim/phone_store.h"
#include "tools/zelsync/email_session.h"

namespace fs = std::filesystem;

namespace {

// About 5 KB: headers, a text body and every fourth message a small attachment.
std::string message(const std::string& who, int n) {
    std::string text = "From: " + who + " <" + who + "@example.com>\r\nTo: You <you@example.net>\r\nSubject: " + who +
                       " message " + std::to_string(n) +
                       "\r\nDate: Mon, 14 Dec 2026 09:00:00 +0000\r\nMIME-Version: 1.0\r\n";
    std::string body;
    while (body.size() < 4600)
        body += "Line " + std::to_string(body.size()) + " of a message that is about five kilobytes long.\r\n";
    if (n % 4 != 0)
        return text + "Content-Type: text/plain; charset=\"utf-8\"\r\n\r\n" + body;
    return text +
           "Content-Type: multipart/mixed; boundary=\"B\"\r\n\r\n--B\r\nContent-Type: text/plain; "
           "charset=\"utf-8\"\r\n\r\n" +
           body.substr(0, 3000) +
           "\r\n--B\r\nContent-Type: application/octet-stream; name=\"a.bin\"\r\nContent-Disposition: attachment; "
           "filename=\"a.bin\"\r\nContent-Transfer-Encoding: base64\r\n\r\n" +
           std::string(1500, 'Q') + "\r\n--B--\r\n";
}

double peakMegabytes() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

// User and system seconds of the whole process (every thread) so far.
double cpuSeconds() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Items per second of one session; exits when the session failed. `examined`: the items an
// unchanged session looks at (both sides' messages), else 0 for the items it moved.
// `cpu`: the process's CPU seconds in the session; the rest of `seconds` it waited (mostly for
// the disk's flushes).
double report(const char* label, const zelsync::EmailSessionReport& r, double seconds, double cpu, int examined) {
    if (!r.error.empty() || r.syncResult != 1 || r.pairings.empty()) {
        std::fprintf(stderr, "%s failed: %s %s\n", label, r.error.c_str(), r.phone.error.c_str());
        std::exit(1);
    }
    const auto& p = r.pairings[0];
    const int moved = p.toPhone.done.total() + p.toPc.done.total();
    const int items = examined > 0 ? examined : moved;
    const double rate = seconds > 0 ? items / seconds : 0.0;
    std::printf(
        "%-38s %7.3f s, %5d items moved (%d to the phone, %d to the PC), %8.0f items%s/s, %d+%d SyncML "
        "messages, peak memory so far %.1f MB, %.3f s CPU\n",
        label, seconds, moved, p.toPhone.done.total(), p.toPc.done.total(), rate, examined > 0 ? " looked at" : "",
        r.phone.messagesIn, r.phone.messagesOut, peakMegabytes(), cpu);
    std::fflush(stdout);
    return rate;
}

void writeMaildir(const fs::path& maildir, const std::string& who, int count) {
    for (const char* sub : {"cur", "new", "tmp"})
        fs::create_directories(maildir / sub);
    for (int n = 0; n < count; ++n)
        std::ofstream(maildir / "cur" / ("1700000000.M" + std::to_string(n) + "P1.bench:2,S"), std::ios::binary)
            << message(who, n);
}

size_t filesIn(const fs::path& dir) {
    std::error_code ec;
    size_t n = 0;
    for (auto it = fs::directory_iterator(dir, ec); !ec && it != fs::directory_iterator(); it.increment(ec))
        ++n;
    return n;
}

// Runs mbsync with `config`, quietly; false when it cannot be started or fails.
bool runMbsync(const fs::path& config) {
    const pid_t child = ::fork();
    if (child == 0) {
        ::execlp("mbsync", "mbsync", "-q", "-c", config.c_str(), "-a", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    int status = 0;
    return child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

int main(int argc, char** argv) {
    const int count = argc > 1 ? std::atoi(argv[1]) : 2000;
    // More unchanged sessions give a profiler attached from outside a longer look at one.
    const int unchangedRuns = argc > 2 ? std::max(1, std::atoi(argv[2])) : 1;
    platform::testing::ScopedZelRoot root;
    const fs::path maildir = root.path() / "Maildir";
    writeMaildir(maildir, "pc", count);
    {
        std::unique_ptr<phonesim::PhoneStore> phone;
        if (!phonesim::PhoneStore::Open(root.path() / "phone", &phone).ok())
            return 1;
        std::string inbox;
        if (!phone->EnsureFolderPath("Inbox", &inbox).ok())
            return 1;
        phone->BeginBatch();
        for (int n = 0; n < count; ++n) {
            if (!phone->AddMessage(inbox, message("phone", n), {}, nullptr).ok())
                return 1;
        }
        if (!phone->EndBatch().ok())
            return 1;
    }
    std::printf("%d messages of ~5 KB on each side, under %s; peak memory before the sessions: %.1f MB\n", count,
                root.path().c_str(), peakMegabytes());
    std::fflush(stdout);  // a profiler attached from outside starts at this line

    zelsync::EmailSessionOptions options;
    options.phoneDir = root.path() / "phone";
    options.maildir = maildir;
    options.pairings = {{"Inbox", "Inbox"}};
    double ours[2] = {};
    const char* labels[2] = {"first session (slow, both ways):", "second session (two-way, unchanged):"};
    for (int i = 0; i < 1 + unchangedRuns; ++i) {
        const auto start = std::chrono::steady_clock::now();
        const double cpuAtStart = cpuSeconds();
        const zelsync::EmailSessionReport r = zelsync::RunEmailSession(options);
        const double seconds = secondsSince(start);
        ours[std::min(i, 1)] =
            report(labels[std::min(i, 1)], r, seconds, cpuSeconds() - cpuAtStart, i == 0 ? 0 : 2 * count);
    }
    std::printf("peak memory of the process: %.1f MB\n", peakMegabytes());

    // The peer: the same N PC messages, Maildir to Maildir.
    const fs::path peer = root.path() / "mbsync";
    writeMaildir(peer / "far", "pc", count);
    fs::create_directories(peer / "near");
    fs::create_directories(peer / "state");
    const fs::path config = peer / "mbsyncrc";
    std::ofstream(config) << "MaildirStore far\nPath " << (peer / "far").string() << "/\nInbox "
                          << (peer / "far").string() << "\n\nMaildirStore near\nPath " << (peer / "near").string()
                          << "/\nInbox " << (peer / "near" / "inbox").string()
                          << "\n\nChannel copy\nFar :far:\nNear :near:\nPatterns INBOX\nCreate Near\nSync Pull\n"
                          << "SyncState " << (peer / "state").string() << "/\n";
    const char* peerLabels[2] = {"mbsync copy (first run):", "mbsync (unchanged, second run):"};
    for (int i = 0; i < 2; ++i) {
        const auto start = std::chrono::steady_clock::now();
        if (!runMbsync(config)) {
            std::printf("peer: mbsync did not run (install isync: scripts/setup bench-peers); no ratio\n");
            return 0;
        }
        const double seconds = secondsSince(start);
        const size_t copied = filesIn(peer / "near" / "inbox" / "cur") + filesIn(peer / "near" / "inbox" / "new");
        if (copied != static_cast<size_t>(count)) {
            std::printf("peer: mbsync copied %zu of %d messages; no ratio\n", copied, count);
            return 0;
        }
        // Unchanged, it moves nothing: its rate is the messages it looked at, as ours is.
        const double rate = seconds > 0 ? count / seconds : 0.0;
        std::printf("%-38s %7.3f s, %5d items, %8.0f items/s\n", peerLabels[i], seconds, count, rate);
        std::printf("  ratio, ours / mbsync (items/s):       %7.2f\n", rate > 0 ? ours[i] / rate : 0.0);
    }
    return 0;
}
