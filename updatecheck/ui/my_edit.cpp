/*
 * Sets up the details text box: read-only, wrapped at the widget's width, with an 11-pixel
 * normal-weight font whose family list depends on the language, and a light grey placeholder
 * colour.
 */
#include "updatecheck/ui/my_edit.h"

#include <QPalette>

namespace watchtower {

constexpr platform::LANGID kKorean = 1042;

QStringList CMyEdit::FontFamilies(platform::LANGID language) {
    // Only Korean gets a list of its own; every other language, the default 2057 among them,
    // starts with Tahoma.
    if (language == kKorean) {
        return {QStringLiteral("Dotum"), QStringLiteral("NanumGothic"), QStringLiteral("Noto Sans CJK KR")};
    }
    return {QStringLiteral("Tahoma"), QStringLiteral("DejaVu Sans")};
}

CMyEdit::CMyEdit(QWidget* parent, platform::LANGID language) : QPlainTextEdit(parent) {
    setReadOnly(true);
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    QFont font;
    font.setFamilies(FontFamilies(language));
    font.setPixelSize(kFontPixels);
    font.setWeight(QFont::Normal);
    setFont(font);
    QPalette colours = palette();
    colours.setColor(QPalette::PlaceholderText, QColor(204, 204, 204));
    setPalette(colours);
}

}  // namespace watchtower
