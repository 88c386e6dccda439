/*
 * Maps Windows-style message box flags onto QMessageBox. buttonsOf and iconOf read the button and
 * icon nibbles, and defaultIndex reads the default-button bits. ZELMessageBox either shows a
 * skinned modal box and turns the clicked button back into an ID, or, when a test answerer is set
 * or there is no display, logs and returns the answerer's answer or the default one.
 * ScopedMessageBoxAnswers sets and clears the process-wide answerer that ZELMessageBox checks
 * first.
 */
#include "platform/ui/zel_message_box.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <vector>

#include "platform/ui/skin_manager.h"
#include "platform/win/debug_out.h"

namespace platform::ui {
namespace {

// A function-local static, created on first use; an empty function means no test answerer.
std::function<int(const MessageBoxRequest&)>& answerer() {
    static std::function<int(const MessageBoxRequest&)> f;
    return f;
}

struct ButtonSpec {
    QMessageBox::StandardButton button;
    int id;
};

std::vector<ButtonSpec> buttonsOf(unsigned type) {
    // MB_OK and unknown codes such as 0x6 and above give a single OK button.
    switch (type & 0xF) {
        case MB_OKCANCEL:
            return {{QMessageBox::Ok, IDOK}, {QMessageBox::Cancel, IDCANCEL}};
        case MB_ABORTRETRYIGNORE:
            return {{QMessageBox::Abort, IDABORT}, {QMessageBox::Retry, IDRETRY}, {QMessageBox::Ignore, IDIGNORE}};
        case MB_YESNOCANCEL:
            return {{QMessageBox::Yes, IDYES}, {QMessageBox::No, IDNO}, {QMessageBox::Cancel, IDCANCEL}};
        case MB_YESNO:
            return {{QMessageBox::Yes, IDYES}, {QMessageBox::No, IDNO}};
        case MB_RETRYCANCEL:
            return {{QMessageBox::Retry, IDRETRY}, {QMessageBox::Cancel, IDCANCEL}};
        default:
            return {{QMessageBox::Ok, IDOK}};
    }
}

size_t defaultIndex(unsigned type, size_t count) {
    // DEFBUTTON3 is checked first. A default beyond the list falls back to the first button:
    // MB_YESNO | MB_DEFBUTTON3 asks for index 2 of 2 and gets 0 (Yes).
    const size_t wanted = (type & MB_DEFBUTTON3) != 0 ? 2 : (type & MB_DEFBUTTON2) != 0 ? 1 : 0;
    return wanted < count ? wanted : 0;
}

bool headless() {
    // Without a QApplication, for example a plain QCoreApplication or none at all, no widget can
    // be shown.
    if (qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr) {
        return true;
    }
    const QString platform = QGuiApplication::platformName();
    return platform == QLatin1String("offscreen") || platform == QLatin1String("minimal");
}

QMessageBox::Icon iconOf(unsigned type) {
    // Only the icon nibble counts; any other value there gives no icon.
    switch (type & 0xF0) {
        case MB_ICONHAND:
            return QMessageBox::Critical;
        case MB_ICONQUESTION:
            return QMessageBox::Question;
        case MB_ICONEXCLAMATION:
            return QMessageBox::Warning;
        case MB_ICONASTERISK:
            return QMessageBox::Information;
        default:
            return QMessageBox::NoIcon;
    }
}

}  // namespace

int DefaultMessageBoxAnswer(unsigned type) {
    const auto buttons = buttonsOf(type);
    // For example, MB_YESNOCANCEL | MB_DEFBUTTON2 answers IDNO.
    return buttons[defaultIndex(type, buttons.size())].id;
}

int ZELMessageBox(QWidget* parent, const std::string& text, const std::string& caption, unsigned type) {
    // A test answerer takes precedence over the headless default, and both paths log the answer.
    if (answerer() || headless()) {
        const int answer =
            answerer() ? answerer()(MessageBoxRequest{text, caption, type}) : DefaultMessageBoxAnswer(type);
        DebugOutF("[MessageBox] %s: %s -> %d\n", caption.c_str(), text.c_str(), answer);
        return answer;
    }
    QMessageBox box(iconOf(type), QString::fromStdString(caption), QString::fromStdString(text), QMessageBox::NoButton,
                    parent);
    ZELSkinApplyWindow(&box);
    const auto buttons = buttonsOf(type);
    std::vector<QAbstractButton*> made;
    for (const auto& b : buttons) {
        made.push_back(box.addButton(b.button));
    }
    // Adding a standard button returns a QPushButton, which is the type setDefaultButton takes.
    box.setDefaultButton(static_cast<QPushButton*>(made[defaultIndex(type, made.size())]));
    box.exec();
    // made and buttons are built in the same order, so the clicked button's position gives its ID.
    for (size_t i = 0; i < made.size(); ++i) {
        if (box.clickedButton() == made[i]) {
            return buttons[i].id;
        }
    }
    // Closed without a button: Cancel where there is one, else the first button.
    for (const auto& b : buttons) {
        if (b.id == IDCANCEL) {
            return IDCANCEL;
        }
    }
    return buttons.front().id;
}

ScopedMessageBoxAnswers::ScopedMessageBoxAnswers(std::function<int(const MessageBoxRequest&)> answer) {
    answerer() = std::move(answer);
}

ScopedMessageBoxAnswers::~ScopedMessageBoxAnswers() {
    // The answerer is cleared rather than restored, which is why these objects cannot nest.
    answerer() = nullptr;
}

}  // namespace platform::ui
