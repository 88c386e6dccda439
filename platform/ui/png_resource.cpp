/*
 * Loads the numbered picture from the resource prefix; a failed load leaves the pixmap null.
 */
#include "platform/ui/png_resource.h"

#include <QString>

namespace platform::ui {

QPixmap LoadPngResource(unsigned id) {
    QPixmap pixmap;
    pixmap.load(QStringLiteral(":/zel/png/%1.png").arg(id), "PNG");
    return pixmap;
}

}  // namespace platform::ui
