// The platform demo on the offscreen platform: its window (texts that fit, the image button,
// the shadow), screenshots saved into the build folder for a person to look at, and two
// starts of the program, the second handing over to the first.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <QApplication>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QTest>

#include "platform/ui/skin_manager.h"
#include "platform/ui/wnd_shadow.h"
#include "platform/win/registry.h"
#include "platform/win/string_table.h"
#include "platform/win/testing/child_process.h"
#include "platform/win/testing/scoped_root.h"
#include "platform/win/window_messages.h"
#include "tools/platformdemo/demo_dialog.h"
#include "tools/platformdemo/demo_start.h"

namespace platformdemo {
namespace {

using platform::testing::ChildProcess;

// Each test gets its own string table and skin. SetUp installs both before any dialog is built,
// because the dialog reads its texts and skin when it is constructed.
class DemoWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(platform::StringTable::Load(":/zel/strings", "platformdemo", m_strings));
        platform::InstallStringTable(m_strings.get());
        ASSERT_TRUE(platform::ui::InitZELSkinManager(platform::ui::DefaultSkinFile()));
    }
    // The table pointer is uninstalled here, before m_strings is destroyed with the fixture. The
    // UI language is reset because the test body switches it per case.
    void TearDown() override {
        platform::InstallStringTable(nullptr);
        platform::SetThreadUILanguage(platform::kDefaultUiLanguage);
    }

    // Every label shows all of its text: a wrapped label is tall enough for its lines, a
    // single-line label wide enough.
    static void expectTextsFit(const QWidget& dialog) {
        for (const QLabel* label : dialog.findChildren<QLabel*>()) {
            const QString name = label->objectName();
            EXPECT_FALSE(label->text().isEmpty()) << name.toStdString();
            if (label->wordWrap()) {
                // heightForWidth at the label's current width is the height its wrapped text
                // needs; a shorter label would cut off lines.
                EXPECT_GE(label->height(), label->heightForWidth(label->width())) << name.toStdString();
            } else {
                // sizeHint gives the width of the whole unwrapped text. A narrower label shows
                // only part of it.
                EXPECT_GE(label->width(), label->sizeHint().width()) << name.toStdString();
            }
        }
        for (const QPushButton* button : dialog.findChildren<QPushButton*>()) {
            EXPECT_GE(button->width(), button->sizeHint().width()) << button->objectName().toStdString();
        }
    }

    // The dialog over a desktop-coloured background with its shadow below it, as a user sees it.
    static QImage onDesktop(QWidget& dialog, const platform::ui::CWndShadow& shadow) {
        const QRect d = dialog.frameGeometry();
        const QRect s = shadow.ShadowGeometry();
        // The picture covers the dialog and its shadow plus a 16 px desktop margin on every side.
        // For example, a 300x200 dialog at (40,40) with a same-sized shadow at (45,45) unites to
        // 305x205, and the margin makes it 337x237.
        const QRect all = d.united(s).adjusted(-16, -16, 16, 16);
        QImage image(all.size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(QColor(0x5f, 0x7c, 0x9b));
        QPainter painter(&image);
        // Both are drawn relative to the picture's top-left corner. The shadow is drawn first, so
        // the dialog covers the part of it that lies underneath.
        painter.drawImage(s.topLeft() - all.topLeft(), shadow.Picture());
        painter.drawPixmap(d.topLeft() - all.topLeft(), dialog.grab());
        return image;
    }

    // A member, so it is built before SetUp runs and outlives TearDown.
    platform::testing::ScopedZelRoot m_root;
    std::unique_ptr<platform::StringTable> m_strings;
};

TEST_F(DemoWindowTest, ShowsItsTextsButtonAndShadow) {
    // The setting is written before any dialog or shadow is created, so that the shadow is enabled
    // for both cases.
    auto key = platform::RegistryKey::Create(platform::Hive::kCurrentUser, "Software\\Orvane\\Zelwork\\Setting");
    ASSERT_TRUE(key && key->writeDword("EnableShadow", 1));
    struct Case {
        platform::LANGID language;
        const char* file;
        const char* title;
    };
    const Case cases[] = {
        {1033, "platformdemo_screenshot.png", "ZEL Platform Demo"},
        {1042, "platformdemo_screenshot_1042.png", "ZEL \xED\x94\x8C\xEB\x9E\xAB\xED\x8F\xBC \xEB\x8D\xB0\xEB\xAA\xA8"},
    };
    for (const auto& c : cases) {
        // Set before the dialog is constructed, because the dialog takes its texts in the thread's
        // UI language at construction.
        platform::SetThreadUILanguage(c.language);
        CDemoDialog dialog;
        platform::ui::CWndShadow shadow;
        shadow.Create(&dialog);
        dialog.move(40, 40);
        dialog.show();
        // The shadow appears after the event loop has run, so the test waits for it and gives up
        // if it never shows.
        ASSERT_TRUE(QTest::qWaitFor([&] { return shadow.IsShown(); })) << c.language;
        EXPECT_EQ(dialog.windowTitle().toStdString(), c.title);
        auto* button = dialog.findChild<platform::ui::CZELButton*>(QStringLiteral("updateButton"));
        ASSERT_NE(button, nullptr);
        EXPECT_TRUE(button->isVisible());
        EXPECT_FALSE(button->toolTip().isEmpty());
        // 104x30 must match one frame of the button's picture strip, not the whole strip.
        EXPECT_EQ(button->size(), QSize(104, 30)) << "one frame of the picture strip";
        expectTextsFit(dialog);
        // The shadow sits 5 px right of and 5 px below the dialog's frame.
        EXPECT_EQ(shadow.ShadowGeometry().topLeft(), dialog.frameGeometry().topLeft() + QPoint(5, 5));

        const QString folder = QStringLiteral(SCREENSHOT_DIR) + QLatin1Char('/');
        // The second file name swaps "screenshot" for "desktop", giving for example
        // platformdemo_desktop_1042.png next to platformdemo_screenshot_1042.png.
        EXPECT_TRUE(dialog.grab().save(folder + QLatin1String(c.file)));
        EXPECT_TRUE(onDesktop(dialog, shadow)
                        .save(folder + QString::fromLatin1(c.file).replace(QLatin1String("screenshot"),
                                                                           QLatin1String("desktop"))));
    }
}

// Runs the real program as child processes and reads their stdout lines. This checks the mutex and
// the hand-over message across processes.
TEST(PlatformDemo, ASecondStartHandsOverToTheFirst) {
    platform::testing::ScopedZelRoot root;
    ChildProcess first(PLATFORMDEMO_EXE, {"--shadow"});
    const auto ready = first.readLine();
    ASSERT_TRUE(ready && ready->rfind("ready ", 0) == 0) << (ready ? *ready : "nothing");
    // substr(6) skips the "ready " prefix and leaves the window number.
    const platform::HWND window = static_cast<platform::HWND>(std::stoul(ready->substr(6)));
    EXPECT_EQ(platform::FindWindow(kWindowClass), window);
    EXPECT_EQ(platform::GetWindowText(window), "ZEL Platform Demo");

    // Two rounds check that the first demo keeps answering after it has already taken one
    // hand-over.
    for (int round = 1; round <= 2; ++round) {
        ChildProcess second(PLATFORMDEMO_EXE, {});
        EXPECT_EQ(second.readLine(), "handed over to " + std::to_string(window)) << round;
        const auto status = second.wait();
        ASSERT_TRUE(status && WIFEXITED(*status)) << round;
        EXPECT_EQ(WEXITSTATUS(*status), 0) << round;
        // The first demo reports the pid the second start sent as wParam, so it must equal the
        // child's pid.
        EXPECT_EQ(first.readLine(), "hand-over from " + std::to_string(second.pid())) << round;
    }

    // WM_CLOSE ends the first demo's exec(), so it exits with 0 and its window goes away.
    EXPECT_TRUE(platform::PostMessage(window, platform::WM_CLOSE));
    const auto status = first.wait();
    ASSERT_TRUE(status && WIFEXITED(*status));
    EXPECT_EQ(WEXITSTATUS(*status), 0);
    EXPECT_EQ(platform::FindWindow(kWindowClass), 0u);

    // A fresh start reaching "ready" shows that the mutex was released when the first demo ended.
    ChildProcess again(PLATFORMDEMO_EXE, {});
    const auto line = again.readLine();
    EXPECT_TRUE(line && line->rfind("ready ", 0) == 0) << "the mutex went with the first demo";
}

}  // namespace
}  // namespace platformdemo
