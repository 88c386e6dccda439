// The program's windows, offscreen, with simulated phones behind the view: two phones and their
// pairings in the main window, pairing through the folder-selection dialog, the filter edits,
// a whole sync with the progress dialog, the busy answer and a missing PC folder. Each window a
// user sees is saved as a picture in the build folder.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>

#include "mailstore/mail/testing/mail_fixture.h"
#include "mailsync/session/testing/simulated_phone.h"
#include "mailsync/ui/main_frame.h"
#include "mailsync/ui/setting_dialog.h"
#include "mailsync/ui/sync_folder_dialog.h"
#include "mailsync/ui/sync_progress_dialog.h"
#include "mailsync/ui/texts.h"
#include "platform/ui/zel_message_box.h"
#include "platform/win/registered_message.h"
#include "platform/win/string_table.h"
#include "platform/win/testing/scoped_root.h"

namespace saltmarsh {
namespace {

namespace fs = std::filesystem;
using platform::HWND;
using platform::LPARAM;
using platform::LRESULT;
using platform::UINT;
using platform::WPARAM;

// Grabs the widget as currently rendered and writes it under SCREENSHOT_DIR, a string-literal
// macro joined to the file name at compile time; a failed save fails the test and names the file.
void savePicture(QWidget& widget, const char* file) {
    EXPECT_TRUE(widget.grab().save(QStringLiteral(SCREENSHOT_DIR "/") + QLatin1String(file))) << file;
}

// Phones as the connection manager lists them: each a simulated phone on a line of its own.
struct Phones {
    // One listed phone: the connection id that FakeLink and RoutingPort look it up by, the model
    // and IMEI reported as connection properties, and the simulated phone built over the phone's
    // store directory.
    struct Entry {
        int32_t id;
        std::string model;
        std::string imei;
        std::unique_ptr<testing::SimulatedPhone> phone;
    };
    std::vector<Entry> entries;
    std::set<int32_t> unplugged;  // left out of connectedIds()

    // Linear search by connection id; an unknown id gives nullptr, which FakeLink turns into an
    // error status and RoutingPort into a 0 result. The pointer is into the vector, so a later
    // push_back can invalidate it.
    Entry* find(int32_t id) {
        for (Entry& e : entries) {
            if (e.id == id) {
                return &e;
            }
        }
        return nullptr;
    }
};

// Connection-manager view of Phones: poll lists every entry whether plugged or not, while
// connectedIds leaves out those in unplugged, so a pulled phone is still polled but no longer
// counted as connected.
class FakeLink : public IPhoneLink {
public:
    explicit FakeLink(Phones& phones) : m_phones(phones) {}
    std::vector<PolledConnection> poll() override {
        std::vector<PolledConnection> out;
        for (const auto& e : m_phones.entries) {
            PolledConnection c;
            c.connectionId = e.id;
            // Every connection reports the same identity and email-sync properties, so each phone
            // qualifies; only model name and IMEI tell them apart.
            c.identity = "EMAIL";
            c.properties = {{"Model Name", e.model},
                            {"IMEI", e.imei},
                            {"Application.EmailSync", "true"},
                            {"Application.EmailSyncType", "EMAIL"}};
            out.push_back(c);
        }
        return out;
    }
    std::vector<int32_t> connectedIds() override {
        std::vector<int32_t> ids;
        for (const auto& e : m_phones.entries) {
            if (m_phones.unplugged.count(e.id) == 0) {
                ids.push_back(e.id);
            }
        }
        return ids;
    }
    // Reads the folder description straight from the simulated phone's store; an unknown id
    // returns an error and leaves description untouched.
    platform::Status fetchFolderInfo(int32_t id, std::string* description) override {
        Phones::Entry* e = m_phones.find(id);
        if (!e) {
            return platform::Status::Error("no such phone");
        }
        *description = e->phone->store().FolderDescription();
        return platform::Status::Ok();
    }

private:
    Phones& m_phones;
};

// A phone port that reaches the simulated phone of whatever connection it is bound to.
class RoutingPort : public IPhonePort {
public:
    explicit RoutingPort(Phones& phones) : m_phones(phones) {}
    // A successful bind replaces any earlier port with the chosen phone's and returns 1; an
    // unknown id returns 0 and keeps whatever port was bound before.
    int Bind(int32_t id) override {
        Phones::Entry* e = m_phones.find(id);
        if (!e) {
            return 0;
        }
        m_port = e->phone->port();
        return 1;
    }
    // Before any successful Bind, m_port is null and each call returns 0 without reaching a phone.
    int GetProperty(const std::string& name, std::string* value) override {
        return m_port ? m_port->GetProperty(name, value) : 0;
    }
    int Write(const uint8_t* data, uint32_t length) override { return m_port ? m_port->Write(data, length) : 0; }
    int Read(uint8_t* buffer, uint32_t length) override { return m_port ? m_port->Read(buffer, length) : 0; }

private:
    Phones& m_phones;
    std::unique_ptr<IPhonePort> m_port;
};

// The main program's side of the window messages: grants the phone unless told it is busy.
struct StandInMain : IWindowMessenger {
    // Set by makeFrame to the frame's protocol; while it is null, ZELM_GETAPPHWND is answered
    // without calling back.
    FrameProtocol* frame = nullptr;
    LRESULT busy = 0;
    // For ZELM_GETAPPHWND it calls the frame back synchronously with a handle value in lParam
    // before returning. ZEL_SYNC_ENABLE is answered with busy, 0 unless a test sets it; every
    // other message gets 1.
    LRESULT send(HWND, UINT message, WPARAM, LPARAM) override {
        if (message == platform::RegisterWindowMessage("ZELM_GETAPPHWND") && frame) {
            frame->onMessage(message, 0, 0x7001);
        }
        return message == platform::RegisterWindowMessage("ZEL_SYNC_ENABLE") ? busy : 1;
    }
    // Posted messages are dropped and every handle counts as a live window, so the frame never
    // sees the main program as gone.
    void post(HWND, UINT, WPARAM, LPARAM) override {}
    bool isWindow(HWND) override { return true; }
};

class SaltmarshWindows : public ::testing::Test {
protected:
    // Loads the string table once for the whole suite and installs it globally, so Text() and the
    // message boxes resolve resource numbers; a load failure fails the suite setup.
    static void SetUpTestSuite() {
        ASSERT_TRUE(platform::StringTable::Load(":/zel/strings", "saltmarsh", s_strings).ok());
        s_strings->setFallbackLanguage(2057);
        platform::InstallStringTable(s_strings.get());
    }
    // Uninstalls before freeing, so the global hook is never left pointing at a destroyed table.
    static void TearDownTestSuite() {
        platform::InstallStringTable(nullptr);
        s_strings.reset();
    }

    // Builds a maildir with cur/new/tmp in the top folder (the empty name) and in each dotted
    // subfolder; the assertions map PC path Mailbox/Inbox/Work/Projects to .Work.Projects.
    // ZEL_MAILDIR points the program at this tree.
    void SetUp() override {
        m_maildir = m_root.path() / "Maildir";
        for (const char* dir : {"", ".Personal", ".Work", ".Work.Projects"}) {
            for (const char* sub : {"cur", "new", "tmp"}) {
                fs::create_directories(m_maildir / dir / sub);
            }
        }
        ::setenv("ZEL_MAILDIR", m_maildir.c_str(), 1);
        // Phone 11 gets Inbox and Sent with 3 messages, phone 12 only Inbox with 2; these counts
        // are what the sync tests expect to find on the PC.
        addPhone(11, "Orvane S20", "350000000000011", {"Inbox", "Sent"}, 3);
        addPhone(12, "Orvane Mini", "350000000000012", {"Inbox"}, 2);
        // Two messages already on the PC in .Work, so a sync into Work must end with these two
        // plus the phone's.
        for (int i = 0; i < 2; ++i) {
            std::ofstream(m_maildir / ".Work" / "cur" / ("170000002" + std::to_string(i) + ".M1P1.pc:2,S"),
                          std::ios::binary)
                << mailtest::PlainMessage("from the PC " + std::to_string(i));
        }
    }
    void TearDown() override { ::unsetenv("ZEL_MAILDIR"); }

    // The store is opened and filled in its own scope, so it is destroyed before the
    // SimulatedPhone is built over the same directory. Messages always go to Inbox, so Inbox must
    // be among folders or FindFolder returns null; a failed ASSERT returns early without adding
    // the entry.
    void addPhone(int32_t id, std::string model, std::string imei, std::vector<std::string> folders, int messages) {
        const fs::path dir = m_root.path() / ("phone" + std::to_string(id));
        {
            std::unique_ptr<phonesim::PhoneStore> store;
            ASSERT_TRUE(phonesim::PhoneStore::Open(dir, &store).ok());
            for (const std::string& f : folders) {
                ASSERT_TRUE(store->EnsureFolderPath(f, nullptr).ok());
            }
            for (int i = 0; i < messages; ++i) {
                // Each message gets a received time taken from its index, so the messages of one
                // phone are all distinct.
                ASSERT_TRUE(store
                                ->AddMessage(store->FindFolder("Inbox")->luid,
                                             mailtest::PlainMessage(model + " message " + std::to_string(i)),
                                             testing::ReceivedAt(i), nullptr)
                                .ok());
            }
        }
        m_phones.entries.push_back({id, model, imei, std::make_unique<testing::SimulatedPhone>(dir)});
    }

    // The frame gets factories, so each link or port it asks for is a fresh object over the shared
    // Phones. m_main.frame is set before initialUpdate and show, so any ZELM_GETAPPHWND sent from
    // then on calls back into this frame; mainWindow 0 is used for the busy case.
    std::unique_ptr<CMainFrame> makeFrame(HWND mainWindow = 0x4001) {
        ViewServices services;
        services.links = [this] { return std::unique_ptr<IPhoneLink>(std::make_unique<FakeLink>(m_phones)); };
        services.ports = [this] { return std::unique_ptr<IPhonePort>(std::make_unique<RoutingPort>(m_phones)); };
        services.unplugCheckDelayMs = 10;
        auto frame = std::make_unique<CMainFrame>(mainWindow, std::move(services), m_main);
        m_main.frame = &frame->protocol();
        frame->view()->initialUpdate();
        frame->show();
        return frame;
    }

    // An enabled pairing; phone paths start at "/" and PC paths at "Mailbox", as the tests use
    // them.
    FolderSetting pairing(const std::string& model, const std::string& imei, std::vector<std::string> phone,
                          std::vector<std::string> pc) {
        FolderSetting s;
        s.modelName = model;
        s.imei = imei;
        s.phonePath = std::move(phone);
        s.pcPath = std::move(pc);
        s.enabled = true;
        return s;
    }

    // Counts the messages in one maildir folder given by its dotted name, for example
    // ".Work.Projects".
    size_t pcMessages(const char* dir) const { return testing::MaildirMessages(m_maildir / dir); }

    static inline std::unique_ptr<platform::StringTable> s_strings;
    // Declared before m_phones and m_main, so those are destroyed first and the scoped root they
    // live under goes last.
    platform::testing::ScopedZelRoot m_root;
    fs::path m_maildir;
    Phones m_phones;
    StandInMain m_main;
};

TEST_F(SaltmarshWindows, TwoPhonesWithTheirPairingsAndAWholeSync) {
    auto frame = makeFrame();
    CSaltmarshView& view = *frame->view();
    // Both phones come from FakeLink's poll; after initialUpdate the view lists them and runs its
    // timer.
    ASSERT_EQ(view.phones().size(), 2u);
    EXPECT_EQ(view.viewState(), ViewState::kPhonesListed);
    EXPECT_TRUE(view.timerRunning());

    // Pairing through the folder-selection dialog, as a user picks.
    view.beforeDialog = [&](QWidget* dialog) {
        auto* folders = dynamic_cast<CDlgSyncFolder*>(dialog);
        ASSERT_NE(folders, nullptr);
        // The queued call runs only once the dialog's own event loop is going, so select, the
        // picture and accept act on a dialog that is already shown.
        QMetaObject::invokeMethod(
            dialog,
            [folders] {
                // Phone folder /Inbox paired with Mailbox/Inbox/Personal, which is the .Personal
                // maildir; select returns true only if both paths can be picked.
                EXPECT_TRUE(folders->select({"/", "Inbox"}, {"Mailbox", "Inbox", "Personal"}));
                savePicture(*folders, "saltmarsh_folder_selection.png");
                folders->accept();
            },
            Qt::QueuedConnection);
    };
    view.onCommand(300);  // add, first phone
    ASSERT_EQ(view.settings().size(), 1u);
    EXPECT_EQ(view.settings()[0].phonePath, (std::vector<std::string>{"/", "Inbox"}));
    // The hook is still set, so the dialog opens and the same selection is made a second time.
    view.onCommand(300);  // the same folders again: still one pairing
    EXPECT_EQ(view.settings().size(), 1u);
    // Cleared so that later commands opening dialogs are not answered by this hook.
    view.beforeDialog = nullptr;

    // Added directly, bypassing the dialog: the S20's Sent goes to Work, the Mini's Inbox to
    // Work/Projects.
    view.settings().add(pairing("Orvane S20", "350000000000011", {"/", "Sent"}, {"Mailbox", "Inbox", "Work"}));
    view.settings().add(
        pairing("Orvane Mini", "350000000000012", {"/", "Inbox"}, {"Mailbox", "Inbox", "Work", "Projects"}));
    view.settings()[0].enabled = true;
    view.onCommand(410 + 1);  // off ...
    view.onCommand(410 + 1);  // ... and on again
    EXPECT_TRUE(view.settings()[1].enabled);
    // Lets pending layout and paint events run before the window is grabbed.
    QApplication::processEvents();
    savePicture(*frame, "saltmarsh_main_window.png");

    // Sync: the progress dialog shows the run; its button closes it once the run ended.
    bool pictured = false;
    view.beforeDialog = [&](QWidget* dialog) {
        auto* progress = dynamic_cast<CSyncProgress*>(dialog);
        ASSERT_NE(progress, nullptr);
        // Parented to the dialog, so it stops and is freed together with it; every 20 ms it
        // pictures the dialog once table cell (2, 0) is no longer "0" and clicks the button once
        // its caption is Text(149).
        auto* timer = new QTimer(progress);
        QObject::connect(timer, &QTimer::timeout, progress, [progress, &pictured] {
            if (!pictured && progress->table()->item(2, 0)->text() != QLatin1String("0")) {
                savePicture(*progress, "saltmarsh_progress.png");
                pictured = true;
            }
            if (progress->button()->text() == Text(149)) {
                progress->button()->click();
            }
        });
        timer->start(20);
    };
    // Returns only after the progress dialog has closed, so the checks below see the finished run.
    view.onCommand(1000);
    EXPECT_TRUE(pictured);
    EXPECT_FALSE(view.syncRunning());
    // Afterwards the frame is back to idle and the view's timer is running again.
    EXPECT_EQ(frame->protocol().closeState(), CloseState::kIdle);
    EXPECT_TRUE(view.timerRunning());
    EXPECT_EQ(pcMessages(".Personal"), 3u);       // the S20's inbox
    EXPECT_EQ(pcMessages(".Work.Projects"), 2u);  // the Mini's inbox
}

TEST_F(SaltmarshWindows, SettingsDialogKeepsItsLimits) {
    auto frame = makeFrame();
    CSaltmarshView& view = *frame->view();
    std::vector<std::string> boxes;
    // Every message box is answered OK and its text recorded instead of being shown.
    platform::ui::ScopedMessageBoxAnswers answers([&](const platform::ui::MessageBoxRequest& r) {
        boxes.push_back(r.text);
        return platform::ui::IDOK;
    });
    view.beforeDialog = [&](QWidget* dialog) {
        auto* settings = dynamic_cast<CDlgSetting*>(dialog);
        ASSERT_NE(settings, nullptr);
        QMetaObject::invokeMethod(
            dialog,
            [settings] {
                // Typing 45 into the second field ends as 30 and raises the one box counted below;
                // typing 0 over the first field's selection becomes 1 without a box.
                settings->edit(1)->clear();
                QTest::keyClicks(settings->edit(1), QStringLiteral("45"));
                EXPECT_EQ(settings->edit(1)->text(), QStringLiteral("30"));
                settings->edit(0)->selectAll();
                QTest::keyClicks(settings->edit(0), QStringLiteral("0"));
                EXPECT_EQ(settings->edit(0)->text(), QStringLiteral("1"));
                // The third field keeps its value of 500.
                QTest::keyClicks(settings->edit(2), QStringLiteral("x"));  // not a digit: never reaches the edit
                EXPECT_EQ(settings->edit(2)->text(), QStringLiteral("500"));
                savePicture(*settings, "saltmarsh_settings.png");
                settings->accept();
            },
            Qt::QueuedConnection);
    };
    // The settings command goes to the frame, not the view; the values are read back from the view
    // and from a fresh FilterSettings load, which shows they were stored.
    frame->onCommand(kCommandSettings);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], "The largest value allowed is 30 days");
    EXPECT_EQ(view.filters().values()[0], "1");
    EXPECT_EQ(view.filters().values()[1], "30");
    FilterSettings saved;
    EXPECT_TRUE(saved.load());
    EXPECT_EQ(saved.values()[0], "1");
}

// Stop while a session runs: the dialog stays, says the run stopped, and closes on the second
// press; a phone pulled mid-session is told; the next sync recovers everything.
TEST_F(SaltmarshWindows, StopAndUnplugDuringASync) {
    auto frame = makeFrame();
    CSaltmarshView& view = *frame->view();
    view.settings().add(pairing("Orvane S20", "350000000000011", {"/", "Inbox"}, {"Mailbox", "Inbox", "Personal"}));
    std::vector<std::string> boxes;
    platform::ui::ScopedMessageBoxAnswers answers([&](const platform::ui::MessageBoxRequest& r) {
        boxes.push_back(r.text);
        return platform::ui::IDOK;
    });
    // Installs a progress-dialog hook for the next sync. When the button shows Text(149) it writes
    // the status line into result and closes; with stopAtFirstItem it first presses Stop once the
    // enabled button shows Text(3012) and cell (2, 0) has left "0".
    auto driveProgress = [&](bool stopAtFirstItem, QString* result) {
        // stopAtFirstItem and result are captured by value because the hook runs after
        // driveProgress has returned and its parameters are gone.
        view.beforeDialog = [&, stopAtFirstItem, result](QWidget* dialog) {
            auto* progress = dynamic_cast<CSyncProgress*>(dialog);
            ASSERT_NE(progress, nullptr);
            auto* timer = new QTimer(progress);
            QObject::connect(timer, &QTimer::timeout, progress, [progress, stopAtFirstItem, result] {
                if (stopAtFirstItem && progress->button()->isEnabled() && progress->button()->text() == Text(3012) &&
                    progress->table()->item(2, 0)->text() != QLatin1String("0")) {
                    progress->button()->click();  // Stop
                    EXPECT_TRUE(progress->isVisible());
                } else if (progress->button()->text() == Text(149)) {
                    *result = progress->statusLine()->text();
                    progress->button()->click();  // Close
                }
            });
            timer->start(5);
        };
    };
    QString result;
    driveProgress(true, &result);
    // The session waits after its first stored item until Stop was pressed.
    testing::SimulatedPhone& s20 = *m_phones.entries[0].phone;
    // S20 writes wait while this returns true: after the dialog counted an item and before Stop is
    // requested, so Stop always lands in the middle of the session.
    s20.holdWrites = [&view] {
        const CSyncProgress* dialog = view.progressDialog();
        return dialog != nullptr && dialog->model().processed() > 0 && !dialog->model().stopRequested();
    };
    view.onCommand(1000);
    // Cleared so the later syncs run without holding.
    s20.holdWrites = nullptr;
    EXPECT_EQ(result, Text(147));
    // A stop by the user raises no message box.
    EXPECT_TRUE(boxes.empty());

    // The Mini pulled after its first kilobytes: its session fails and the user is told.
    view.settings().add(pairing("Orvane Mini", "350000000000012", {"/", "Inbox"}, {"Mailbox", "Inbox", "Work"}));
    // The Mini's link breaks after 1500 bytes; marking it unplugged makes connectedIds leave it
    // out, as the connection manager would afterwards.
    m_phones.entries[1].phone->bytesUntilUnplug = 1500;
    m_phones.unplugged.insert(m_phones.entries[1].id);  // what the connection manager says afterwards
    driveProgress(false, &result);
    view.onCommand(1000);
    EXPECT_EQ(result, Text(147));
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], Text(104).toStdString());

    // Plugged in again: the next sync completes both sessions with nothing lost or doubled.
    m_phones.entries[1].phone->bytesUntilUnplug = -1;
    // Both phones count as connected again, and -1 above lets the Mini's link run without
    // breaking.
    m_phones.unplugged.clear();
    view.onCommand(1000);
    EXPECT_EQ(result, Text(148));
    EXPECT_EQ(pcMessages(".Personal"), 3u);
    EXPECT_EQ(pcMessages(".Work"), 4u);  // the PC's two and the Mini's two
}

// Without "WND:" every answer is busy; a missing PC folder stops the command; neither starts a
// session.
TEST_F(SaltmarshWindows, BusyPhoneAndMissingFolderStartNothing) {
    std::vector<std::string> boxes;
    platform::ui::ScopedMessageBoxAnswers answers([&](const platform::ui::MessageBoxRequest& r) {
        boxes.push_back(r.text);
        return platform::ui::IDOK;
    });
    {
        // A frame with main window 0; its sync request is answered busy, so one box names who is
        // using the phone and no session starts.
        auto alone = makeFrame(0);
        alone->view()->settings().add(pairing("Orvane Mini", "350000000000012", {"/", "Inbox"}, {"Mailbox", "Inbox"}));
        alone->view()->onCommand(1000);
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_NE(boxes[0].find("is using the phone"), std::string::npos);
        EXPECT_FALSE(alone->view()->syncRunning());
    }
    auto frame = makeFrame();
    // Mailbox/Gone has no maildir folder, so the command stops with a box naming the path, and the
    // frame stays idle.
    frame->view()->settings().add(pairing("Orvane Mini", "350000000000012", {"/", "Inbox"}, {"Mailbox", "Gone"}));
    frame->view()->onCommand(1000);
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_NE(boxes[1].find("\"Mailbox/Gone\" no longer exists"), std::string::npos) << boxes[1];
    EXPECT_EQ(frame->protocol().closeState(), CloseState::kIdle);
}

}  // namespace
}  // namespace saltmarsh
