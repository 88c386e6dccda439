// CWndShadow: the drop shadow behind a dialog. A translucent window of its own, transparent to
// the mouse, that follows the dialog and shows the picture of shadow_picture.h.
//
// The shadow exists only while the current user's setting "EnableShadow" (a 32-bit number
// under "Software\Orvane\Zelwork\Setting") equals 1 and the desktop does not draw shadows
// itself; the setting is read again for every event of the dialog that concerns the shadow
// (move, size, show, hide, paint, state change), so switching it on shows the shadow with the
// dialog's next such event and switching it off hides it.
//
// Threads: the dialog's (GUI) thread only. The shadow window is owned by this object and is
// destroyed with it or with the dialog, whichever goes first. The dialog must outlive Create.
#pragma once

#include <QImage>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QWidget>
#include <functional>
#include <memory>

#include "platform/ui/shadow_picture.h"

namespace platform::ui {

class ShadowSurface;

class CWndShadow : public QObject {
public:
    CWndShadow();
    ~CWndShadow() override;
    CWndShadow(const CWndShadow&) = delete;
    CWndShadow& operator=(const CWndShadow&) = delete;

    // Whether this window system lets a program place a window behind another: false on
    // Wayland (the compositor draws shadows there), true elsewhere. Call once at start-up;
    // without support, Create does nothing.
    static bool Initialize();

    // Attaches the shadow to `dialog`, a top-level widget. Once per object.
    void Create(QWidget* dialog);

    void SetSize(int size) {
        m_params.size = size;
        m_drawn = QSize();
    }
    void SetSharpness(int sharpness) {
        m_params.sharpness = sharpness;
        m_drawn = QSize();
    }
    void SetDarkness(int darkness) {
        m_params.darkness = darkness;
        m_drawn = QSize();
    }
    void SetPosition(int x, int y) {
        m_params.offsetX = x;
        m_params.offsetY = y;
        m_drawn = QSize();
    }
    void SetColor(QColor color);
    const ShadowParams& Params() const { return m_params; }

    // What is shown now (for tests and diagnostics): whether the shadow window is visible,
    // where, and its picture.
    bool IsShown() const;
    QRect ShadowGeometry() const;
    QImage Picture() const;

    // Whether the desktop composes windows (and so draws shadows itself). Tests replace it.
    static void SetCompositionQuery(std::function<bool()> query);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool shadowWanted() const;
    void showShadow();
    void hideShadow();
    void redraw();
    void place();
    QRect dialogRect() const;

    ShadowParams m_params;
    QPointer<QWidget> m_dialog;
    std::unique_ptr<ShadowSurface> m_surface;
    QSize m_drawn;  // the dialog size the current picture was drawn for
    bool m_redrawPending = false;
    bool m_wasDisabled = true;
};

}  // namespace platform::ui
