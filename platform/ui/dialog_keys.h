// The suite's wizard and progress windows move only by their buttons: Enter, Escape, Space and
// Alt+F4 do nothing in them (not in their controls either: Space ticks no box and presses no
// button). Closing the window through its frame still reaches the window's closeEvent.
//
// Threads: the GUI thread.
#pragma once

class QKeyEvent;
class QWidget;

namespace platform::ui {

// True for Enter, Escape, Space and Alt+F4.
bool IsSwallowedDialogKey(const QKeyEvent& key);

// From now on until `window` is destroyed, those keys pressed in `window` or any of its
// children are swallowed.
void SwallowDialogKeys(QWidget& window);

}  // namespace platform::ui
