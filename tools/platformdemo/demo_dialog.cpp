/*
 * Builds a fixed-width demo dialog whose texts all come from the resource string table by number.
 * The Update button shows a message box and Close accepts the dialog. The dialog also counts
 * hand-overs: each registered hand-over window message bumps a counter, refreshes the note line,
 * brings the window to the front and, if a listener is set, passes the message's WPARAM to it as a
 * pid. showHandOvers is called once at construction so the note line is filled before any message
 * arrives.
 */
#include "tools/platformdemo/demo_dialog.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include "platform/ui/widget_window.h"
#include "platform/ui/zel_message_box.h"
#include "platform/win/string_table.h"
#include "platform/win/window_messages.h"
#include "tools/platformdemo/demo_start.h"

namespace platformdemo {
namespace {

// Loads a resource string by number and converts it to a QString, reading the std::string as
// UTF-8.
QString text(uint32_t id) {
    return QString::fromStdString(platform::LoadResourceString(id));
}

}  // namespace

CDemoDialog::CDemoDialog() : CZELDialog(nullptr, kWindowClass) {
    setObjectName(QStringLiteral("demoDialog"));
    setWindowTitle(text(100));
    ApplySkin();

    m_header = new QLabel(text(101), this);
    m_header->setObjectName(QStringLiteral("header"));
    m_header->setProperty("role", QStringLiteral("header"));

    m_description = new QLabel(text(102), this);
    m_description->setObjectName(QStringLiteral("description"));
    m_description->setWordWrap(true);

    m_update = new platform::ui::CZELButton(this);
    m_update->setObjectName(QStringLiteral("updateButton"));
    m_update->LoadImage(200, 4);
    m_update->setText(text(103));
    m_update->SetToolTipText(text(104));
    // The button is fixed at its size hint, taken after the text is set but before the bold font
    // is applied.
    m_update->setFixedSize(m_update->sizeHint());
    QFont bold = m_update->font();
    bold.setBold(true);
    m_update->setFont(bold);
    QObject::connect(m_update, &QAbstractButton::clicked, this, [this] {
        // Uses string 107 as the message and the dialog title string 100 as the caption.
        platform::ui::ZELMessageBox(this, text(107).toStdString(), text(100).toStdString(),
                                    platform::ui::MB_OK | platform::ui::MB_ICONASTERISK);
    });

    m_handOverLine = new QLabel(this);
    m_handOverLine->setObjectName(QStringLiteral("handOvers"));
    m_handOverLine->setProperty("role", QStringLiteral("note"));
    // The window handle is formatted into string 108 once here; the line is not updated later.
    m_handleLine = new QLabel(text(108).arg(GetSafeHwnd()), this);
    m_handleLine->setObjectName(QStringLiteral("handle"));
    m_handleLine->setProperty("role", QStringLiteral("note"));

    m_close = new QPushButton(text(106), this);
    m_close->setObjectName(QStringLiteral("closeButton"));
    QObject::connect(m_close, &QPushButton::clicked, this, &QDialog::accept);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_update);
    buttons->addStretch();
    buttons->addWidget(m_close);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(18, 16, 18, 14);
    layout->setSpacing(8);
    layout->addWidget(m_header);
    layout->addWidget(m_description);
    layout->addSpacing(4);
    layout->addWidget(m_handOverLine);
    layout->addWidget(m_handleLine);
    layout->addStretch();
    layout->addLayout(buttons);
    setFixedWidth(340);
    showHandOvers();

    // The message is registered by name to get its number. The handler returns 1 and calls the
    // listener only when one is set.
    OnMessage(platform::RegisterWindowMessage(kHandOverMessage), [this](platform::WPARAM pid, platform::LPARAM) {
        ++m_handOvers;
        showHandOvers();
        platform::ui::BringToFront(*this);
        if (m_listener) {
            m_listener(static_cast<long>(pid));
        }
        return platform::LRESULT{1};
    });
}

void CDemoDialog::showHandOvers() {
    // Fills string 105 with the current hand-over count.
    m_handOverLine->setText(text(105).arg(m_handOvers));
}

}  // namespace platformdemo
