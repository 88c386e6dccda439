// tidewater: the widget updater. The live-update checker starts it (directly, or through the
// main program, which closes for it) without arguments; it asks the widget service which
// installed widgets have newer versions, lets the user tick the ones to update, downloads,
// installs and records them, and shows a summary. One instance at a time (the mutex
// "ZEL_APP_UPDATE"). Every run ends by starting the main program again -- also a run that ends
// at once because another updater runs.
//
// Exit status: 0; 1 when its texts cannot be loaded.
#include <QApplication>
#include <QTimer>
#include <cstdio>
#include <memory>

#include "appupdate/core/tidewater_app.h"
#include "appupdate/ui/tidewater_dlg.h"
#include "clientcommon/ui_language.h"
#include "platform/dump/crash_handler.h"
#include "platform/ui/skin_manager.h"
#include "platform/win/named_mutex.h"
#include "platform/win/string_table.h"

namespace {

constexpr platform::LANGID kDefaultLanguage = 2057;

// The updater's run while it holds the mutex: 0, or 1 when its texts cannot be loaded.
int runWizard(tidewater::CTidewaterApp& state) {
    std::unique_ptr<platform::StringTable> strings;
    if (const platform::Status s = platform::InstallProgramStrings("tidewater", kDefaultLanguage, strings); !s) {
        std::fprintf(stderr, "tidewater: %s\n", s.reason().c_str());
        return 1;
    }
    platform::ui::InitZELSkinManager(platform::ui::DefaultSkinFile());
    clientcommon::SetUiLanguage();
    if (!state.CreateUpdateFolder()) {
        std::fprintf(stderr, "tidewater: cannot create %s\n", state.m_strUpdateFolder.c_str());
    }
    {
        tidewater::CTidewaterDlg wizard(state);
        QTimer::singleShot(0, &wizard, [&wizard] { wizard.Start(); });
        wizard.exec();
    }
    platform::InstallStringTable(nullptr);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    platform::RegisterCrashHandler("ZEL", "Widget_Update");
    tidewater::CTidewaterApp state;
    state.LoadSettings();
    int code = 0;
    {
        platform::NamedMutex mutex = platform::NamedMutex::Create("ZEL_APP_UPDATE");
        if (mutex.owned()) {
            code = runWizard(state);
        } else {
            std::fprintf(stderr, "tidewater: %s\n",
                         mutex.outcome() == platform::NamedMutex::Outcome::kAlreadyExists
                             ? "another updater runs"
                             : ("cannot take the mutex ZEL_APP_UPDATE: " + mutex.reason()).c_str());
        }
    }
    if (const platform::Status s = state.RestartMainProgram(); !s) {
        std::fprintf(stderr, "tidewater: the main program was not started again: %s\n", s.reason().c_str());
    }
    return code;
}
