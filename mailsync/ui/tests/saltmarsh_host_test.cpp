// The program against the main program's stand-in host: two phones served by `phonesim serve`
// on Unix sockets and attached to the host's connection manager, listed by the view's poll,
// paired through the folder-selection dialog (the phone's folder list fetched with an OBEX Get
// through the host's port), then synchronised through CmAdaptor and OBEX.
#include <gtest/gtest.h>
#include <signal.h>

#include <QApplication>
#include <QPushButton>
#include <QTimer>
#include <filesystem>
#include <fstream>

#include "mailstore/mail/testing/mail_fixture.h"
#include "mailsync/session/testing/simulated_phone.h"
#include "mailsync/ui/main_frame.h"
#include "mailsync/ui/sync_folder_dialog.h"
#include "mailsync/ui/sync_progress_dialog.h"
#include "mailsync/ui/texts.h"
#include "platform/win/registered_message.h"
#include "platform/win/string_table.h"
#include "platform/win/testing/child_process.h"
#include "platform/win/testing/scoped_root.h"
#include "platform/win/window_messages.h"
#include "tools/phonesim/phone_store.h"
#include "tools/zelwork/host_window.h"
#include "tools/zelwork/suite_host.h"

namespace saltmarsh {
namespace {

namespace fs = std::filesystem;

// The main program's answers: the phone is free.
struct FreePhone : IWindowMessenger {
    FrameProtocol* frame = nullptr;
    platform::LRESULT send(platform::HWND, platform::UINT message, platform::WPARAM, platform::LPARAM) override {
        if (message == platform::RegisterWindowMessage("ZELM_GETAPPHWND") && frame) {
            frame->onMessage(message, 0, 0x7001);
        }
        return message == platform::RegisterWindowMessage("ZEL_SYNC_ENABLE") ? 0 : 1;
    }
    void post(platform::HWND, platform::UINT, platform::WPARAM, platform::LPARAM) override {}
    bool isWindow(platform::HWND) override { return true; }
};

class SaltmarshThroughTheHost : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(platform::StringTable::Load(":/zel/strings", "saltmarsh", m_strings).ok());
        platform::InstallStringTable(m_strings.get());
        m_maildir = m_root.path() / "Maildir";
        for (const char* dir : {"", ".Personal", ".Work"}) {
            for (const char* sub : {"cur", "new", "tmp"}) {
                fs::create_directories(m_maildir / dir / sub);
            }
        }
        ::setenv("ZEL_MAILDIR", m_maildir.c_str(), 1);
        std::ofstream(m_maildir / ".Work" / "cur" / "1700000030.M1P1.pc:2,S", std::ios::binary)
            << mailtest::PlainMessage("from the PC");
        zelwork::SuiteHostOptions options;
        options.ownConnection = true;
        ASSERT_TRUE(zelwork::SuiteHost::Start(std::move(options), &m_host).ok());
        servePhone("a", "Orvane A1", "350000000000101", 3);
        servePhone("b", "Orvane B2", "350000000000202", 2);
    }
    void TearDown() override {
        m_host.reset();
        for (auto& phone : m_phonesims) {
            phone->kill(SIGTERM);
        }
        ::unsetenv("ZEL_MAILDIR");
        platform::InstallStringTable(nullptr);
    }

    void servePhone(const std::string& name, const std::string& model, const std::string& imei, int messages) {
        const fs::path dir = m_root.path() / name;
        {
            std::unique_ptr<phonesim::PhoneStore> store;
            ASSERT_TRUE(phonesim::PhoneStore::Open(dir, &store).ok());
            ASSERT_TRUE(store->EnsureFolderPath("Inbox", nullptr).ok());
            for (int i = 0; i < messages; ++i) {
                ASSERT_TRUE(store
                                ->AddMessage(store->FindFolder("Inbox")->luid,
                                             mailtest::PlainMessage(model + " " + std::to_string(i)),
                                             testing::ReceivedAt(i), nullptr)
                                .ok());
            }
        }
        const std::string socket = (m_root.path() / (name + ".sock")).string();
        m_phonesims.push_back(std::make_unique<platform::testing::ChildProcess>(
            PHONESIM_EXE, std::vector<std::string>{"serve", dir.string(), "--socket", socket}));
        const std::optional<std::string> serving = m_phonesims.back()->readLine();
        ASSERT_TRUE(serving && serving->rfind("serving on ", 0) == 0) << serving.value_or("(nothing)");
        zelwork::LineSpec spec;
        ASSERT_TRUE(zelwork::ParseLineSpec(serving->substr(11), &spec).ok());
        zelwork::PhoneConfig config = zelwork::DefaultPhoneConfig(spec);
        config.properties["Model Name"] = model;
        config.properties["IMEI"] = imei;
        config.properties["TXMTU"] = "4096";
        int32_t connection = 0;
        ASSERT_TRUE(m_host->Attach(config, &connection).ok());
    }

    size_t pcMessages(const char* dir) const { return testing::MaildirMessages(m_maildir / dir); }

    std::unique_ptr<platform::StringTable> m_strings;
    platform::testing::ScopedZelRoot m_root;
    fs::path m_maildir;
    std::unique_ptr<zelwork::SuiteHost> m_host;
    std::vector<std::unique_ptr<platform::testing::ChildProcess>> m_phonesims;
};

TEST_F(SaltmarshThroughTheHost, PairAndSynchroniseTwoPhones) {
    FreePhone main;
    CMainFrame frame(0x4001, ViewServices::Host(), main);
    main.frame = &frame.protocol();
    CSaltmarshView& view = *frame.view();
    view.initialUpdate();
    ASSERT_EQ(view.phones().size(), 2u);

    // Each phone's inbox paired with a PC folder, picked in the dialog from the phone's own list.
    const std::vector<std::string> pcFolders[2] = {{"Mailbox", "Inbox", "Personal"}, {"Mailbox", "Inbox", "Work"}};
    for (int phone = 0; phone < 2; ++phone) {
        view.beforeDialog = [&, phone](QWidget* dialog) {
            auto* folders = dynamic_cast<CDlgSyncFolder*>(dialog);
            ASSERT_NE(folders, nullptr);
            QMetaObject::invokeMethod(
                dialog,
                [folders, &pcFolders, phone] {
                    EXPECT_TRUE(folders->select({"/", "Inbox"}, pcFolders[phone]));
                    folders->accept();
                },
                Qt::QueuedConnection);
        };
        view.onCommand(300 + phone);
    }
    ASSERT_EQ(view.settings().size(), 2u);

    view.beforeDialog = [&](QWidget* dialog) {
        auto* progress = dynamic_cast<CSyncProgress*>(dialog);
        ASSERT_NE(progress, nullptr);
        auto* timer = new QTimer(progress);
        QObject::connect(timer, &QTimer::timeout, progress, [progress] {
            if (progress->button()->text() == Text(149)) {
                progress->button()->click();
            }
        });
        timer->start(20);
    };
    view.onCommand(1000);
    EXPECT_EQ(pcMessages(".Personal"), 3u);
    EXPECT_EQ(pcMessages(".Work"), 3u);  // the PC's own and the B2's two
    // The settings survive the program.
    EXPECT_TRUE(view.saveSettings());
    FolderSettingList saved;
    EXPECT_TRUE(saved.load(FolderSettingsFile()).ok());
    EXPECT_EQ(saved.size(), 2u);
}

// The frame's window messages with the stand-in host's own window: asked whether it may show,
// whether it may sync (and told when it finished), busy when another program holds the phone,
// and closed only by the main program -- never during a sync.
TEST_F(SaltmarshThroughTheHost, WindowMessagesWithTheHostWindow) {
    std::vector<std::string> heard;
    zelwork::HostWindow host([&](const std::string& line) { heard.push_back(line); });
    WindowMessenger messenger;
    CMainFrame frame(host.handle(), ViewServices::Host(), messenger);
    frame.view()->initialUpdate();
    ASSERT_TRUE(frame.protocol().mayShow());
    frame.show();

    const platform::UINT canSync = platform::RegisterWindowMessage("ZELM_APPCANSYNC");
    EXPECT_EQ(platform::SendMessage(frame.GetSafeHwnd(), canSync, 1, 0), 0);
    EXPECT_EQ(frame.protocol().accessWindow(), host.handle());
    EXPECT_EQ(host.syncingWindow(), frame.GetSafeHwnd());
    EXPECT_EQ(platform::SendMessage(frame.GetSafeHwnd(), canSync, 0, 0), -1);
    host.setBusy(true);
    EXPECT_NE(platform::SendMessage(frame.GetSafeHwnd(), canSync, 1, 0), 0);
    host.setBusy(false);

    // Closing asks the host, which answers "ZELM_APPCLOSE"; while a sync runs that is ignored.
    auto settle = [] {
        for (int i = 0; i < 20; ++i) {
            QApplication::processEvents();
        }
    };
    frame.protocol().setCloseState(CloseState::kSyncing);
    frame.close();
    settle();
    EXPECT_TRUE(frame.isVisible());
    frame.protocol().setCloseState(CloseState::kIdle);
    frame.close();
    settle();
    EXPECT_FALSE(frame.isVisible());
    EXPECT_TRUE(fs::exists(FolderSettingsFile()));  // the settings are kept on the way out
}

}  // namespace
}  // namespace saltmarsh
