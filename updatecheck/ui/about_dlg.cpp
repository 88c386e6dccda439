#include "updatecheck/ui/about_dlg.h"

#include <QPushButton>

#include "updatecheck/core/panel_content.h"
#include "updatecheck/core/texts.h"
#include "updatecheck/ui/label.h"
#include "updatecheck/ui/look.h"
#include "updatecheck/ui/png_image_static.h"
#include "updatecheck/ui/update_item_dlg.h"

namespace watchtower {

CAboutDlg::CAboutDlg(const std::string& installedVersion, QWidget* parent) : CZELDialog(parent) {
    setObjectName(QStringLiteral("aboutDialog"));
    ApplySkin();
    setFont(DialogFont());
    setWindowTitle(QString::fromStdString(Text(kTextAboutCaption)));
    setFixedSize(300, 120);

    auto* picture = new CPNGImageStatic(this);
    picture->setObjectName(QStringLiteral("picture"));
    picture->Load(CUpdateItemDlg::kUpdatePicture, QPoint(12, 10));

    const QColor grey(127, 127, 127);
    const std::string lines[] = {
        AboutSuiteVersion(installedVersion),
        AboutCheckerVersion(),
        Text(kTextCopyright),
    };
    // Each new label is stored through the matching member pointer, so lines, labels and names
    // must stay in the same order. With 16 + 20 * i, the three labels sit at y 16, 36 and 56.
    CLabel** labels[] = {&m_suite, &m_checker, &m_copyright};
    const char* names[] = {"suiteVersion", "checkerVersion", "copyright"};
    for (int i = 0; i < 3; ++i) {
        CLabel* label = new CLabel(this);
        label->SetTextColor(grey).SetFontBold(false).SetTransparent(true).SetFontSize(8);
        label->SetText(QString::fromStdString(lines[i]));
        label->setObjectName(QString::fromLatin1(names[i]));
        label->setGeometry(62, 16 + 20 * i, 230, 18);
        *labels[i] = label;
    }

    m_ok = new QPushButton(QString::fromStdString(Text(kTextOk)), this);
    m_ok->setObjectName(QStringLiteral("okButton"));
    m_ok->setGeometry(210, 86, 80, 24);
    m_ok->setDefault(true);
    connect(m_ok, &QPushButton::clicked, this, &QDialog::accept);
}

CAboutDlg::~CAboutDlg() {
    DestroyWindow();
}

}  // namespace watchtower
