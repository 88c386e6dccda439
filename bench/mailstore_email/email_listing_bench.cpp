// Listing and change-log creation of the e-mail storage over a Maildir of 20,000 messages in
// 50 folders: a first (slow) session with a cold store, then an unchanged two-way session.
// Listing needs each message's size, attachment total and delivery time; the second session
// must find them in the store's metadata cache instead of parsing every message again.
// Timed: the coupler's Initialize (logon + listing), InitializeChangelogMap and
// GetChangelogCount. Between the two, the first session's changes are confirmed as the engine
// would after a phone accepted them (untimed), and the state is saved.
// Run: build/release/bin/bench_email_listing [MESSAGES] [FOLDERS]
#include <time.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "mailstore/coupler/db_coupler.h"
#include "mailstore/email/email_interface.h"
#include "mailstore/folders/email_filter.h"
#include "platform/win/testing/scoped_root.h"
#include "syncml/engine/device_profile.h"

namespace fs = std::filesystem;

namespace {

std::string message(int n) {
    std::string text =
        "From: Alice Example <alice@example.com>\r\n"
        "To: Bob <bob@example.com>\r\n"
        "Subject: Report " +
        std::to_string(n) +
        "\r\n"
        "Date: Thu, 04 Jan 2007 10:54:16 +0900\r\n"
        "MIME-Version: 1.0\r\n";
    const std::string body(2000 + (n % 7) * 300, 'x');
    if (n % 5 != 0) {
        return text + "Content-Type: text/plain; charset=\"utf-8\"\r\n\r\n" + body + "\r\n";
    }
    // Every fifth message carries an attachment.
    return text +
           "Content-Type: multipart/mixed; boundary=\"B\"\r\n\r\n--B\r\n"
           "Content-Type: text/plain; charset=\"utf-8\"\r\n\r\n" +
           body +
           "\r\n--B\r\nContent-Type: application/pdf; name=\"r.pdf\"\r\n"
           "Content-Disposition: attachment; filename=\"r.pdf\"\r\nContent-Transfer-Encoding: base64\r\n\r\n" +
           std::string(4000, 'Q') + "\r\n--B--\r\n";
}

void makeMaildir(const fs::path& root, int messages, int folders) {
    for (int f = 0; f < folders; ++f) {
        const fs::path dir = f == 0 ? root : root / (".Folder" + std::to_string(f));
        for (const char* sub : {"cur", "new", "tmp"}) {
            fs::create_directories(dir / sub);
        }
    }
    for (int n = 0; n < messages; ++n) {
        const int f = n % folders;
        const fs::path dir = f == 0 ? root : root / (".Folder" + std::to_string(f));
        std::ofstream(dir / "cur" / ("1700000000.M" + std::to_string(n) + "P1.bench:2,S"), std::ios::binary)
            << message(n);
    }
}

struct Timed {
    double seconds = 0;     // wall time
    double cpuSeconds = 0;  // this process's CPU time (user + system): steadier on a shared machine
    int pending = 0;
};

double processCpuSeconds() {
    timespec ts{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

// One session's listing and change log; `confirm` marks every pending change as accepted by the
// phone and saves the state, as the end of a successful session does.
Timed session(SYNC_SYNC_TYPE type, bool confirm) {
    CDeviceProfile profile;
    CEMailFilter filter;
    filter.m_nSizeLimit = 500 * 1024;
    filter.m_nDays = 30;
    filter.m_nAttachLimit = 500 * 1024;
    filter.m_nDateRuleOn = 0;  // the generated messages are all delivered "now" anyway
    CEmailInterface source;
    source.m_pFilterInterface = &filter;
    source.SetLocURI("Mailbox/Inbox", 0);
    CDbCoupler coupler;
    coupler.SetDeviceProfile(&profile, "Mail");
    coupler.SetDbAction(&source);

    const auto start = std::chrono::steady_clock::now();
    const double cpuStart = processCpuSeconds();
    if (coupler.Initialize(type) == 0) {
        std::fprintf(stderr, "the storage could not be initialised\n");
        std::exit(1);
    }
    coupler.SetDeviceID("IMEI:bench");
    coupler.InitializeChangelogMap(type);
    Timed t;
    t.pending = coupler.GetChangelogCount();
    t.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    t.cpuSeconds = processCpuSeconds() - cpuStart;
    if (confirm) {
        const std::vector<CChangelogItem*> pending = coupler.PendingList();
        for (const CChangelogItem* item : pending) {
            const std::string guid = item->guid;
            coupler.UpdateChangelogStatus(guid, SYNC_CHANGELOG_NONE);
            const std::string mimeType = item->isFolder ? std::string(kFolderMimeType) : source.GetMimeType();
            coupler.UpdateDBStatus(item->parentGuid, mimeType, guid, item->value, SYNC_CHANGELOG_ADD, "", guid);
            coupler.SetMap("L" + guid, guid);
        }
        coupler.SaveAnchor("S1", "C1");
    }
    return t;
}

}  // namespace

int main(int argc, char** argv) {
    const int messages = argc > 1 ? std::atoi(argv[1]) : 20000;
    const int folders = argc > 2 ? std::atoi(argv[2]) : 50;
    platform::testing::ScopedZelRoot root;
    const fs::path maildir = root.path() / "Maildir";
    ::setenv("ZEL_MAILDIR", maildir.c_str(), 1);
    std::printf("building a Maildir of %d messages in %d folders under %s ...\n", messages, folders,
                root.path().c_str());
    makeMaildir(maildir, messages, folders);

    const Timed first = session(SYNC_SLOW, true);
    const Timed second = session(SYNC_TWO_WAY, false);
    // For profiling the unchanged session alone: ZEL_BENCH_PROFILE_SECOND=N repeats it N times more.
    if (const char* repeat = std::getenv("ZEL_BENCH_PROFILE_SECOND")) {
        for (int i = std::atoi(repeat); i > 0; --i) {
            session(SYNC_TWO_WAY, false);
        }
    }
    std::printf("first session (slow, cold store):    %8.3f s wall, %8.3f s CPU, %d pending changes\n", first.seconds,
                first.cpuSeconds, first.pending);
    std::printf("second session (two-way, unchanged): %8.3f s wall, %8.3f s CPU, %d pending changes\n", second.seconds,
                second.cpuSeconds, second.pending);
    std::printf("ratio second / first: %.3f wall, %.3f CPU (goal: at most 0.25)\n", second.seconds / first.seconds,
                second.cpuSeconds / first.cpuSeconds);
    return second.pending == 0 ? 0 : 1;
}
