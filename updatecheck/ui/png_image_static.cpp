/*
 * Load sizes the control to the loaded picture, or to zero when the resource is missing, so a
 * missing picture takes up no room.
 */
#include "updatecheck/ui/png_image_static.h"

#include "platform/ui/png_resource.h"

namespace watchtower {

CPNGImageStatic::CPNGImageStatic(QWidget* parent) : QLabel(parent) {
    setAttribute(Qt::WA_TranslucentBackground);
}

bool CPNGImageStatic::Load(unsigned id, const QPoint& topLeft) {
    const QPixmap picture = platform::ui::LoadPngResource(id);
    setPixmap(picture);
    setGeometry(QRect(topLeft, picture.isNull() ? QSize(0, 0) : picture.size()));
    return !picture.isNull();
}

}  // namespace watchtower
