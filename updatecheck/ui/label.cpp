/*
 * Each setter stores its value and rebuilds the label's whole style sheet from all five settings,
 * so setters chain in any order and the last call of each wins. SetText changes only the text. The
 * plain-text format is set once in the constructor, so markup in any text is shown literally.
 */
#include "updatecheck/ui/label.h"

namespace watchtower {

CLabel::CLabel(QWidget* parent) : QLabel(parent) {
    setTextFormat(Qt::PlainText);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    restyle();
}

CLabel& CLabel::SetBkColor(const QColor& color) {
    m_background = color;
    restyle();
    return *this;
}

CLabel& CLabel::SetTextColor(const QColor& color) {
    m_text = color;
    restyle();
    return *this;
}

CLabel& CLabel::SetFontBold(bool bold) {
    m_bold = bold;
    restyle();
    return *this;
}

CLabel& CLabel::SetFontSize(int points) {
    m_points = points;
    restyle();
    return *this;
}

CLabel& CLabel::SetTransparent(bool transparent) {
    m_transparent = transparent;
    restyle();
    return *this;
}

CLabel& CLabel::SetText(const QString& text) {
    setText(text);
    return *this;
}

// When transparent, the stored background colour is skipped but kept, so SetTransparent(false)
// brings it back.
void CLabel::restyle() {
    // A style sheet of the label's own outranks the skin's label rules.
    setStyleSheet(QStringLiteral("color: %1; background: %2; font-size: %3pt; font-weight: %4;")
                      .arg(m_text.name(), m_transparent ? QStringLiteral("transparent") : m_background.name())
                      .arg(m_points)
                      .arg(m_bold ? QStringLiteral("bold") : QStringLiteral("normal")));
}

}  // namespace watchtower
