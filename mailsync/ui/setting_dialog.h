// CDlgSetting: the three filter limits (two sizes in kilobytes, a number of days), with the
// edits' rule (digits only; 0 becomes 1; above the maximum a warning and the maximum) and a
// button that puts the defaults back.
//
// Threads: the user-interface thread.
#pragma once

#include <array>

#include "mailsync/session/filter_settings.h"
#include "platform/ui/zel_dialog.h"

class QLineEdit;

namespace saltmarsh {

class CDlgSetting : public platform::ui::CZELDialog {
public:
    // Shows the filter values; accept() writes the edits back into `filters` (borrowed for the
    // dialog's life; the caller saves them).
    CDlgSetting(FilterSettings& filters, QWidget* parent = nullptr);

    QLineEdit* edit(int i) const { return m_edits[static_cast<size_t>(i)]; }
    void accept() override;

private:
    void afterKey(int i);
    FilterSettings& m_filters;
    std::array<QLineEdit*, 3> m_edits{};
};

}  // namespace saltmarsh
