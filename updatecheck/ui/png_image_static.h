// CPNGImageStatic: a picture control showing one of the program's PNG resources at its own
// size (platform/ui/png_resource.h).
//
// Threads: the GUI thread.
#pragma once

#include <QLabel>

namespace watchtower {

class CPNGImageStatic : public QLabel {
public:
    explicit CPNGImageStatic(QWidget* parent = nullptr);

    // Shows PNG resource `id` and sizes the control to it, at `topLeft`. False when the
    // program has no such picture (the control is then empty).
    bool Load(unsigned id, const QPoint& topLeft);
};

}  // namespace watchtower
