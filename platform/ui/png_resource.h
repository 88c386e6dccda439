// PNG pictures from a program's resources by number, as the programs name them (6019, 137...).
// A program lists its pictures in its Qt resource file under the prefix "/zel/png" with the
// alias "<number>.png"; the platform's own pictures live there too.
#pragma once

#include <QPixmap>

namespace platform::ui {

// The picture with resource number `id`; a null pixmap when there is none. GUI thread.
QPixmap LoadPngResource(unsigned id);

}  // namespace platform::ui
