// HostWindow: the main program's top-level window (class "Orvane_Kestrel_Main_Class") and the
// answers the suite's programs expect of it:
//   WM_APP (sent, wParam = a child's window)   may the child show itself: 1, or 0 after "show off"
//   WM_APP + 1 (wParam = a child's window)     the child's window is gone
//   "ZELM_GETAPPHWND" (sent, wParam 7)         answered by sending "ZELM_GETAPPHWND" back to the
//                                              asking window (lParam) with this window as the
//                                              one that rules phone access
//   "ZEL_SYNC_ENABLE" (sent)                   wParam 0: may the sender sync now -- 0 yes, 1 when
//                                              another program holds the phone ("busy on");
//                                              wParam 1: its sync ended
//   "ZELM_ASKCLOSE" (posted, wParam = window)  the child may close: "ZELM_APPCLOSE" is posted back
//   "ZELM_CANCLOSE" (posted back)              a child's close state, printed
//   "ZEL_CLOSE_FROM_UPDATE" (posted)           the host closes; once its window is gone it
//                                              starts the updater the user's "Stage\RunUpdate"
//                                              names (the live-update checker wrote it)
//   "ZEL_WIDGET_SEARCH_COMPLETE", "ZEL_WIDGET_ADD_COMPLETE", "ZEL_WIDGET_REMOVE_COMPLETE" (sent)
//                                              the toolbox installer is done: the widgets the two
//                                              lists now name are printed
// Every message received is reported through `say` by its name.
//
// Threads: the owner thread (the host's main thread), as every window.
#pragma once

#include <functional>
#include <string>

#include "platform/win/window.h"

namespace zelwork {

using platform::HWND;
using platform::LPARAM;
using platform::LRESULT;
using platform::UINT;
using platform::WM_APP;
using platform::WPARAM;

class HostWindow : public platform::Window {
public:
    // `say` prints one line; called on the owner thread.
    explicit HostWindow(std::function<void(const std::string&)> say);
    ~HostWindow() override;

    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

    // Whether a program asking "ZEL_SYNC_ENABLE" (wParam 0) is told another one holds the phone.
    void setBusy(bool busy) { m_busy = busy; }
    // The answer to WM_APP.
    void setShowChildren(bool show) { m_showChildren = show; }
    // The window that told "ZEL_SYNC_ENABLE" it syncs now; 0 when none.
    HWND syncingWindow() const { return m_syncing; }

    // "WM_APP", "WM_APP+1", a registered name, or a number as text; 0 when none of these.
    static UINT MessageByName(const std::string& name);
    static std::string NameOf(UINT message);

private:
    std::function<void(const std::string&)> m_say;
    bool m_busy = false;
    bool m_showChildren = true;
    HWND m_syncing = 0;
    std::string m_updater;  // started when the window goes, after "ZEL_CLOSE_FROM_UPDATE"
};

}  // namespace zelwork
