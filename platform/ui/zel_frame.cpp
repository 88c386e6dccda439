/*
 * Joins a QMainWindow to the message-model window the same way as the dialog, and adds a close
 * button the program can switch off. EnableCloseButton sets the flag that closeEvent checks, and
 * WindowProc marks closes that come from WM_CLOSE so that they pass.
 */
#include "platform/ui/zel_frame.h"

#include <QCloseEvent>

#include "platform/ui/skin_manager.h"
#include "platform/ui/widget_window.h"

namespace platform::ui {

CZELFrame::CZELFrame(std::string className, QWidget* parent)
    : QMainWindow(parent), platform::Window(std::move(className)) {}

CZELFrame::~CZELFrame() {
    DestroyWindow();
}

bool CZELFrame::ApplySkin() {
    return ZELSkinApplyWindow(this);
}

void CZELFrame::EnableCloseButton(bool enable) {
    m_closeEnabled = enable;
    // Visibility is read before the flag change, so a hidden frame stays hidden.
    const bool visible = isVisible();
    setWindowFlag(Qt::WindowCloseButtonHint, enable);
    if (visible) {
        show();  // changing window flags hides a window
    }
}

LRESULT CZELFrame::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_CLOSE) {
        const LRESULT handled = platform::Window::WindowProc(message, wParam, lParam);
        // close() delivers closeEvent before returning, so the flag is set for exactly this close
        // and is reset afterwards.
        m_closingByMessage = true;
        close();
        m_closingByMessage = false;
        return handled;
    }
    return platform::Window::WindowProc(message, wParam, lParam);
}

void CZELFrame::OnShowCommand(int command) {
    ApplyShowCommand(*this, command);
}

void CZELFrame::OnSetForeground() {
    BringToFront(*this);
}

bool CZELFrame::event(QEvent* e) {
    TrackWidgetState(*this, *this, *e);
    return QMainWindow::event(e);
}

void CZELFrame::closeEvent(QCloseEvent* e) {
    // With the caption's close button off, only the program (a WM_CLOSE message) closes it.
    if (!m_closeEnabled && !m_closingByMessage && e->spontaneous()) {
        e->ignore();
        return;
    }
    QMainWindow::closeEvent(e);
}

}  // namespace platform::ui
