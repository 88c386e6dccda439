// The suite's dialog font: Tahoma at 8 points. Where Tahoma is not installed DejaVu Sans
// stands in, condensed, as Tahoma is a narrow face and the dialogs' places are measured for it.
// Hangul comes from the system's fallback faces.
//
// Threads: the GUI thread.
#pragma once

#include <QFont>
#include <QFontDatabase>

namespace platform::ui {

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

}  // namespace platform::ui
