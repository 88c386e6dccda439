// CZELButton: the suite's image button. Its look is one PNG strip of up to four equal frames,
// left to right: normal, mouse over, pressed, disabled (a missing frame repeats the last one
// given). An optional text is drawn centred on the picture; the tooltip shows on hover.
//
// Threads: the GUI thread.
#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QPixmap>

namespace platform::ui {

class CZELButton : public QAbstractButton {
public:
    explicit CZELButton(QWidget* parent = nullptr);

    // The picture strip and its number of frames (1..4). False for a null picture or a frame
    // count that does not divide its width.
    bool SetImage(const QPixmap& strip, int frames = 4);
    // The same from a PNG resource (png_resource.h).
    bool LoadImage(unsigned pngResourceId, int frames = 4);
    void SetToolTipText(const QString& text) { setToolTip(text); }
    void SetTextColor(const QColor& normal, const QColor& disabled = QColor(160, 160, 160));

    // The frame shown now: 0 normal, 1 hover, 2 pressed, 3 disabled.
    int CurrentFrame() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    QPixmap frame(int index) const;
    QPixmap m_strip;
    int m_frames = 0;
    bool m_hover = false;
    QColor m_text{255, 255, 255};
    QColor m_disabledText{160, 160, 160};
};

}  // namespace platform::ui
