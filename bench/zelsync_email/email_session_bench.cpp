// A whole e-mail session through `zelsync email`'s assembly: N messages of about 5 KB on the PC
// and N others on the phone, first (slow) session, then an unchanged two-way one. Reports
// messages per second (both directions together) and the process's peak memory.
// Run: build/release/bin/bench_email_session [N]   (N defaults to 2000)
#include <sys/resource.h>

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

void report(const char* label, const zelsync::EmailSessionReport& r, double seconds) {
    if (!r.error.empty() || r.syncResult != 1 || r.pairings.empty()) {
        std::fprintf(stderr, "%s failed: %s %s\n", label, r.error.c_str(), r.phone.error.c_str());
        std::exit(1);
    }
    const auto& p = r.pairings[0];
    const int moved = p.toPhone.done.total() + p.toPc.done.total();
    std::printf("%-34s %7.3f s, %5d items (%d to the phone, %d to the PC), %8.0f items/s, %d+%d SyncML messages\n",
                label, seconds, moved, p.toPhone.done.total(), p.toPc.done.total(), seconds > 0 ? moved / seconds : 0.0,
                r.phone.messagesIn, r.phone.messagesOut);
}

}  // namespace

int main(int argc, char** argv) {
    const int count = argc > 1 ? std::atoi(argv[1]) : 2000;
    platform::testing::ScopedZelRoot root;
    const fs::path maildir = root.path() / "Maildir";
    for (const char* sub : {"cur", "new", "tmp"})
        fs::create_directories(maildir / sub);
    for (int n = 0; n < count; ++n)
        std::ofstream(maildir / "cur" / ("1700000000.M" + std::to_string(n) + "P1.bench:2,S"), std::ios::binary)
            << message("pc", n);
    {
        std::unique_ptr<phonesim::PhoneStore> phone;
        if (!phonesim::PhoneStore::Open(root.path() / "phone", &phone).ok())
            return 1;
        std::string inbox;
        if (!phone->EnsureFolderPath("Inbox", &inbox).ok())
            return 1;
        for (int n = 0; n < count; ++n) {
            if (!phone->AddMessage(inbox, message("phone", n), {}, nullptr).ok())
                return 1;
        }
    }
    std::printf("%d messages of ~5 KB on each side, under %s; peak memory before the sessions: %.1f MB\n", count,
                root.path().c_str(), peakMegabytes());

    zelsync::EmailSessionOptions options;
    options.phoneDir = root.path() / "phone";
    options.maildir = maildir;
    options.pairings = {{"Inbox", "Inbox"}};
    for (const char* label : {"first session (slow, both ways):", "second session (two-way, unchanged):"}) {
        const auto start = std::chrono::steady_clock::now();
        const zelsync::EmailSessionReport r = zelsync::RunEmailSession(options);
        report(label, r, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    std::printf("peak memory of the process: %.1f MB\n", peakMegabytes());
    return 0;
}
