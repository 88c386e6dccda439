/*
 * Builds the fixed-size About dialog. Every text comes from the string table in the UI language,
 * and OK closes the dialog with accept.
 */
#include "toolbox/ui/about_dlg.h"

#include <QLabel>
#include <QPushButton>

#include "clientcommon/ui_language.h"
#include "platform/ui/dialog_font.h"
#include "platform/ui/skin_manager.h"
#include "toolbox/core/texts.h"

namespace cobble {

CAboutDlg::CAboutDlg(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("aboutDialog"));
    platform::ui::ZELSkinApplyWindow(this);
    setFont(platform::ui::DialogFont());
    setWindowTitle(QString::fromStdString(clientcommon::LoadText(kTextAboutCaption)));
    // With a 240-pixel width, the labels at x 16 with width 208 end at 224, leaving a 16-pixel
    // margin. The OK button, at 154 plus 70, lines up with that same right edge.
    setFixedSize(240, 96);
    auto* version = new QLabel(QString::fromStdString(clientcommon::LoadText(kTextAboutVersion)), this);
    version->setObjectName(QStringLiteral("version"));
    version->setGeometry(16, 14, 208, 16);
    auto* copyright = new QLabel(QString::fromStdString(clientcommon::LoadText(kTextCopyright)), this);
    copyright->setObjectName(QStringLiteral("copyright"));
    copyright->setGeometry(16, 34, 208, 16);
    auto* ok = new QPushButton(QString::fromStdString(clientcommon::LoadText(kTextOk)), this);
    ok->setObjectName(QStringLiteral("okButton"));
    // The button spans 62 to 85 vertically, leaving 11 pixels to the bottom edge at 96.
    ok->setGeometry(154, 62, 70, 23);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
}

}  // namespace cobble
