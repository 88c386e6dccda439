// The checker's fonts: the suite's dialog font (platform/ui/dialog_font.h) and the update
// panels' own.
#pragma once

#include <QFont>

#include "platform/ui/dialog_font.h"

namespace watchtower {

using platform::ui::DialogFont;
using platform::ui::TahomaFont;

// The update panels' own font: Tahoma, 13 pixels high, bold (their buttons' text).
inline QFont PanelFont() {
    QFont font = TahomaFont();
    font.setPixelSize(13);
    font.setBold(true);
    return font;
}

}  // namespace watchtower
