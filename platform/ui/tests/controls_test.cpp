// The message box, skin manager, image button, PNG resources and thread language on the
// offscreen platform.
#include <gtest/gtest.h>

#include <QApplication>
#include <QEnterEvent>
#include <QImage>
#include <QWidget>
#include <fstream>

#include "platform/ui/png_resource.h"
#include "platform/ui/progress_ctrl.h"
#include "platform/ui/skin_manager.h"
#include "platform/ui/thread_locale_ex.h"
#include "platform/ui/zel_button.h"
#include "platform/ui/zel_message_box.h"
#include "platform/win/debug_out.h"
#include "platform/win/testing/scoped_root.h"
#include "platform/win/window_messages.h"

namespace platform::ui {
namespace {

// With no answerer installed, every box returns the button its MB_DEFBUTTONn flag picks, or the
// first button when there is no such button. The box's caption and text must also appear in the
// debug trace.
TEST(ZELMessageBox, HeadlessBoxesAnswerTheirDefaultButtonAndLeaveATrace) {
    struct Case {
        unsigned type;
        int answer;
    };
    const Case cases[] = {
        {MB_OK | MB_ICONEXCLAMATION, IDOK},
        {MB_OKCANCEL, IDOK},
        {MB_YESNO | MB_ICONQUESTION, IDYES},
        {MB_YESNO | MB_DEFBUTTON2, IDNO},
        {MB_YESNOCANCEL | MB_DEFBUTTON3, IDCANCEL},
        {MB_ABORTRETRYIGNORE | MB_DEFBUTTON2, IDRETRY},
        {MB_RETRYCANCEL, IDRETRY},
        {MB_OK | MB_DEFBUTTON3, IDOK},  // no third button: the first
    };
    for (const auto& c : cases) {
        // A fresh capture for each case, so one case's trace cannot satisfy the next case.
        DebugCapture capture;
        EXPECT_EQ(ZELMessageBox(nullptr, "Invalid XML", "Update", c.type), c.answer) << c.type;
        EXPECT_TRUE(capture.contains("Update: Invalid XML")) << capture.text();
    }
}

// While a ScopedMessageBoxAnswers lives, its callback answers every box and sees each box's
// caption and text. Once it is gone, boxes answer their default button again.
TEST(ZELMessageBox, TestsCanAnswerBoxes) {
    std::vector<std::string> asked;
    {
        ScopedMessageBoxAnswers answers([&](const MessageBoxRequest& r) {
            asked.push_back(r.caption + "|" + r.text);
            // The low four bits of the type select the button set, so only the yes/no box gets No
            // here.
            return (r.type & 0xF) == MB_YESNO ? IDNO : IDOK;
        });
        EXPECT_EQ(ZELMessageBox(nullptr, "Close ZEL?", "Update", MB_YESNO), IDNO);
        EXPECT_EQ(ZELMessageBox(nullptr, "Done.", "Update"), IDOK);
    }
    EXPECT_EQ(asked, (std::vector<std::string>{"Update|Close ZEL?", "Update|Done."}));
    // Outside the scope the first button of MB_YESNO answers again.
    EXPECT_EQ(ZELMessageBox(nullptr, "Close ZEL?", "Update", MB_YESNO), IDYES) << "back to the default";
}

// A missing file fails, the real sheet loads, and a later bad file fails without discarding the
// loaded sheet.
TEST(SkinManager, ReadsTheStyleSheetAndKeepsTheLastGoodOne) {
    testing::ScopedZelRoot root;
    EXPECT_FALSE(InitZELSkinManager((root.path() / "missing.dat").string()));
    // Must succeed, because everything below reads the sheet this call stores.
    ASSERT_TRUE(InitZELSkinManager(ZEL_SKIN_FILE));
    EXPECT_TRUE(ZELSkinStyleSheet().contains(QLatin1String("QPushButton")));
    QWidget window;
    EXPECT_TRUE(ZELSkinApplyWindow(&window));
    // The widget receives the stored sheet unchanged.
    EXPECT_EQ(window.styleSheet(), ZELSkinStyleSheet());
    EXPECT_FALSE(ZELSkinApplyWindow(nullptr));

    const auto binary = root.path() / "binary.dat";
    // The explicit length keeps the embedded NUL bytes, and any NUL makes the loader refuse the
    // file.
    std::ofstream(binary, std::ios::binary) << std::string("\x89PNG\0\0\xff\xfe", 8);
    EXPECT_FALSE(InitZELSkinManager(binary.string()));
    EXPECT_TRUE(ZELSkinStyleSheet().contains(QLatin1String("QPushButton"))) << "the earlier skin stays";
}

// The strip is 80 x 12 with its frames side by side. The button shows frame 0 at rest, 1 under the
// mouse, 2 while down and 3 when disabled, each checked by the colour at the centre pixel (10, 6).
TEST(CZELButton, ShowsTheFrameOfItsState) {
    // Test strip 9001: four 20 x 12 frames in distinct colours.
    const QRgb colours[] = {qRgb(0x2a, 0x6e, 0xbb), qRgb(0x3d, 0x8f, 0xe0), qRgb(0x1c, 0x4a, 0x80),
                            qRgb(0xa0, 0xa0, 0xa0)};
    ASSERT_FALSE(LoadPngResource(9001).isNull());
    EXPECT_TRUE(LoadPngResource(1).isNull()) << "no such picture";

    QWidget parent;
    CZELButton button(&parent);
    ASSERT_TRUE(button.LoadImage(9001, 4));
    EXPECT_EQ(button.sizeHint(), QSize(20, 12));
    button.resize(button.sizeHint());
    button.SetToolTipText(QStringLiteral("Update"));
    EXPECT_EQ(button.toolTip(), QStringLiteral("Update"));
    parent.show();

    auto shownColour = [&] { return button.grab().toImage().pixel(10, 6); };
    EXPECT_EQ(button.CurrentFrame(), 0);
    EXPECT_EQ(shownColour(), colours[0]);
    // The enter event stands in for the mouse moving over the button.
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QApplication::sendEvent(&button, &enter);
    EXPECT_EQ(button.CurrentFrame(), 1);
    EXPECT_EQ(shownColour(), colours[1]);
    button.setDown(true);
    EXPECT_EQ(button.CurrentFrame(), 2);
    EXPECT_EQ(shownColour(), colours[2]);
    button.setDown(false);
    button.setEnabled(false);
    EXPECT_EQ(button.CurrentFrame(), 3);
    EXPECT_EQ(shownColour(), colours[3]);

    // 80 / 3 leaves a remainder, so that split is refused. A null pixmap and a missing resource
    // are refused as well, and none of the three replaces the 20 x 12 frames.
    EXPECT_FALSE(button.SetImage(LoadPngResource(9001), 3)) << "80 pixels do not split into 3 frames";
    EXPECT_FALSE(button.SetImage(QPixmap(), 1));
    EXPECT_FALSE(button.LoadImage(1));
    EXPECT_EQ(button.sizeHint(), QSize(20, 12)) << "a refused picture leaves the old one";
}

TEST(SetThreadLocaleEx, SetsTheThreadsLanguageForItsTexts) {
    EXPECT_TRUE(SetThreadLocaleEx(1042));
    EXPECT_EQ(GetThreadUILanguage(), 1042u);
    EXPECT_EQ(GetThreadLocale(), 1042u);
    // 0 is refused, and the language set before stays in force.
    EXPECT_FALSE(SetThreadLocaleEx(0));
    EXPECT_EQ(GetThreadUILanguage(), 1042u);
    // Restores the default so that later tests on this thread do not run in this test's language.
    SetThreadLocaleEx(kDefaultUiLanguage);
}

// Messages sent to the bar's handle drive it like a native progress bar. Ranges wider than the
// widget's own are shown as the same fraction of its range.
TEST(CProgressCtrl, MovesByTheProgressBarMessagesAndScalesWideRanges) {
    CProgressCtrl bar;
    const HWND hwnd = bar.GetSafeHwnd();
    ASSERT_NE(hwnd, 0u);
    SendMessage(hwnd, CProgressCtrl::PBM_SETRANGE32, 0, 100);
    SendMessage(hwnd, CProgressCtrl::PBM_SETSTEP, 1, 0);
    // PBM_SETPOS returns the old position (0) and PBM_STEPIT the position before the step (40), so
    // PBM_GETPOS then reads 40 + 1 = 41.
    EXPECT_EQ(SendMessage(hwnd, CProgressCtrl::PBM_SETPOS, 40, 0), 0);
    EXPECT_EQ(SendMessage(hwnd, CProgressCtrl::PBM_STEPIT), 40);
    EXPECT_EQ(SendMessage(hwnd, CProgressCtrl::PBM_GETPOS), 41);
    EXPECT_EQ(bar.value(), 41);
    // 500 lies above the range 0..100, so the position is held at 100.
    SendMessage(hwnd, CProgressCtrl::PBM_SETPOS, 500, 0);
    EXPECT_EQ(bar.GetPos64(), 100) << "held within the range";

    // Six gigabytes: the bar shows the same share of its own range.
    const int64_t total = int64_t{6} << 30;
    bar.SetRange64(0, total);
    bar.SetPos64(total / 2);
    // Half of the 64-bit range must show as half of the widget's maximum, within 0.1 %.
    EXPECT_NEAR(double(bar.value()) / bar.maximum(), 0.5, 0.001);
    bar.SetPos64(total);
    // The full 64-bit position must land exactly on the maximum, with no rounding short of it.
    EXPECT_EQ(bar.value(), bar.maximum());
}

}  // namespace
}  // namespace platform::ui
