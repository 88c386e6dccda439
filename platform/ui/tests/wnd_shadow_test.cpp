// The drop-shadow window behind a dialog on the offscreen platform: driven by "EnableShadow",
// placed at the offset, showing the computed picture.
#include "platform/ui/wnd_shadow.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QTest>

#include "platform/win/debug_out.h"
#include "platform/win/registry.h"
#include "platform/win/testing/scoped_root.h"

namespace platform::ui {
namespace {

// Writes the value that the shadow reads on each dialog event. An ASSERT inside a void helper ends
// only the helper, not the test.
void setEnableShadow(uint32_t value) {
    auto key = RegistryKey::Create(Hive::kCurrentUser, "Software\\Orvane\\Zelwork\\Setting");
    ASSERT_TRUE(key);
    ASSERT_TRUE(key->writeDword("EnableShadow", value));
}

// The picture as the pure function gives it, as an image.
QImage expectedPicture(int w, int h, const std::vector<RowSpan>& spans) {
    const ShadowPicture pic = ComputeShadowPicture(w, h, spans, ShadowParams{});
    QImage image(pic.width, pic.height, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < pic.height; ++y) {
        for (int x = 0; x < pic.width; ++x) {
            // Copies the 32-bit values as they are, which is the layout
            // Format_ARGB32_Premultiplied reads, so comparing this image with the shadow's image
            // is exact.
            reinterpret_cast<uint32_t*>(image.scanLine(y))[x] = pic.at(x, y);
        }
    }
    return image;
}

class ShadowTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The dialog is frameless, so the expected shadow rectangle is the dialog's own moved by
        // the default offset (5, 5).
        m_dialog.setWindowFlag(Qt::FramelessWindowHint);
        m_dialog.setGeometry(100, 80, 200, 120);
    }
    // Moves the dialog and waits until the window system has reported the move.
    void moveTo(int x, int y) {
        m_dialog.move(x, y);
        EXPECT_TRUE(QTest::qWaitFor([&] { return m_dialog.frameGeometry().topLeft() == QPoint(x, y); }));
        // Lets the dialog's queued events, which drive the shadow, run before the test checks the
        // shadow.
        QApplication::processEvents();
    }
    testing::ScopedZelRoot m_root;
    QDialog m_dialog;
};

TEST_F(ShadowTest, FollowsTheSettingAndTheDialog) {
    CWndShadow shadow;
    ASSERT_TRUE(CWndShadow::Initialize());
    shadow.Create(&m_dialog);
    m_dialog.show();
    moveTo(100, 80);
    // With no value under the key the setting reads as off, so the surface stays hidden.
    EXPECT_FALSE(shadow.IsShown()) << "no EnableShadow value: no shadow";

    setEnableShadow(1);
    DebugCapture trace;
    moveTo(110, 90);
    // The first event after switching on takes the switched-on path, which draws anew and shows
    // the shadow.
    ASSERT_TRUE(shadow.IsShown()) << "the next event after switching it on shows it";
    // The dialog at (110, 90), plus offset (5, 5) and size 0, puts the shadow at (115, 95), with
    // the same 200 x 120 size.
    EXPECT_EQ(shadow.ShadowGeometry(), QRect(115, 95, 200, 120));
    EXPECT_EQ(shadow.Picture(), expectedPicture(200, 120, RectangleSpans(200, 120)));
    EXPECT_TRUE(trace.contains("CWndShadow::Update"));

    DebugCapture moveOnly;
    moveTo(150, 60);
    EXPECT_EQ(shadow.ShadowGeometry().topLeft(), QPoint(155, 65));
    // Only the frame size is compared with the last drawing, so a pure move only repositions the
    // shadow.
    EXPECT_FALSE(moveOnly.contains("CWndShadow::Update")) << "same size: moved, not drawn again";

    m_dialog.resize(220, 100);
    // After a resize the new picture waits for the dialog's next paint, hence the wait.
    EXPECT_TRUE(QTest::qWaitFor([&] { return shadow.ShadowGeometry().size() == QSize(220, 100); }));
    EXPECT_EQ(shadow.Picture(), expectedPicture(220, 100, RectangleSpans(220, 100)));

    setEnableShadow(0);
    moveTo(160, 70);
    EXPECT_FALSE(shadow.IsShown()) << "switched off: hidden with the next event";

    setEnableShadow(1);
    // A query reporting composition makes the shadow unwanted even though the setting is on.
    CWndShadow::SetCompositionQuery([] { return true; });
    moveTo(170, 70);
    EXPECT_FALSE(shadow.IsShown()) << "the desktop draws shadows itself";
    // nullptr restores the default query, which reports no composition.
    CWndShadow::SetCompositionQuery(nullptr);
    moveTo(180, 70);
    EXPECT_TRUE(shadow.IsShown());

    m_dialog.hide();
    // Hiding the dialog sends Hide, which hides the shadow at once.
    EXPECT_FALSE(shadow.IsShown());
}

TEST_F(ShadowTest, ARegionedDialogGetsTheShadowOfItsShape) {
    setEnableShadow(1);
    // A dialog with its bottom-right 10 x 10 corner cut away: the shadow shows in the notch.
    QRegion shape(0, 0, 200, 120);
    shape -= QRegion(190, 110, 10, 10);
    m_dialog.setMask(shape);
    CWndShadow shadow;
    shadow.Create(&m_dialog);
    m_dialog.show();
    moveTo(100, 80);
    ASSERT_TRUE(shadow.IsShown());
    // Rows 110..119 of the expected shape then span only [0, 190).
    std::vector<RowSpan> spans = RectangleSpans(200, 120);
    for (int y = 110; y < 120; ++y) {
        spans[static_cast<size_t>(y)] = {0, 190};
    }
    EXPECT_EQ(shadow.Picture(), expectedPicture(200, 120, spans));
    // The picture also differs from the plain rectangle's, so the mask really reached the picture.
    EXPECT_NE(shadow.Picture(), expectedPicture(200, 120, RectangleSpans(200, 120)));
}

TEST_F(ShadowTest, GoesWithItsDialog) {
    setEnableShadow(1);
    auto dialog = std::make_unique<QDialog>();
    dialog->setGeometry(10, 10, 100, 60);
    CWndShadow shadow;
    shadow.Create(dialog.get());
    dialog->show();
    EXPECT_TRUE(QTest::qWaitFor([&] { return shadow.IsShown(); }));
    // Destroying the dialog resets the surface through the destroyed connection, so nothing is
    // left to show.
    dialog.reset();
    EXPECT_FALSE(shadow.IsShown());
    EXPECT_TRUE(shadow.Picture().isNull());
}

}  // namespace
}  // namespace platform::ui
