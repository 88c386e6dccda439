/*
 * Swallows Enter, Escape, Space and Alt+F4 for one window through an application-wide event
 * filter, which sees each key event before any of the window's controls does. The filter object is
 * the window's child, so deleting the window deletes the filter, and Qt then drops it from the
 * application's filters.
 */
#include "platform/ui/dialog_keys.h"

#include <QApplication>
#include <QKeyEvent>
#include <QWidget>

namespace platform::ui {
namespace {

// Watches the application's key events for one window (it is that window's child, so it goes
// with it).
class DialogKeyFilter : public QObject {
public:
    explicit DialogKeyFilter(QWidget& window) : QObject(&window), m_window(window) { qApp->installEventFilter(this); }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease &&
            event->type() != QEvent::ShortcutOverride) {
            return false;
        }
        auto* widget = qobject_cast<QWidget*>(watched);
        // Only widgets whose top-level window is this one count; other windows keep their keys.
        if (widget == nullptr || widget->window() != &m_window) {
            return false;
        }
        return IsSwallowedDialogKey(*static_cast<QKeyEvent*>(event));
    }

private:
    QWidget& m_window;
};

}  // namespace

bool IsSwallowedDialogKey(const QKeyEvent& key) {
    switch (key.key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Escape:
        case Qt::Key_Space:
            return true;
        case Qt::Key_F4:
            return (key.modifiers() & Qt::AltModifier) != 0;
        default:
            return false;
    }
}

void SwallowDialogKeys(QWidget& window) {
    new DialogKeyFilter(window);  // owned by the window
}

}  // namespace platform::ui
