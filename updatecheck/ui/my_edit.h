// CMyEdit: the details dialog's read-only, multi-line text box with a font of its own, 11 pixels
// high: Dotum when the program's language is Korean (1042), else Tahoma (each with the nearest
// installed faces after it, so Hangul always finds a face that has it). An empty box that has
// no focus may show a placeholder in RGB(204,204,204).
//
// The text is plain text.
// Threads: the GUI thread.
#pragma once

#include <QPlainTextEdit>

#include "platform/win/thread_language.h"

namespace watchtower {

class CMyEdit : public QPlainTextEdit {
public:
    // `language`: the program's UI language (the thread's, by default).
    explicit CMyEdit(QWidget* parent = nullptr, platform::LANGID language = platform::GetThreadUILanguage());

    // The faces the box asks for, first choice first.
    static QStringList FontFamilies(platform::LANGID language);
    static constexpr int kFontPixels = 11;
};

}  // namespace watchtower
