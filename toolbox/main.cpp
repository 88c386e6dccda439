// cobble: the toolbox installer. The main program starts it in one mode -- "-SEARCHMODE" (which
// widgets exist that are not installed), "-INSTALLMODE GUID=<guid>" (install one of them),
// "-REMOVEMODE GUID=<guid>" (remove an installed one) -- with "WND:<its window>". Each mode runs
// once at a time (its own mutex), ends by telling the main program's window, and exits.
//
// Exit status: 0; 1 when its texts cannot be loaded.
#include <QApplication>
#include <QTimer>
#include <cstdio>
#include <memory>

#include "clientcommon/command_line.h"
#include "clientcommon/ui_language.h"
#include "platform/dump/crash_handler.h"
#include "platform/ui/skin_manager.h"
#include "platform/ui/zel_message_box.h"
#include "platform/win/named_mutex.h"
#include "platform/win/string_table.h"
#include "platform/win/window_messages.h"
#include "toolbox/core/cobble_app.h"
#include "toolbox/core/texts.h"
#include "toolbox/ui/app_installer.h"
#include "toolbox/ui/app_remove_dlg.h"
#include "toolbox/ui/cobble_installer_dlg.h"

namespace {

constexpr platform::LANGID kDefaultLanguage = 2057;

// Runs the mode's window until it ends the program.
int runMode(cobble::CCobbleInstallerApp& state, cobble::CobbleMode mode) {
    if (mode == cobble::CobbleMode::kSearch) {
        cobble::CCobbleInstallerDlg search(state);
        QTimer::singleShot(0, &search, [&search] { search.Start(); });
        return platform::RunMessageLoop();
    }
    platform::ui::InitZELSkinManager(platform::ui::DefaultSkinFile());
    std::unique_ptr<cobble::CToolboxProgressDlg> window;
    if (mode == cobble::CobbleMode::kInstall) {
        window = std::make_unique<cobble::CAppInstaller>(state);
    } else {
        window = std::make_unique<cobble::CAppRemoveDlg>(state);
    }
    window->Start();
    return platform::RunMessageLoop();
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    std::unique_ptr<platform::StringTable> strings;
    if (const platform::Status s = platform::InstallProgramStrings("cobble", kDefaultLanguage, strings); !s) {
        std::fprintf(stderr, "cobble: %s\n", s.reason().c_str());
        return 1;
    }
    clientcommon::SetUiLanguage();
    cobble::CCobbleInstallerApp state;
    state.LoadSettings();
    if (!state.CreateWidgetsFolder()) {
        std::fprintf(stderr, "cobble: cannot create %s\n", state.m_strWidgetsFolder.c_str());
    }
    const cobble::CobbleArgs args =
        cobble::ParseCobbleArgs(clientcommon::SplitCommandLine(clientcommon::JoinArguments(argc, argv)));
    state.TakeArgs(args);
    int code = 0;
    if (args.mode == cobble::CobbleMode::kNone) {
        platform::ui::ZELMessageBox(nullptr, std::string(cobble::kInvalidModeParam), {});
    } else {
        const cobble::ModeIdentity identity = cobble::IdentityOf(args.mode);
        platform::RegisterCrashHandler("ZEL", identity.crashName);
        platform::NamedMutex mutex = platform::NamedMutex::Create(identity.mutexName);
        if (mutex.owned()) {
            code = runMode(state, args.mode);
        } else {
            std::fprintf(
                stderr, "cobble: %s\n",
                mutex.outcome() == platform::NamedMutex::Outcome::kAlreadyExists
                    ? "another toolbox installer runs in this mode"
                    : (std::string("cannot take the mutex ") + identity.mutexName + ": " + mutex.reason()).c_str());
        }
    }
    platform::InstallStringTable(nullptr);
    return code;
}
