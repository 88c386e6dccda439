/*
 * Builds one fixed-size update panel with a picture, two text lines and Details/Update buttons,
 * and lays them out by the panel's kind. Show takes a PanelContent, writes both lines, then calls
 * ShowButtons or HideButtons; those two also move the lines, so text and buttons never overlap. A
 * click on either button calls the owner's handler with the button and the kind text; the owner
 * maps that text back to a kind. Keys that the dialog should not act on are swallowed both on the
 * buttons, through an event filter, and on the panel itself.
 */
#include "updatecheck/ui/update_item_dlg.h"

#include <QKeyEvent>
#include <QPainter>
#include <QPushButton>

#include "platform/ui/dialog_keys.h"
#include "updatecheck/core/texts.h"
#include "updatecheck/ui/label.h"
#include "updatecheck/ui/look.h"
#include "updatecheck/ui/png_image_static.h"

namespace watchtower {
namespace {

const QColor kField(228, 228, 228);
const QColor kOutline(188, 188, 188);
const QColor kBackground(206, 206, 206);
const QColor kLineText(149, 149, 149);

QString qText(uint32_t id) {
    return QString::fromStdString(Text(id));
}

}  // namespace

CUpdateItemDlg::CUpdateItemDlg(PanelKind kind, Handler handler, QWidget* parent)
    : QWidget(parent), m_kind(kind), m_handler(std::move(handler)) {
    // KindText returns a string view that need not end in a null, so its size is passed explicitly
    // rather than relying on a terminator.
    setObjectName(QString::fromLatin1(KindText(kind).data(), static_cast<int>(KindText(kind).size())));
    resize(kSize);
    const bool device = kind == PanelKind::kDeviceUpdate;

    m_picture = new CPNGImageStatic(this);
    m_picture->setObjectName(QStringLiteral("picture"));
    m_picture->Load(device ? kDevicePicture : kUpdatePicture, QPoint(5, 0));

    // Both lines share one style; transparent labels let the painted field show through.
    for (CLabel** line : {&m_line1, &m_line2}) {
        *line = new CLabel(this);
        (*line)->SetBkColor(kBackground).SetTextColor(kLineText).SetTransparent(true).SetFontSize(8);
    }
    m_line1->setObjectName(QStringLiteral("line1"));
    m_line2->setObjectName(QStringLiteral("line2"));

    // Buttons stay small: the skin's padding would not leave their text room in 60 pixels.
    const QString compact = QStringLiteral("QPushButton { padding: 0px; min-height: 0px; }");
    m_details = new QPushButton(qText(kTextDetailsButton), this);
    m_details->setObjectName(QStringLiteral("detailsButton"));
    m_update = new QPushButton(qText(kTextUpdateButton), this);
    m_update->setObjectName(QStringLiteral("updateButton"));
    for (QPushButton* button : {m_details, m_update}) {
        // Without autoDefault off, a focused button could become the dialog's default and fire on
        // Enter.
        button->setAutoDefault(false);
        button->setFont(PanelFont());
        button->setStyleSheet(compact);
        // Filtering the buttons matters because they usually hold focus, so Space or Enter would
        // otherwise press them before the panel sees the key.
        button->installEventFilter(this);
    }
    if (device) {
        m_details->hide();
        // The device panel's single Update button spans y 9 to 49, the height of both rows of the
        // two-button layout (9–29 and 30–50).
        m_update->setGeometry(200, 9, 60, 40);
    } else {
        m_details->setGeometry(200, 9, 60, 20);
        m_update->setGeometry(200, 30, 60, 20);
    }
    connect(m_details, &QPushButton::clicked, this, [this] { m_handler(Button::kDetails, kindText()); });
    connect(m_update, &QPushButton::clicked, this, [this] { m_handler(Button::kUpdate, kindText()); });
    // This also gives the lines their first geometry; until then they have none.
    ShowButtons();
}

void CUpdateItemDlg::Show(const PanelContent& content) {
    SetLines(QString::fromStdString(content.line1), QString::fromStdString(content.line2));
    if (content.buttonsShown) {
        ShowButtons();
    } else {
        HideButtons();
    }
}

void CUpdateItemDlg::SetLines(const QString& first, const QString& second) {
    m_line1->SetText(first);
    m_line2->SetText(second);
}

void CUpdateItemDlg::ShowButtons() {
    // The lines go back beside the buttons, so a long line never runs under them.
    m_line1->setGeometry(50, 15, 150, 20);
    m_line2->setGeometry(50, 30, 150, 20);
    // The Details button stays hidden on a device panel even when Show asks for the buttons.
    m_details->setVisible(m_kind != PanelKind::kDeviceUpdate);
    m_update->show();
}

void CUpdateItemDlg::HideButtons() {
    m_details->hide();
    m_update->hide();
    m_line1->setGeometry(50, 10, 250, 20);
    m_line2->setGeometry(50, 30, 250, 20);
}

void CUpdateItemDlg::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(QPen(kOutline, 1));
    painter.setBrush(kField);
    // With antialiasing off, the 0.5 offset and the 1-pixel-smaller size put the 1-pixel pen on
    // pixel centres, so the outline stays sharp and inside the widget.
    painter.drawRoundedRect(QRectF(0.5, 0.5, width() - 1.0, height() - 1.0), 1.5, 1.5);
}

bool CUpdateItemDlg::swallowed(const QKeyEvent& key) {
    return platform::ui::IsSwallowedDialogKey(key);
}

bool CUpdateItemDlg::eventFilter(QObject* watched, QEvent* event) {
    if ((event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) &&
        swallowed(*static_cast<QKeyEvent*>(event))) {
        // Returning true drops the event before the button handles it.
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void CUpdateItemDlg::keyPressEvent(QKeyEvent* event) {
    if (swallowed(*event)) {
        // Accepting the event stops it from reaching the parent dialog, whose keyPressEvent would
        // otherwise quit on Escape.
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

}  // namespace watchtower
