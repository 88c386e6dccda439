// CAppRemoveDlg: the toolbox installer's remove window. On the timer's first tick it reads the
// two lists, finds the installed widget with the requested GUID, asks "Remove '<name>'?" and,
// on yes, removes the widget's folder and its entry in the installed list
// (toolbox_steps.h: RemoveWidget), runs its progress bar through once, ends, and tells the
// main program's window "ZEL_WIDGET_REMOVE_COMPLETE". A GUID that names no installed widget, or
// a widget whose name is not a folder's name, removes nothing and says so.
//
// Threads: the GUI thread.
#pragma once

#include "toolbox/ui/toolbox_progress_dlg.h"

namespace cobble {

class CAppRemoveDlg : public CToolboxProgressDlg {
public:
    static constexpr unsigned kTimerMs = 1000;
    static constexpr int64_t kProgressRange = 10000;

    explicit CAppRemoveDlg(CCobbleInstallerApp& app, ToolboxServices services = {});

protected:
    void OnFirstTick() override;
};

}  // namespace cobble
