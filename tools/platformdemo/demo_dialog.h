// The platform demo's window: a skinned dialog (class "ZEL_PlatformDemo") with a header, a
// description, an image button with a tooltip (it shows a message box), a line counting the
// hand-overs from later starts, and a Close button. Texts come from the string table in the
// thread's UI language. Child widgets carry object names for tests.
#pragma once

#include <QLabel>
#include <QPushButton>
#include <functional>

#include "platform/ui/zel_button.h"
#include "platform/ui/zel_dialog.h"

namespace platformdemo {

class CDemoDialog : public platform::ui::CZELDialog {
public:
    CDemoDialog();

    int HandOvers() const { return m_handOvers; }
    // Called for every hand-over with the new start's pid (the program prints it).
    void SetHandOverListener(std::function<void(long pid)> listener) { m_listener = std::move(listener); }

private:
    void showHandOvers();

    QLabel* m_header;
    QLabel* m_description;
    platform::ui::CZELButton* m_update;
    QLabel* m_handOverLine;
    QLabel* m_handleLine;
    QPushButton* m_close;
    int m_handOvers = 0;
    std::function<void(long)> m_listener;
};

}  // namespace platformdemo
