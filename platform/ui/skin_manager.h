// The suite's skin: "ZEL.dat" in the program's folder is a Qt style sheet that gives every
// skinned window the suite's look (colours, fonts, button pictures from resources).
// A missing or unreadable skin leaves the default look; programs carry on either way.
//
// Threads: the GUI thread.
#pragma once

#include <QString>
#include <string>

class QWidget;

namespace platform::ui {

// Reads the skin from `skinFile` (usually the program's folder + "ZEL.dat"). False when the
// file cannot be read or is not UTF-8 text; an earlier skin then stays.
bool InitZELSkinManager(const std::string& skinFile);

// Gives `window` the skin (its style sheet, inherited by its children). False when no skin is
// loaded or `window` is null.
bool ZELSkinApplyWindow(QWidget* window);

// The loaded skin; empty when none.
QString ZELSkinStyleSheet();

// The program's folder + "ZEL.dat".
std::string DefaultSkinFile();

}  // namespace platform::ui
