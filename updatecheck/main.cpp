// watchtower: the live-update checker. The main program starts it with "WND:<its window>"; it
// checks the update server and the widget web service, shows what can be updated and hands
// over to the updaters. One instance at a time (the mutex "WATCHTOWER").
//
// Exit status: 0 after Close (or when another instance runs), 18 after Escape, 1 when its
// texts cannot be loaded.
#include <QApplication>
#include <cstdio>
#include <memory>

#include "clientcommon/command_line.h"
#include "clientcommon/ui_language.h"
#include "platform/dump/crash_handler.h"
#include "platform/ui/skin_manager.h"
#include "platform/ui/wnd_shadow.h"
#include "platform/win/named_mutex.h"
#include "platform/win/string_table.h"
#include "updatecheck/core/watchtower_app.h"
#include "updatecheck/ui/watchtower_dlg.h"

namespace {

constexpr platform::LANGID kDefaultLanguage = 2057;

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    platform::RegisterCrashHandler("ZEL", "MAIN_Update_Checker");
    platform::NamedMutex mutex = platform::NamedMutex::Create("WATCHTOWER");
    if (!mutex.owned()) {
        std::fprintf(stderr, "watchtower: %s\n",
                     mutex.outcome() == platform::NamedMutex::Outcome::kAlreadyExists
                         ? "another instance runs"
                         : ("cannot take the mutex WATCHTOWER: " + mutex.reason()).c_str());
        return 0;
    }

    std::unique_ptr<platform::StringTable> strings;
    if (const platform::Status s = platform::InstallProgramStrings("watchtower", kDefaultLanguage, strings); !s) {
        std::fprintf(stderr, "watchtower: %s\n", s.reason().c_str());
        return 1;
    }
    clientcommon::SetUiLanguage();
    platform::ui::InitZELSkinManager(platform::ui::DefaultSkinFile());
    platform::ui::CWndShadow::Initialize();

    watchtower::CWatchtowerApp state;
    state.LoadSettings();
    if (!state.CreateLiveUpdateFolder()) {
        std::fprintf(stderr, "watchtower: cannot create %s\n", state.m_strLiveUpdateFolder.c_str());
    }
    state.m_hMainWindow =
        clientcommon::MainProgramWindow(clientcommon::SplitCommandLine(clientcommon::JoinArguments(argc, argv)));

    int code = 0;
    {
        watchtower::CWatchtowerDlg dialog(state);
        dialog.show();
        dialog.StartCheck();
        code = app.exec();
    }
    platform::InstallStringTable(nullptr);
    return code;
}
