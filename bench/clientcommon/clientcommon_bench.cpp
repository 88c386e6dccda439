// Throughput of the update programs' downloader and zip extractor, each against its peer doing
// the same work in the same run:
//   - CHttpMultiFileDown fetching a 64 MiB package from the mock update server on loopback,
//     with its progress messages handled by a window, against `curl -s -o` of the same file;
//   - CUnzipper extracting an archive made by zip (64 MiB in files of several sizes, deflated)
//     with its progress window, against `unzip -o -q` of the same archive.
// Prints the ratios (ours / peer; above 1.0 means we are faster).
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>

#include "bench/ratio_main.h"
#include "clientcommon/http_multi_file_down.h"
#include "clientcommon/unzipper.h"
#include "platform/win/testing/private_bus.h"
#include "platform/win/window.h"
#include "tools/mockserver/mock_update_server.h"

namespace {

namespace fs = std::filesystem;
using clientcommon::CHttpMultiFileDown;
using clientcommon::CUnzipper;

// The size of the downloaded package and the least amount of file data the archive is built from.
// Every benchmark counts these bytes, so their rates can be compared.
constexpr size_t kPackageBytes = 64u << 20;

// A window that takes the downloader's or extractor's messages. A message in finals ends the wait,
// and the four numbers below are only counted as progress.
class Owner : public platform::Window {
public:
    explicit Owner(std::initializer_list<platform::UINT> finals) : Window("ZelBenchOwner", {}, Kind::kChild) {
        for (platform::UINT m : finals) {
            OnMessage(m, [this](platform::WPARAM, platform::LPARAM) {
                finished = true;
                m_loop.quit();
                return platform::LRESULT{0};
            });
        }
        for (platform::UINT m : {1026u, 1028u, 1030u, 3031u}) {
            OnMessage(m, [this](platform::WPARAM, platform::LPARAM) {
                ++progress;
                return platform::LRESULT{0};
            });
        }
    }
    ~Owner() override { DestroyWindow(); }
    // Runs this thread's messages (blocking, as a program's loop does) until a final message.
    void wait() {
        // A final message already handled skips exec, because a quit sent before exec would not
        // end the loop.
        if (!finished) {
            m_loop.exec();
        }
    }
    // Each iteration clears it before starting the work.
    bool finished = false;
    long progress = 0;

private:
    QEventLoop m_loop;
};

struct Setup {
    fs::path folder;
    std::unique_ptr<mockserver::MockUpdateServer> server;
    std::string url;
    fs::path archive;

    Setup() {
        // The process id keeps simultaneous runs in separate folders.
        folder = fs::temp_directory_path() / ("zel-bench-clientcommon-" + std::to_string(::getpid()));
        fs::create_directories(folder);
        // A fixed seed makes the package and the archive the same in every run.
        std::mt19937 random(7);
        std::string package(kPackageBytes, '\0');
        for (char& c : package) {
            c = static_cast<char>(random() & 0xFF);
        }
        mockserver::Scenario scenario;
        scenario.files["/pkg/package.zip"].body = package;
        // Port 0 lets the server pick a free port, and baseUrl carries the port chosen.
        if (!mockserver::MockUpdateServer::Start("127.0.0.1", 0, scenario, server).ok()) {
            std::fprintf(stderr, "cannot start the mock server\n");
            std::exit(1);
        }
        url = server->baseUrl() + "/pkg/package.zip";

        // Files of several sizes, partly compressible, for the archive.
        const fs::path src = folder / "src";
        size_t made = 0;
        for (int i = 0; made < kPackageBytes; ++i) {
            // Every seventh file (i = 0, 7, 14, ...) is 8 MiB, and the others are 1 KiB to 512 KiB
            // by i % 10; for example i = 3 gives 1 << 13 = 8 KiB. Files are added until at least
            // 64 MiB are written.
            const size_t size = (i % 7 == 0) ? (8u << 20) : (size_t{1} << (10 + i % 10));
            std::string bytes(size, '\0');
            for (size_t j = 0; j < size; ++j) {
                // In each 192-byte stretch the first 64 bytes are random and the other 128 a
                // repeating letter pattern, so about a third resists deflate.
                bytes[j] = (j / 64) % 3 == 0 ? static_cast<char>(random() & 0xFF) : static_cast<char>('a' + j % 17);
            }
            // The files are spread over five folders, d0 to d4.
            const fs::path p = src / ("d" + std::to_string(i % 5)) / ("f" + std::to_string(i) + ".bin");
            fs::create_directories(p.parent_path());
            std::ofstream(p, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(size));
            made += size;
        }
        archive = folder / "widgets.zip";
        // The archive is made once at level 6 and shared by both extraction benchmarks.
        const std::string zip = "cd '" + src.string() + "' && zip -q -r -6 '" + archive.string() + "' .";
        if (std::system(zip.c_str()) != 0) {
            std::fprintf(stderr, "zip failed\n");
            std::exit(1);
        }
    }
    ~Setup() {
        // The server stops before its folder is removed.
        server.reset();
        std::error_code ec;
        fs::remove_all(folder, ec);
    }
};

// main sets it before any benchmark runs.
Setup* g_setup = nullptr;

void BM_OurDownload(benchmark::State& state) {
    Owner owner({CHttpMultiFileDown::kMsgBinaryComplete, CHttpMultiFileDown::kMsgBinaryFailed,
                 CHttpMultiFileDown::kMsgNotFound});
    const std::string local = (g_setup->folder / "ours.zip").string();
    for (auto _ : state) {
        // Clearing finished makes wait() block for this iteration's final message.
        owner.finished = false;
        CHttpMultiFileDown down(CHttpMultiFileDown::Variant::kAppUpdater);
        // Progress and outcome messages both go to the owner window.
        down.AddFile(g_setup->url, local, CHttpMultiFileDown::kModeBinaryPatch, owner.handle(), owner.handle());
        down.Start();
        owner.wait();
        down.Stop();  // the worker has sent its last message; this only joins it
        // A file of the wrong size is reported as an error, not as a timing.
        if (fs::file_size(local) != kPackageBytes) {
            state.SkipWithError("incomplete download");
        }
    }
    // Counting the package bytes makes the result a throughput that the ratio compares with
    // curl's.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kPackageBytes));
}

void BM_PeerCurlDownload(benchmark::State& state) {
    // -f makes curl fail on an HTTP error status, and each iteration also pays for starting a
    // shell and curl.
    const std::string command =
        "curl -s -f -o '" + (g_setup->folder / "peer.zip").string() + "' '" + g_setup->url + "'";
    for (auto _ : state) {
        if (std::system(command.c_str()) != 0) {
            state.SkipWithError("curl failed");
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kPackageBytes));
}

void BM_OurUnzip(benchmark::State& state) {
    // For extraction, only the done message ends the wait.
    Owner owner({CUnzipper::kMsgDone});
    const fs::path out = g_setup->folder / "ours";
    for (auto _ : state) {
        owner.finished = false;
        // A fresh extractor is made each iteration, writing into the same destination folder.
        CUnzipper unzipper;
        unzipper.SetArchive(g_setup->archive.string());
        unzipper.SetDestination(out.string());
        unzipper.SetProgressWindow(owner.handle());
        unzipper.SetOwnerWindow(owner.handle());
        unzipper.Start();
        owner.wait();
        unzipper.Stop();
        if (!unzipper.Problems().empty()) {
            state.SkipWithError("extraction failed");
        }
    }
    // The count is the 64 MiB of source data, not the archive's compressed size.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kPackageBytes));
}

void BM_PeerUnzip(benchmark::State& state) {
    // -o overwrites earlier output without asking, so each iteration repeats the same work.
    const std::string command =
        "unzip -o -q '" + g_setup->archive.string() + "' -d '" + (g_setup->folder / "peer").string() + "'";
    for (auto _ : state) {
        if (std::system(command.c_str()) != 0) {
            state.SkipWithError("unzip failed");
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kPackageBytes));
}

// Real time is measured because the work runs on other threads and in other processes, and each
// benchmark runs for at least 2 seconds.
BENCHMARK(BM_OurDownload)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_PeerCurlDownload)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_OurUnzip)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_PeerUnzip)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

ZEL_BENCH_RATIO("download 64 MiB (ours / curl)", "BM_OurDownload", "BM_PeerCurlDownload");
ZEL_BENCH_RATIO("extract 64 MiB (ours / unzip)", "BM_OurUnzip", "BM_PeerUnzip");

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    platform::testing::PrivateSessionBus bus;  // windows publish on a bus of our own, never the machine's
    // The application exists before Setup and before any Owner's event loop runs.
    QCoreApplication app(argc, argv);
    Setup setup;
    g_setup = &setup;
    // The reporter keeps the results so printRatios can pair the ZEL_BENCH_RATIO entries once all
    // runs are done.
    zelbench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printRatios();
    benchmark::Shutdown();
    return 0;
}
