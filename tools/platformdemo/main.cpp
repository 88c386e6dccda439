// The platform demo: a skinned dialog with an image button and its drop shadow, started once
// per session; a second start hands over to the first and ends.
//
//   platformdemo [--lang LCID] [--shadow]
//
// --lang picks the texts' language (1033 English, 1042 Korean; default: the "Locale" setting);
// --shadow sets the user's "EnableShadow" to 1 first. Lines on stdout tell what happened:
// "ready <window>", "handed over to <window>", "hand-over from <pid>".
#include <QApplication>
#include <cstdio>
#include <cstring>
#include <memory>

#include "platform/dump/crash_handler.h"
#include "platform/ui/skin_manager.h"
#include "platform/ui/thread_locale_ex.h"
#include "platform/ui/wnd_shadow.h"
#include "platform/win/registry.h"
#include "platform/win/string_table.h"
#include "tools/platformdemo/demo_dialog.h"
#include "tools/platformdemo/demo_start.h"

namespace {

constexpr const char* kSettingKey = "Software\\Orvane\\Zelwork\\Setting";

platform::LCID languageFrom(int argc, char** argv) {
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "--lang") == 0) {
            return static_cast<platform::LCID>(std::strtoul(argv[i + 1], nullptr, 10));
        }
    }
    const auto key = platform::RegistryKey::Open(platform::Hive::kCurrentUser, kSettingKey);
    const uint32_t locale = key ? key->readDword("Locale").value_or(0) : 0;
    return locale != 0 ? locale : 2057;
}

bool hasFlag(int argc, char** argv, const char* flag) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], flag) == 0) {
            return true;
        }
    }
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    platform::RegisterCrashHandler("ZEL", "PlatformDemo");
    platform::ui::SetThreadLocaleEx(languageFrom(argc, argv));

    platformdemo::DemoStart start = platformdemo::BeginDemoStart();
    switch (start.kind) {
        case platformdemo::DemoStart::Kind::kHandedOver:
            std::printf("handed over to %u\n", start.running);
            return 0;
        case platformdemo::DemoStart::Kind::kNotReached:
        case platformdemo::DemoStart::Kind::kFailed:
            std::fprintf(stderr, "platformdemo: already running (%s)\n", start.reason.c_str());
            return 1;
        case platformdemo::DemoStart::Kind::kFirst:
            break;
    }

    if (hasFlag(argc, argv, "--shadow")) {
        if (auto key = platform::RegistryKey::Create(platform::Hive::kCurrentUser, kSettingKey)) {
            if (!key->writeDword("EnableShadow", 1)) {
                std::fprintf(stderr, "platformdemo: cannot write EnableShadow\n");
            }
        }
    }
    std::unique_ptr<platform::StringTable> strings;
    if (const platform::Status s = platform::StringTable::Load(":/zel/strings", "platformdemo", strings); !s) {
        std::fprintf(stderr, "platformdemo: %s\n", s.reason().c_str());
        return 1;
    }
    platform::InstallStringTable(strings.get());
    platform::ui::InitZELSkinManager(platform::ui::DefaultSkinFile());

    platformdemo::CDemoDialog dialog;
    dialog.SetHandOverListener([](long pid) {
        std::printf("hand-over from %ld\n", pid);
        std::fflush(stdout);
    });
    platform::ui::CWndShadow shadow;
    shadow.Create(&dialog);
    dialog.show();
    std::printf("ready %u\n", dialog.GetSafeHwnd());
    std::fflush(stdout);
    dialog.exec();  // Close, Escape, the caption's close button or WM_CLOSE end it
    platform::InstallStringTable(nullptr);
    return 0;
}
