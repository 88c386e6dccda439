// ZELMessageBox: the suite's message box. In a program with a display it is a skinned Qt
// message box, modal, on the calling (GUI) thread. Headless -- no QApplication, or Qt's
// "offscreen"/"minimal" platform (tests, CI) -- the text goes to the debugger output and the
// box's default button is the answer, so nothing ever waits for a click nobody can make.
// Tests may answer boxes themselves with ScopedMessageBoxAnswers.
#pragma once

#include <functional>
#include <string>

class QWidget;

namespace platform::ui {

// Buttons (low 4 bits), icons and the default button, with the Windows values.
inline constexpr unsigned MB_OK = 0x0;
inline constexpr unsigned MB_OKCANCEL = 0x1;
inline constexpr unsigned MB_ABORTRETRYIGNORE = 0x2;
inline constexpr unsigned MB_YESNOCANCEL = 0x3;
inline constexpr unsigned MB_YESNO = 0x4;
inline constexpr unsigned MB_RETRYCANCEL = 0x5;
inline constexpr unsigned MB_ICONHAND = 0x10;  // also MB_ICONERROR
inline constexpr unsigned MB_ICONERROR = 0x10;
inline constexpr unsigned MB_ICONQUESTION = 0x20;
inline constexpr unsigned MB_ICONEXCLAMATION = 0x30;  // also MB_ICONWARNING
inline constexpr unsigned MB_ICONWARNING = 0x30;
inline constexpr unsigned MB_ICONASTERISK = 0x40;  // also MB_ICONINFORMATION
inline constexpr unsigned MB_ICONINFORMATION = 0x40;
inline constexpr unsigned MB_DEFBUTTON2 = 0x100;
inline constexpr unsigned MB_DEFBUTTON3 = 0x200;

// Answers.
inline constexpr int IDOK = 1;
inline constexpr int IDCANCEL = 2;
inline constexpr int IDABORT = 3;
inline constexpr int IDRETRY = 4;
inline constexpr int IDIGNORE = 5;
inline constexpr int IDYES = 6;
inline constexpr int IDNO = 7;

// Shows `text` with `caption`; returns the button chosen (closing the box counts as Cancel
// where there is one, else as the only/first button). GUI thread.
int ZELMessageBox(QWidget* parent, const std::string& text, const std::string& caption, unsigned type = MB_OK);

// The answer a headless box gives: its default button.
int DefaultMessageBoxAnswer(unsigned type);

struct MessageBoxRequest {
    std::string text;
    std::string caption;
    unsigned type = MB_OK;
};

// While alive, every message box of the process is answered by `answer` (and recorded in
// the debugger output) instead of being shown. Not nested; GUI thread.
class ScopedMessageBoxAnswers {
public:
    explicit ScopedMessageBoxAnswers(std::function<int(const MessageBoxRequest&)> answer);
    ~ScopedMessageBoxAnswers();
    ScopedMessageBoxAnswers(const ScopedMessageBoxAnswers&) = delete;
    ScopedMessageBoxAnswers& operator=(const ScopedMessageBoxAnswers&) = delete;
};

}  // namespace platform::ui
