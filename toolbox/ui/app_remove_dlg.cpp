/*
 * The remove window. A single first tick does the whole removal: it reads the lists, finds the
 * installed widget, checks that its name is usable as a folder name, asks the user, and removes
 * the widget. Each failure or a "no" answer ends the window with nothing removed and the main
 * program not told. Only a completed removal fills the progress bar and sends the completion
 * message.
 */
#include "toolbox/ui/app_remove_dlg.h"

#include <QLabel>

#include "clientcommon/folder_path.h"
#include "clientcommon/ui_language.h"
#include "platform/ui/progress_ctrl.h"
#include "platform/ui/zel_message_box.h"
#include "platform/win/debug_out.h"
#include "toolbox/core/texts.h"
#include "toolbox/core/toolbox_steps.h"

namespace cobble {

using F = clientcommon::CZELWidgetInfo::Field;

CAppRemoveDlg::CAppRemoveDlg(CCobbleInstallerApp& app, ToolboxServices services)
    : CToolboxProgressDlg(app, std::move(services), "appRemover", kTimerMs, false) {}

void CAppRemoveDlg::OnFirstTick() {
    if (!ReadBothLists(m_app)) {
        // The text is shown exactly as it stands, not loaded from the string table.
        Ask(std::string(kInvalidXmlRemove), platform::ui::MB_OK | platform::ui::MB_ICONWARNING);
        End();
        return;
    }
    // The widget is looked up in the installed list, not the new list.
    const clientcommon::CZELWidgetInfo* widget = FindByGuid(m_app.m_installedWidgets, m_app.m_strGuid);
    if (widget == nullptr) {
        Ask(clientcommon::LoadText(kTextNotInstalled), platform::ui::MB_OK | platform::ui::MB_ICONWARNING);
        End();
        return;
    }
    const std::string name = widget->Get(F::GROUP_NAME);
    if (!clientcommon::IsSafeFileName(name)) {
        // An empty or unsafe name would name the widgets folder itself, or one outside it.
        Ask(clientcommon::LoadTextWith(kTextBadFolderName, name), platform::ui::MB_OK | platform::ui::MB_ICONWARNING);
        End();
        return;
    }
    // The status appears before the question, so the window shows "Removing" while it waits for
    // the answer.
    statusLabel()->setText(QString::fromStdString(clientcommon::LoadTextWith(kTextRemoving, name)));
    if (Ask(clientcommon::LoadTextWith(kTextRemoveQuestion, name),
            platform::ui::MB_YESNO | platform::ui::MB_ICONQUESTION) != platform::ui::IDYES) {
        // A "no" answer ends the window without telling the main program.
        End();
        return;
    }
    if (const platform::Status s = RemoveWidget(m_app, *widget, *m_services.files); !s) {
        // The message gives the widget's name and the reason the removal reported.
        Ask(clientcommon::LoadTextWith(kTextNotRemoved, {name, s.reason()}),
            platform::ui::MB_OK | platform::ui::MB_ICONWARNING);
        End();
        return;
    }
    // The bar runs through once, as the removal is done.
    progressBar()->SetRange64(0, kProgressRange);
    progressBar()->SetStep(1);
    // The bar is set to positions 0, 2, and so on up to 9998, which is 5000 calls in all.
    for (int64_t position = 0; position < kProgressRange; position += 2) {
        progressBar()->SetPos64(position);
    }
    End();
    if (!clientcommon::MainWindowLink::SendToMainWindowClass("ZEL_WIDGET_REMOVE_COMPLETE")) {
        platform::DebugOut("Cobble: ZEL_WIDGET_REMOVE_COMPLETE not delivered\r\n");
    }
}

}  // namespace cobble
