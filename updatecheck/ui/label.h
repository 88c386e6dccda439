// CLabel: a static text with its own colours and font settings -- background colour, text
// colour, bold, size in points, transparent background. The text is always plain: what the
// labels show may come from the update manifest, the widget service or the phone, and none of
// it is ever read as markup.
//
// The suite's skin styles every label; a CLabel's own settings take precedence over it.
// Threads: the GUI thread.
#pragma once

#include <QColor>
#include <QLabel>

namespace watchtower {

class CLabel : public QLabel {
public:
    explicit CLabel(QWidget* parent = nullptr);

    CLabel& SetBkColor(const QColor& color);
    CLabel& SetTextColor(const QColor& color);
    CLabel& SetFontBold(bool bold);
    CLabel& SetFontSize(int points);
    CLabel& SetTransparent(bool transparent);
    // The text as it stands (std::string is UTF-8).
    CLabel& SetText(const QString& text);

    QColor textColor() const { return m_text; }
    bool fontBold() const { return m_bold; }
    int fontPoints() const { return m_points; }

private:
    void restyle();

    QColor m_background{Qt::white};
    QColor m_text{Qt::black};
    bool m_bold = false;
    int m_points = 8;
    bool m_transparent = false;
};

}  // namespace watchtower
