// CUpdateItemDlg: one update panel of the main dialog (265 x 54): a picture, two lines of text
// and the Details and Update buttons, on a light rounded field. Its kind ("PC_FULL_UPDATE",
// "WIDGET_UPDATE", "DEVICE_UPDATE") picks the picture and the buttons: a device panel has no
// Details button and a tall Update button.
//
// Pressing a button calls the owner's handler with the panel's kind. Enter, Escape, Space and
// Alt+F4 inside the panel are swallowed.
//
// Ownership: a child widget of the main dialog, which deletes it. The handler is set by the
// dialog and called on the GUI thread.
#pragma once

#include <QWidget>
#include <functional>

#include "updatecheck/core/panel_content.h"

class QPushButton;

namespace watchtower {

class CLabel;
class CPNGImageStatic;

class CUpdateItemDlg : public QWidget {
public:
    enum class Button { kDetails, kUpdate };
    using Handler = std::function<void(Button button, std::string_view kind)>;

    static constexpr QSize kSize{265, 54};
    static constexpr unsigned kUpdatePicture = 136;
    static constexpr unsigned kDevicePicture = 137;

    CUpdateItemDlg(PanelKind kind, Handler handler, QWidget* parent);

    PanelKind kind() const { return m_kind; }
    std::string_view kindText() const { return KindText(m_kind); }

    // Sets both lines and shows or hides the buttons as `content` says.
    void Show(const PanelContent& content);
    void SetLines(const QString& first, const QString& second);
    // Details (not on a device panel) and Update; the lines take their places beside them.
    void ShowButtons();
    // Hides both buttons; the lines move to (50, 10) and (50, 30), 250 x 20, over the room.
    void HideButtons();

    CLabel* line1() const { return m_line1; }
    CLabel* line2() const { return m_line2; }
    QPushButton* detailsButton() const { return m_details; }
    QPushButton* updateButton() const { return m_update; }

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    static bool swallowed(const QKeyEvent& key);

    const PanelKind m_kind;
    Handler m_handler;
    CPNGImageStatic* m_picture = nullptr;
    CLabel* m_line1 = nullptr;
    CLabel* m_line2 = nullptr;
    QPushButton* m_details = nullptr;
    QPushButton* m_update = nullptr;
};

}  // namespace watchtower
