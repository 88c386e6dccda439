/*
 * Draws a clickable button from one horizontal picture strip. SetImage (or LoadImage through a PNG
 * resource) stores the strip and its frame count, CurrentFrame picks a frame index from the
 * enabled, pressed and hover state, frame cuts that frame out, and paintEvent stretches it over
 * the widget with the text on top. enterEvent and leaveEvent keep the hover flag that CurrentFrame
 * reads.
 */
#include "platform/ui/zel_button.h"

#include <QEnterEvent>
#include <QPainter>

#include "platform/ui/png_resource.h"

namespace platform::ui {

CZELButton::CZELButton(QWidget* parent) : QAbstractButton(parent) {
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
}

bool CZELButton::SetImage(const QPixmap& strip, int frames) {
    // Every frame must be the same whole width: a 120-pixel strip with 4 frames gives 30-pixel
    // frames, while 7 frames fails. A rejected call keeps the previous strip.
    if (strip.isNull() || frames < 1 || frames > 4 || strip.width() % frames != 0) {
        return false;
    }
    m_strip = strip;
    m_frames = frames;
    // sizeHint follows the frame size, so layouts are told that the hint changed.
    updateGeometry();
    update();
    return true;
}

bool CZELButton::LoadImage(unsigned pngResourceId, int frames) {
    return SetImage(LoadPngResource(pngResourceId), frames);
}

void CZELButton::SetTextColor(const QColor& normal, const QColor& disabled) {
    m_text = normal;
    m_disabledText = disabled;
    update();
}

int CZELButton::CurrentFrame() const {
    // Disabled wins over pressed, and pressed over hover. The index may exceed the strip's frame
    // count, and frame() clamps it.
    if (!isEnabled()) {
        return 3;
    }
    if (isDown()) {
        return 2;
    }
    return m_hover ? 1 : 0;
}

QPixmap CZELButton::frame(int index) const {
    if (m_frames == 0) {
        return {};
    }
    const int w = m_strip.width() / m_frames;
    // With a 2-frame strip, both pressed (2) and disabled (3) show frame 1.
    const int i = std::min(index, m_frames - 1);
    return m_strip.copy(i * w, 0, w, m_strip.height());
}

QSize CZELButton::sizeHint() const {
    if (m_frames == 0) {
        // Without a strip, the hint is the text size plus 16 by 8 pixels of padding.
        return fontMetrics().size(Qt::TextSingleLine, text()) + QSize(16, 8);
    }
    return QSize(m_strip.width() / m_frames, m_strip.height());
}

void CZELButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QPixmap picture = frame(CurrentFrame());
    if (!picture.isNull()) {
        // The frame is scaled to the widget's whole rectangle, smoothly because of the render hint
        // above.
        painter.drawPixmap(rect(), picture);
    }
    if (!text().isEmpty()) {
        painter.setPen(isEnabled() ? m_text : m_disabledText);
        painter.setFont(font());
        // Pressed text moves one pixel right and down.
        const QRect area = rect().translated(isDown() ? QPoint(1, 1) : QPoint(0, 0));
        painter.drawText(area, Qt::AlignCenter | Qt::TextSingleLine, text());
    }
}

void CZELButton::enterEvent(QEnterEvent* event) {
    m_hover = true;
    update();
    QAbstractButton::enterEvent(event);
}

void CZELButton::leaveEvent(QEvent* event) {
    m_hover = false;
    update();
    QAbstractButton::leaveEvent(event);
}

}  // namespace platform::ui
