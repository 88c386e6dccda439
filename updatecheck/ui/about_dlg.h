// CAboutDlg: the About box -- the installed suite version in its display form, the checker's
// own version with its build tag, and the copyright line.
//
// Threads: the GUI thread.
#pragma once

#include <string>

#include "platform/ui/zel_dialog.h"

class QPushButton;

namespace watchtower {

class CLabel;

class CAboutDlg : public platform::ui::CZELDialog {
public:
    // `installedVersion`: the "PackageVersion" setting as read.
    explicit CAboutDlg(const std::string& installedVersion, QWidget* parent = nullptr);
    ~CAboutDlg() override;

    CLabel* suiteVersion() const { return m_suite; }
    CLabel* checkerVersion() const { return m_checker; }

private:
    CLabel* m_suite = nullptr;
    CLabel* m_checker = nullptr;
    CLabel* m_copyright = nullptr;
    QPushButton* m_ok = nullptr;
};

}  // namespace watchtower
