/*
 * Links a Qt widget and its message-model window in both directions. Widget events update the
 * window's text and show state. Show commands and front requests act on the widget.
 */
#include "platform/ui/widget_window.h"

#include <QEvent>
#include <QWidget>

#include "platform/win/window.h"

namespace platform::ui {

void TrackWidgetState(platform::Window& window, const QWidget& widget, const QEvent& event) {
    switch (event.type()) {
        case QEvent::WindowTitleChange:
            window.setWindowText(widget.windowTitle().toStdString());
            break;
        case QEvent::Show:
        case QEvent::Hide:
        case QEvent::WindowStateChange:
            // A Hide event always reports the window as not shown, whatever isVisible says at that
            // moment.
            window.setShowState(widget.isVisible() && event.type() != QEvent::Hide, widget.isMinimized());
            break;
        default:
            break;
    }
}

void ApplyShowCommand(QWidget& widget, int command) {
    switch (command) {
        case SW_HIDE:
            widget.hide();
            break;
        case SW_SHOWMINIMIZED:
        case SW_MINIMIZE:
            widget.showMinimized();
            break;
        case SW_SHOWMAXIMIZED:
            widget.showMaximized();
            break;
        case SW_RESTORE:
        case SW_SHOWNORMAL:
            widget.showNormal();
            break;
        default:  // SW_SHOW, SW_SHOWNOACTIVATE
            widget.show();
            break;
    }
}

void BringToFront(QWidget& widget) {
    // A minimized widget is restored before it is raised and activated.
    if (widget.isMinimized()) {
        widget.showNormal();
    }
    widget.raise();
    widget.activateWindow();
}

}  // namespace platform::ui
