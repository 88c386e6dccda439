// What the skinned frame and dialog share as windows of the message model: keeping the
// window's text and show state in step with the Qt widget, and carrying out ShowWindow and
// SetForegroundWindow requests on it.
#pragma once

class QEvent;
class QWidget;

namespace platform {
class Window;
}

namespace platform::ui {

// Call from the widget's event handling for every event: title, show and state changes are
// passed on to `window`.
void TrackWidgetState(platform::Window& window, const QWidget& widget, const QEvent& event);

// SW_* command on the widget.
void ApplyShowCommand(QWidget& widget, int command);

// Brings the widget's window to the front and activates it.
void BringToFront(QWidget& widget);

}  // namespace platform::ui
