// The multi-file downloader against the mock update server: outcomes per reply, the queue
// stopping at the first failure, cancel and stop mid-transfer, the three variants' messages, and
// downloads compared byte for byte with what curl fetches.
#include "clientcommon/http_multi_file_down.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "clientcommon/tests/pump.h"
#include "clientcommon/tests/recording_window.h"
#include "platform/win/debug_out.h"
#include "platform/win/testing/scoped_root.h"
#include "platform/win/window_messages.h"
#include "tools/mockserver/mock_update_server.h"

namespace clientcommon {
namespace {

namespace fs = std::filesystem;
using Down = CHttpMultiFileDown;
using mockserver::MockFile;
using testing::PumpUntil;
using testing::RecordingWindow;

// Reads the whole file in binary mode so bodies compare byte for byte.
std::string readAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Builds n bytes from mockserver::GeneratedByte(i), one per index, giving a large body whose every
// byte is known in advance.
std::string generated(uint64_t n) {
    std::string s(n, '\0');
    for (uint64_t i = 0; i < n; ++i) {
        s[i] = mockserver::GeneratedByte(i);
    }
    return s;
}

// Messages the owner window records: every final outcome plus kMsgBytes, the running byte report,
// which is recorded but is not final.
const std::set<platform::UINT> kOwnerMessages = {
    Down::kMsgBytes,     Down::kMsgXmlComplete,  Down::kMsgBinaryComplete, Down::kMsgNotFound,
    Down::kMsgXmlFailed, Down::kMsgBinaryFailed, Down::kMsgOtherModeFailed};
// Outcomes whose message carries a text. kMsgOtherModeFailed is the one final message without one,
// which the "other mode" case checks as an empty text.
const std::set<platform::UINT> kTextMessages = {Down::kMsgXmlComplete, Down::kMsgBinaryComplete, Down::kMsgNotFound,
                                                Down::kMsgXmlFailed, Down::kMsgBinaryFailed};
const std::set<platform::UINT> kFinalMessages = {Down::kMsgXmlComplete,  Down::kMsgBinaryComplete,
                                                 Down::kMsgNotFound,     Down::kMsgXmlFailed,
                                                 Down::kMsgBinaryFailed, Down::kMsgOtherModeFailed};
// Progress messages go to a window of their own, passed to AddFile separately from the owner.
const std::set<platform::UINT> kProgressMessages = {Down::kMsgProgressRange, Down::kMsgProgressStep,
                                                    Down::kMsgProgressPos};

class DownloadTest : public ::testing::Test {
protected:
    void SetUp() override {
        mockserver::Scenario scenario;
        // Port 0 lets the server take any free port; url() reads the real one back through
        // baseUrl().
        ASSERT_TRUE(mockserver::MockUpdateServer::Start("127.0.0.1", 0, scenario, m_server).ok());
        // Each test downloads into a fresh folder below m_root, so the directory listing in the
        // outcome test sees only its own files.
        m_folder = m_root.path() / "down";
        fs::create_directories(m_folder);
    }
    std::string url(const std::string& path) const { return m_server->baseUrl() + path; }
    std::string local(const std::string& name) const { return (m_folder / name).string(); }
    // Runs the downloader once and waits for its final message.
    void run(Down& down) {
        down.Start();
        // Waiting for IsAlive as well keeps a worker that is still running after its final message
        // from overlapping the next case.
        ASSERT_TRUE(PumpUntil([&] { return owner.finals > 0 && !down.IsAlive(); }));
    }

    platform::testing::ScopedZelRoot m_root;
    std::unique_ptr<mockserver::MockUpdateServer> m_server;
    fs::path m_folder;
    // RecordingWindow takes the messages to record, those read as text and those counted in
    // finals. The progress window records progress only and has no final message.
    RecordingWindow owner{kOwnerMessages, kTextMessages, kFinalMessages};
    RecordingWindow progress{kProgressMessages, {}, {}};
};

// Each case serves one reply for /f.bin, then checks the single final message, its text, and
// whether the local file holds the new body or its old content.
TEST_F(DownloadTest, OutcomeOfOneFileByReplyAndMode) {
    const std::string body = generated(70000);
    struct Case {
        const char* name;
        MockFile file;
        int mode;
        platform::UINT message;
        const char* text;
        bool arrives;
    };
    MockFile whole{body};
    MockFile cut{body};
    // The server stops after 30000 of the 70000 bytes, so both modes report failure and keep the
    // old file.
    cut.cutAfter = 30000;
    MockFile empty{""};
    MockFile noLength{body};
    // Without a length the package download counts as failed, even though the whole body is sent.
    noLength.noLength = true;
    MockFile missing;
    missing.status = 404;
    MockFile error{"oops"};
    error.status = 500;
    MockFile auth{"who"};
    auth.status = 407;
    const Case cases[] = {
        {"whole, xml", whole, Down::kModeXml, Down::kMsgXmlComplete, "XML_DOWNLOAD_COMPLETE:", true},
        {"whole, package", whole, Down::kModeBinaryPatch, Down::kMsgBinaryComplete,
         "BINARYPATCH_DOWNLOAD_COMPLETE:", true},
        {"zero length", empty, Down::kModeBinaryPatch, Down::kMsgBinaryComplete,
         "BINARYPATCH_DOWNLOAD_COMPLETE:", true},
        {"cut short, xml", cut, Down::kModeXml, Down::kMsgXmlFailed, "XML_DOWNLOAD_CANCEL:", false},
        {"cut short, package", cut, Down::kModeBinaryPatch, Down::kMsgBinaryFailed,
         "BINARYPATCH_DOWNLOAD_CANCEL:", false},
        {"no length", noLength, Down::kModeBinaryPatch, Down::kMsgBinaryFailed, "BINARYPATCH_DOWNLOAD_CANCEL:", false},
        {"404", missing, Down::kModeBinaryPatch, Down::kMsgNotFound, "Http Connection(Server) is invalid!", false},
        {"500", error, Down::kModeXml, Down::kMsgXmlFailed, "XML_DOWNLOAD_CANCEL:", false},
        {"407", auth, Down::kModeXml, Down::kMsgXmlFailed, "XML_DOWNLOAD_CANCEL:", false},
        {"other mode", whole, 2, Down::kMsgOtherModeFailed, "", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_server->setFile("/f.bin", c.file);
        const std::string path = local("f.bin");
        // Seeds the target with old content, so a failed download can be told from a finished one
        // by what the file holds afterwards.
        std::ofstream(path) << "previous";
        // The window outlives each downloader, so its record and final count are reset; otherwise
        // run() would return at once on the previous case's final.
        owner.received.clear();
        owner.finals = 0;
        Down down(Down::Variant::kAppUpdater);
        down.AddFile(url("/f.bin"), path, c.mode, progress.handle(), owner.handle());
        if (c.mode == 2) {
            // No message for a complete file of another mode; a failure in it gives 3033.
            down.ClearFiles();
            // Nothing listens on this port, so the entry fails and yields the failure message the
            // case expects.
            down.AddFile("http://127.0.0.1:1/refused", path, c.mode, 0, owner.handle());
        }
        run(down);
        ASSERT_EQ(owner.count(c.message), 1);
        EXPECT_EQ(owner.last(c.message)->text, c.text);
        EXPECT_EQ(owner.finals, 1);
        if (c.mode == 2) {
            continue;
        }
        const std::string content = readAll(path);
        EXPECT_TRUE(content == (c.arrives ? c.file.body : "previous"))
            << "a failed download leaves the old file; " << content.size() << " bytes";
        for (const auto& entry : fs::directory_iterator(m_folder)) {
            EXPECT_EQ(entry.path().filename(), "f.bin") << "no temporary file stays behind";
        }
    }
}

TEST_F(DownloadTest, QueueStopsAtTheFirstFailureWithOne404Message) {
    m_server->setFile("/a.zip", MockFile{"first"});
    m_server->setFile("/c.zip", MockFile{"third"});
    Down down(Down::Variant::kAppUpdater);
    down.AddFile(url("/a.zip"), local("a.zip"), Down::kModeBinaryPatch, progress.handle(), owner.handle());
    // /b.zip was never given to the server, so the second download gets a 404 and the queue stops
    // there.
    down.AddFile(url("/b.zip"), local("b.zip"), Down::kModeBinaryPatch, progress.handle(), owner.handle());
    down.AddFile(url("/c.zip"), local("c.zip"), Down::kModeBinaryPatch, progress.handle(), owner.handle());
    run(down);
    EXPECT_EQ(owner.count(Down::kMsgNotFound), 1);
    EXPECT_EQ(owner.count(Down::kMsgBinaryComplete), 0);
    EXPECT_EQ(readAll(local("a.zip")), "first");
    EXPECT_EQ(m_server->requestCount("/c.zip"), 0) << "the third file is never requested";
    EXPECT_EQ(down.LastStatus(), 404);
    EXPECT_EQ(down.Files().size(), 3u) << "containers stay queued";
    // Bytes: one 3031 per piece, the last one carrying the total over the queue.
    EXPECT_EQ(owner.last(Down::kMsgBytes)->lParam, 5);
    // 5 is the length of "first". Only a.zip sent a body before the 404, so the byte total and the
    // progress position both stop there.
    EXPECT_EQ(progress.last(Down::kMsgProgressPos)->wParam, 5u);

    // The same downloader again, with the 404 fixed but the server gone: no stale 404.
    down.ClearFiles();
    // finals is reset because run() waits for a new final message.
    owner.finals = 0;
    const std::string gone = url("/c.zip");
    // With the server stopped, the request fails without any HTTP status, so a LastStatus of 0
    // shows the earlier 404 was not carried over.
    m_server->stop();
    down.AddFile(gone, local("c.zip"), Down::kModeBinaryPatch, 0, owner.handle());
    run(down);
    EXPECT_EQ(owner.count(Down::kMsgBinaryFailed), 1);
    EXPECT_EQ(down.LastStatus(), 0);
}

TEST_F(DownloadTest, VariantsCarryTheirTextsAndProgressDifferently) {
    m_server->setFile("/LU.xml", MockFile{"<x/>"});
    // Live-update checker: the text goes to the result text, wParam 0.
    {
        std::string lastResult;
        Down down(Down::Variant::kLiveUpdateChecker);
        down.SetResultText(&lastResult);
        down.AddFile(url("/LU.xml"), local("LU.xml"), Down::kModeXml, progress.handle(), owner.handle());
        // The capture must exist before run() so that traces written by the worker are caught.
        platform::DebugCapture capture;
        run(down);
        EXPECT_EQ(lastResult, "XML_DOWNLOAD_COMPLETE:");
        EXPECT_EQ(owner.last(Down::kMsgXmlComplete)->wParam, 0u);
        // 4 is the length of the "<x/>" body.
        EXPECT_TRUE(capture.contains("SUMTotal=4 , Total=0 , Receive=4"));
        EXPECT_TRUE(capture.contains("In HTTPDown2 , Start ! \r\n"));
        EXPECT_TRUE(capture.contains("4 bytes \r\n"));
    }
    // Toolbox installer: range and step before the body, no 1026, 2030 carries the local path.
    owner.received.clear();
    owner.finals = 0;
    progress.received.clear();
    Down down(Down::Variant::kToolboxInstaller);
    down.AddFile(url("/LU.xml"), local("clock.zip"), Down::kModeBinaryPatch, progress.handle(), owner.handle());
    // The display name is the local file's name, not the last part of the URL.
    EXPECT_EQ(down.DisplayName(), "clock.zip");
    run(down);
    EXPECT_EQ(owner.last(Down::kMsgBinaryComplete)->text, local("clock.zip"));
    ASSERT_GE(progress.received.size(), 2u);
    EXPECT_EQ(progress.received[0].message, Down::kMsgProgressRange);
    // The range is the body length, 4 bytes, sent before any data; the step that follows is 1.
    EXPECT_EQ(progress.received[0].lParam, 4);
    EXPECT_EQ(progress.received[1].message, Down::kMsgProgressStep);
    EXPECT_EQ(progress.received[1].wParam, 1u);
    EXPECT_EQ(progress.count(Down::kMsgProgressPos), 0);
}

TEST_F(DownloadTest, CancelMidTransferFailsUnlessTheUserTakesItBack) {
    // About a second and a half of transfer: a cancel after the first reports always lands
    // while data still flows.
    MockFile slow{generated(1u << 20)};
    slow.delayMs = 20;
    m_server->setFile("/slow.zip", slow);
    int asked = 0;
    // Runs once with each answer of the confirmation: false lets the transfer go on, true keeps
    // the cancel.
    for (bool keepCancel : {false, true}) {
        SCOPED_TRACE(keepCancel ? "Yes: cancel" : "No: go on");
        std::ofstream(local("slow.zip")) << "previous";
        owner.received.clear();
        owner.finals = 0;
        Down down(Down::Variant::kAppUpdater);
        // Counts every question; the check after the loop shows exactly one question per Cancel.
        down.SetCancelConfirmation([&] {
            ++asked;
            return keepCancel;
        });
        down.AddFile(url("/slow.zip"), local("slow.zip"), Down::kModeBinaryPatch, 0, owner.handle());
        down.Start();
        // Two byte reports show the transfer is under way before the cancel.
        ASSERT_TRUE(PumpUntil([&] { return owner.count(Down::kMsgBytes) >= 2; }));
        down.Cancel();
        ASSERT_TRUE(PumpUntil([&] { return owner.finals > 0 && !down.IsAlive(); }));
        if (keepCancel) {
            EXPECT_EQ(owner.count(Down::kMsgBinaryFailed), 1);
            EXPECT_EQ(readAll(local("slow.zip")), "previous");
            // 1 << 20 is 1048576, the full body, so a smaller last total shows the transfer
            // stopped early.
            EXPECT_LT(owner.last(Down::kMsgBytes)->lParam, 1 << 20);
        } else {
            EXPECT_EQ(owner.count(Down::kMsgBinaryComplete), 1);
            EXPECT_TRUE(readAll(local("slow.zip")) == slow.body);
        }
    }
    EXPECT_EQ(asked, 2);

    // Queued again after the cancel, the package arrives whole, as curl fetches it.
    owner.received.clear();
    owner.finals = 0;
    Down again(Down::Variant::kAppUpdater);
    again.AddFile(url("/slow.zip"), local("slow.zip"), Down::kModeBinaryPatch, 0, owner.handle());
    run(again);
    ASSERT_EQ(owner.count(Down::kMsgBinaryComplete), 1);
    const std::string peer = local("curl_slow.zip");
    // With -f, curl exits nonzero on an HTTP error status, so a 0 result means it got the body.
    // The paths are single-quoted for the shell.
    ASSERT_EQ(std::system(("curl -s -f -o '" + peer + "' '" + url("/slow.zip") + "'").c_str()), 0);
    EXPECT_TRUE(readAll(local("slow.zip")) == readAll(peer));
}

TEST_F(DownloadTest, StopMidTransferEndsItAndNothingArrivesAfterwards) {
    // A slow 400000-byte reply keeps the transfer running when Stop is called.
    MockFile slow{generated(400000)};
    slow.delayMs = 50;
    m_server->setFile("/slow.zip", slow);
    Down down(Down::Variant::kAppUpdater);
    down.AddFile(url("/slow.zip"), local("slow.zip"), Down::kModeBinaryPatch, progress.handle(), owner.handle());
    down.Start();
    ASSERT_TRUE(PumpUntil([&] { return owner.count(Down::kMsgBytes) >= 1; }));
    // Stop returns only once the worker is gone, as the IsAlive check right after it shows, and it
    // leaves no partial file where none existed.
    down.Stop();
    // The record size at Stop; nothing may be added after it.
    const size_t atStop = owner.received.size();
    EXPECT_FALSE(down.IsAlive());
    EXPECT_FALSE(fs::exists(local("slow.zip")));
    // Let anything still queued for this thread arrive.
    bool sentinel = false;
    owner.OnMessage(platform::WM_APP + 9, [&](platform::WPARAM, platform::LPARAM) {
        sentinel = true;
        return platform::LRESULT{0};
    });
    // A message posted now queues behind anything the worker posted before it stopped, so once
    // this one is handled, those have arrived too.
    ASSERT_TRUE(platform::PostMessage(owner.handle(), platform::WM_APP + 9));
    ASSERT_TRUE(PumpUntil([&] { return sentinel; }));
    EXPECT_EQ(owner.received.size(), atStop);
    // No final message at all: a stopped download reports neither success nor failure.
    EXPECT_EQ(owner.finals, 0);
}

TEST_F(DownloadTest, FilesMatchWhatCurlFetchesByteForByte) {
    MockFile big;
    // 20u << 20 is 20971520 bytes, generated by the server instead of held in a MockFile body.
    big.generatedSize = 20u << 20;
    m_server->setFile("/pkg/big.bin", big);
    m_server->setFile("/ZEL/ZEL_LIVEUPDATE.xml", MockFile{"\xEF\xBB\xBF<PACKAGES/>\r\n"});
    Down down(Down::Variant::kAppUpdater);
    for (const char* path : {"/ZEL/ZEL_LIVEUPDATE.xml", "/pkg/big.bin"}) {
        // Both files are queued in package mode and saved under the last part of their URL path.
        down.AddFile(url(path), local(fs::path(path).filename()), Down::kModeBinaryPatch, 0, owner.handle());
    }
    run(down);
    // Two files but one completion message, which comes once for the whole queue.
    ASSERT_EQ(owner.count(Down::kMsgBinaryComplete), 1);
    for (const char* path : {"/ZEL/ZEL_LIVEUPDATE.xml", "/pkg/big.bin"}) {
        const fs::path peer = m_folder / (std::string("curl_") + fs::path(path).filename().string());
        const std::string command = "curl -s -f -o '" + peer.string() + "' '" + url(path) + "'";
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
        EXPECT_TRUE(readAll(local(fs::path(path).filename())) == readAll(peer)) << path;
    }
    // 20971520 bytes of the big file plus 16 of the XML: three escaped bytes, the 11-character tag
    // and the two line-end bytes.
    EXPECT_EQ(down.TotalReceived(), (20u << 20) + 16);
}

TEST_F(DownloadTest, BadAddressesFailWithTheirTrace) {
    struct Case {
        std::string address;
        const char* trace;
    };
    // An unsupported scheme and a non-URL fail while the address is parsed; a port with no
    // listener fails at connect. Each failure leaves its own trace.
    const Case cases[] = {
        {"ftp://127.0.0.1/x", "AfxParseURL error \r\n"},
        {"not a url", "AfxParseURL error \r\n"},
        {"http://127.0.0.1:1/x", "InternetConnect error \r\n"},
    };
    for (const Case& c : cases) {
        owner.finals = 0;
        owner.received.clear();
        platform::DebugCapture capture;
        Down down(Down::Variant::kAppUpdater);
        down.AddFile(c.address, local("x"), Down::kModeXml, 0, owner.handle());
        // Every bad address still ends in one final message, so run() returns.
        run(down);
        EXPECT_EQ(owner.count(Down::kMsgXmlFailed), 1) << c.address;
        EXPECT_TRUE(capture.contains(c.trace)) << c.address << ": " << capture.text();
    }
}

}  // namespace
}  // namespace clientcommon
