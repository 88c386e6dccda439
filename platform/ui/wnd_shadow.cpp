/*
 * Shows a drop shadow as a separate translucent window behind a dialog, and follows the dialog
 * through an event filter. Each listed dialog event first checks the registry setting and the
 * composition query. When either says no, the shadow hides, and the next wanted event draws it
 * anew. The picture comes from ComputeShadowPicture using the frame size and shape. It is
 * recomputed only when that size differs from m_drawn; moves only reposition the surface, and
 * resizes leave the redraw to the dialog's next paint.
 */
#include "platform/ui/wnd_shadow.h"

#include <QEvent>
#include <QGuiApplication>
#include <QPainter>
#include <QRegion>
#include <QWindow>
#include <cstring>

#include "platform/win/debug_out.h"
#include "platform/win/registry.h"

namespace platform::ui {
namespace {

// Shared by every CWndShadow. The default reports no composition, so then only the registry
// setting decides.
std::function<bool()>& compositionQuery() {
    static std::function<bool()> query = [] { return false; };
    return query;
}

// Row spans of the dialog's shape: its mask when it has one, else its whole rectangle.
std::vector<RowSpan> spansOf(const QWidget& dialog, const QRect& frame) {
    const int w = frame.width();
    const int h = frame.height();
    QRegion region = dialog.mask();
    if (region.isEmpty()) {
        return RectangleSpans(w, h);
    }
    // The mask is in client coordinates; the picture in window (frame) coordinates.
    region.translate(dialog.geometry().topLeft() - frame.topLeft());
    // Every row starts empty (left w, right 0), and each mask rectangle widens the rows it
    // crosses, clipped to the frame. Two rectangles on one row merge into a single span from the
    // leftmost column to the rightmost.
    std::vector<RowSpan> spans(static_cast<size_t>(h), RowSpan{w, 0});
    for (const QRect& r : region) {
        for (int y = std::max(r.top(), 0); y <= std::min(r.bottom(), h - 1); ++y) {
            RowSpan& span = spans[static_cast<size_t>(y)];
            span.left = std::min(span.left, std::max(r.left(), 0));
            // QRect::right() is inclusive, hence the + 1 for the exclusive end.
            span.right = std::max(span.right, std::min(r.right() + 1, w));
        }
    }
    return spans;
}

}  // namespace

// The shadow's own window: frameless, translucent, never active, transparent to input.
class ShadowSurface : public QWidget {
public:
    ShadowSurface()
        : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowTransparentForInput |
                               Qt::WindowDoesNotAcceptFocus | Qt::NoDropShadowWindowHint) {
        setObjectName(QStringLiteral("EmberShadowWnd"));
        setAttribute(Qt::WA_TranslucentBackground);
        setAttribute(Qt::WA_ShowWithoutActivating);
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    void setPicture(QImage picture) {
        m_picture = std::move(picture);
        update();
    }
    const QImage& picture() const { return m_picture; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        // Source mode writes the premultiplied pixels as they are, instead of blending them over
        // what the surface held before.
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.drawImage(0, 0, m_picture);
    }

private:
    QImage m_picture;
};

CWndShadow::CWndShadow() = default;

CWndShadow::~CWndShadow() {
    if (m_dialog) {
        m_dialog->removeEventFilter(this);
    }
}

bool CWndShadow::Initialize() {
    // False for any Wayland platform name, and Create then does nothing.
    return !QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
}

void CWndShadow::SetCompositionQuery(std::function<bool()> query) {
    compositionQuery() = query ? std::move(query) : [] { return false; };
}

void CWndShadow::SetColor(QColor color) {
    m_params.red = static_cast<uint8_t>(color.red());
    m_params.green = static_cast<uint8_t>(color.green());
    m_params.blue = static_cast<uint8_t>(color.blue());
    // Clearing m_drawn makes the next redraw recompute the picture, even at the same size.
    m_drawn = QSize();
}

void CWndShadow::Create(QWidget* dialog) {
    // Only the first dialog is taken; a second Create is ignored.
    if (dialog == nullptr || m_dialog || !Initialize()) {
        return;
    }
    m_dialog = dialog;
    m_surface = std::make_unique<ShadowSurface>();
    dialog->installEventFilter(this);
    // The shadow window goes with its dialog.
    QObject::connect(dialog, &QObject::destroyed, this, [this] { m_surface.reset(); });
    // The same rule as for a change of composition, applied once now.
    if (shadowWanted() && dialog->isVisible() && !dialog->isMinimized() && !dialog->isMaximized()) {
        // Already shown, so the next event takes the ordinary path rather than the switched-on
        // one.
        m_wasDisabled = false;
        showShadow();
    }
}

bool CWndShadow::shadowWanted() const {
    const auto key = RegistryKey::Open(Hive::kCurrentUser, "Software\\Orvane\\Zelwork\\Setting");
    // Only a value of exactly 1 switches the shadow on. A missing key or value, or any other
    // number, leaves it off.
    const bool enabled = key && key->readDword("EnableShadow") == 1u;
    return enabled && !compositionQuery()();
}

bool CWndShadow::IsShown() const {
    return m_surface && m_surface->isVisible();
}

QRect CWndShadow::ShadowGeometry() const {
    return m_surface ? m_surface->geometry() : QRect();
}

QImage CWndShadow::Picture() const {
    return m_surface ? m_surface->picture() : QImage();
}

QRect CWndShadow::dialogRect() const {
    return m_dialog->frameGeometry();
}

void CWndShadow::place() {
    const QRect r = dialogRect();
    // The frame corner plus the offset, less size, because the picture grows by size on each side.
    // For example, a dialog at (110, 90) with offset (5, 5) and size 0 puts the shadow at (115,
    // 95).
    m_surface->move(r.left() + m_params.offsetX - m_params.size, r.top() + m_params.offsetY - m_params.size);
}

void CWndShadow::redraw() {
    if (!m_surface || !m_dialog) {
        return;
    }
    // Cleared whichever event called, so later paints skip the work until a resize or show marks
    // it again.
    m_redrawPending = false;
    const QRect r = dialogRect();
    // At the same frame size only the position changes, and no trace line is written.
    if (r.size() != m_drawn) {
        DebugOut("CWndShadow::Update\n");
        const ShadowPicture pic = ComputeShadowPicture(r.width(), r.height(), spansOf(*m_dialog, r), m_params);
        // Out-of-range input gives no picture. The shadow hides and m_drawn is left as it was, so
        // the next redraw tries again.
        if (pic.empty()) {
            hideShadow();
            return;
        }
        QImage image(pic.width, pic.height, QImage::Format_ARGB32_Premultiplied);
        for (int y = 0; y < pic.height; ++y) {
            std::memcpy(image.scanLine(y), pic.pixels.data() + static_cast<size_t>(y) * pic.width,
                        static_cast<size_t>(pic.width) * sizeof(uint32_t));
        }
        m_surface->resize(pic.width, pic.height);
        m_surface->setPicture(std::move(image));
        m_drawn = r.size();
    }
    place();
}

void CWndShadow::showShadow() {
    if (!m_surface) {
        return;
    }
    redraw();
    // Shown only once a picture exists.
    if (!m_surface->picture().isNull()) {
        m_surface->show();
        // Owned by the dialog's window: stays with it, no task-bar entry of its own.
        if (m_surface->windowHandle() != nullptr && m_dialog->windowHandle() != nullptr) {
            m_surface->windowHandle()->setTransientParent(m_dialog->windowHandle());
        }
        m_surface->lower();
    }
}

void CWndShadow::hideShadow() {
    if (m_surface) {
        m_surface->hide();
    }
}

bool CWndShadow::eventFilter(QObject* watched, QEvent* event) {
    // Every path returns false, so the dialog always handles its own events as usual.
    if (watched != m_dialog || !m_surface) {
        return false;
    }
    switch (event->type()) {
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::Show:
        case QEvent::Hide:
        case QEvent::Paint:
        case QEvent::WindowStateChange:
            break;
        default:
            return false;
    }
    // Checked on every listed event, so a change to the setting takes effect at the dialog's next
    // move, paint or other listed event.
    if (!shadowWanted()) {
        hideShadow();
        m_wasDisabled = true;
        return false;
    }
    // Hide counts as not visible, whatever isVisible reports.
    const bool visible = m_dialog->isVisible() && event->type() != QEvent::Hide;
    const bool normal = !m_dialog->isMinimized() && !m_dialog->isMaximized();
    if (m_wasDisabled) {
        // Switched on (or first seen on): draw anew and show it with the dialog.
        m_wasDisabled = false;
        m_drawn = QSize();
        if (visible && normal) {
            showShadow();
        }
        return false;
    }
    switch (event->type()) {
        case QEvent::Move:
            // A hidden shadow is not moved; showShadow places it when it next appears.
            if (IsShown()) {
                place();
            }
            break;
        case QEvent::Resize:
        case QEvent::WindowStateChange:
            if (!normal) {
                hideShadow();
            } else if (visible) {
                if (!IsShown()) {
                    showShadow();
                }
                // The new picture waits for the dialog's next paint.
                m_redrawPending = true;
            }
            break;
        case QEvent::Paint:
            if (m_redrawPending) {
                redraw();
            }
            break;
        case QEvent::Show:
            if (normal) {
                showShadow();
                m_redrawPending = true;
            }
            break;
        case QEvent::Hide:
            hideShadow();
            break;
        default:
            break;
    }
    return false;
}

}  // namespace platform::ui
