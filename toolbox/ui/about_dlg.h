// CAboutDlg: the toolbox installer's About box (its search window's system menu): the
// toolbox's name and version, the copyright, and OK.
//
// Threads: the GUI thread.
#pragma once

#include <QDialog>

namespace cobble {

class CAboutDlg : public QDialog {
public:
    explicit CAboutDlg(QWidget* parent = nullptr);
};

}  // namespace cobble
