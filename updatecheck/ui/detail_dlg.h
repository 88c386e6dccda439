// CDetailDlg: the release notes, in a read-only text box (CMyEdit) on white, with the suite's
// skin, a drop shadow and a Close button; every "#" of the text is a line break. Shown modally.
//
// Threads: the GUI thread.
#pragma once

#include <string>

#include "platform/ui/wnd_shadow.h"
#include "platform/ui/zel_dialog.h"

class QPushButton;

namespace watchtower {

class CMyEdit;

class CDetailDlg : public platform::ui::CZELDialog {
public:
    // `text` as the update manifest or the widget service gave it.
    explicit CDetailDlg(const std::string& text, QWidget* parent = nullptr);
    ~CDetailDlg() override;

    CMyEdit* edit() const { return m_edit; }
    QPushButton* closeButton() const { return m_close; }

private:
    CMyEdit* m_edit = nullptr;
    QPushButton* m_close = nullptr;
    platform::ui::CWndShadow m_shadow;
};

}  // namespace watchtower
