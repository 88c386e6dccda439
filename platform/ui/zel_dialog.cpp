/*
 * Joins a QDialog to the message-model window. WindowProc turns WM_CLOSE into a Qt close after the
 * base handlers have run, show and foreground requests go to shared helpers, and every Qt event
 * passes through TrackWidgetState before the dialog handles it.
 */
#include "platform/ui/zel_dialog.h"

#include "platform/ui/skin_manager.h"
#include "platform/ui/widget_window.h"

namespace platform::ui {

CZELDialog::CZELDialog(QWidget* parent, std::string className)
    : QDialog(parent), platform::Window(std::move(className)) {}

CZELDialog::~CZELDialog() {
    DestroyWindow();  // WM_DESTROY while the dialog is still whole
}

bool CZELDialog::ApplySkin() {
    return ZELSkinApplyWindow(this);
}

LRESULT CZELDialog::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_CLOSE) {
        // The base handlers' result is returned, but the dialog closes whatever they return.
        const LRESULT handled = platform::Window::WindowProc(message, wParam, lParam);
        close();
        return handled;
    }
    return platform::Window::WindowProc(message, wParam, lParam);
}

void CZELDialog::OnShowCommand(int command) {
    ApplyShowCommand(*this, command);
}

void CZELDialog::OnSetForeground() {
    BringToFront(*this);
}

bool CZELDialog::event(QEvent* e) {
    TrackWidgetState(*this, *this, *e);
    return QDialog::event(e);
}

}  // namespace platform::ui
