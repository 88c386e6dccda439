/*
 * Builds the release-notes box: a read-only CMyEdit over most of a fixed 320 by 260 dialog on
 * white, a default Close button below it that accepts the dialog, and a drop shadow. The given
 * text goes through DetailDisplayText before it is shown; in the tests "Alarms#Snooze" comes out
 * as two lines.
 */
#include "updatecheck/ui/detail_dlg.h"

#include <QPushButton>

#include "updatecheck/core/texts.h"
#include "updatecheck/core/update_details.h"
#include "updatecheck/ui/look.h"
#include "updatecheck/ui/my_edit.h"

namespace watchtower {

CDetailDlg::CDetailDlg(const std::string& text, QWidget* parent) : CZELDialog(parent) {
    setObjectName(QStringLiteral("detailDialog"));
    ApplySkin();
    setFont(DialogFont());
    // The object-name selector confines the white background to this dialog alone, so its child
    // controls are not touched by this rule.
    setStyleSheet(QStringLiteral("QDialog#detailDialog { background-color: #ffffff; }"));
    setWindowTitle(QString::fromStdString(Text(kTextCaption)));
    setFixedSize(320, 260);

    m_edit = new CMyEdit(this);
    m_edit->setObjectName(QStringLiteral("detailText"));
    m_edit->setGeometry(10, 10, 300, 206);
    m_edit->clear();
    // The text box breaks lines at "\n"; the CR of each CR LF would only add an empty line.
    m_edit->setPlainText(
        QString::fromStdString(DetailDisplayText(text)).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));

    m_close = new QPushButton(QString::fromStdString(Text(kTextCloseButton)), this);
    m_close->setObjectName(QStringLiteral("closeButton"));
    m_close->setGeometry(230, 226, 80, 24);
    m_close->setDefault(true);
    connect(m_close, &QPushButton::clicked, this, &QDialog::accept);
    m_shadow.Create(this);
}

CDetailDlg::~CDetailDlg() {
    DestroyWindow();
}

}  // namespace watchtower
