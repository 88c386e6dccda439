// The checker's fonts. Its dialogs use the suite's dialog font, Tahoma at 8 points; where Tahoma
// is not installed DejaVu Sans stands in, condensed, as Tahoma is a narrow face and the
// dialogs' places are measured for it. Hangul comes from the system's fallback faces.
#pragma once

#include <QFont>
#include <QFontDatabase>
#include <QStringList>

namespace watchtower {

inline QFont TahomaFont() {
    QFont font;
    if (QFontDatabase::hasFamily(QStringLiteral("Tahoma"))) {
        font.setFamily(QStringLiteral("Tahoma"));
    } else {
        font.setFamilies({QStringLiteral("DejaVu Sans")});
        font.setStretch(QFont::Condensed);
    }
    return font;
}

// The dialogs' font: Tahoma, 8 points.
inline QFont DialogFont() {
    QFont font = TahomaFont();
    font.setPointSize(8);
    return font;
}

// The update panels' own font: Tahoma, 13 pixels high, bold (their buttons' text).
inline QFont PanelFont() {
    QFont font = TahomaFont();
    font.setPixelSize(13);
    font.setBold(true);
    return font;
}

}  // namespace watchtower
