// saltmarsh: the e-mail sync program. Started by the main program with "WND:<handle>" (its
// window); started alone it has no parent, shows itself and closes on its own.
#include <QApplication>
#include <QStringList>
#include <cstdio>
#include <memory>

#include "mailsync/core/frame_protocol.h"
#include "mailsync/ui/main_frame.h"
#include "mailsync/ui/texts.h"
#include "platform/dump/crash_handler.h"
#include "platform/ui/skin_manager.h"
#include "platform/ui/thread_locale_ex.h"
#include "platform/win/registry.h"
#include "platform/win/string_table.h"
#include "platform/win/suite_messages.h"

namespace {

// The fallback language. It is passed to InstallProgramStrings and used by uiLanguage when the
// Locale setting is absent or the table cannot resolve it.
constexpr platform::LCID kDefaultLocale = 2057;

// The "Locale" setting when the texts have that language, else 2057.
platform::LCID uiLanguage(const platform::StringTable& strings) {
    const auto key = platform::RegistryKey::Open(platform::Hive::kCurrentUser, "Software\\Orvane\\Zelwork\\Setting");
    // A missing key and a missing Locale value both fall back to 2057 before the table is asked.
    const uint32_t locale = key ? key->readDword("Locale").value_or(kDefaultLocale) : kDefaultLocale;
    return strings.resolve(static_cast<platform::LANGID>(locale)) != 0 ? locale : kDefaultLocale;
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    std::unique_ptr<platform::StringTable> strings;
    // Strings are installed before anything else because uiLanguage needs the table; a failure
    // here can only be reported on stderr.
    if (const platform::Status s = platform::InstallProgramStrings("saltmarsh", kDefaultLocale, strings); !s) {
        std::fprintf(stderr, "saltmarsh: %s\n", s.reason().c_str());
        return 1;
    }
    platform::ui::SetThreadLocaleEx(uiLanguage(*strings));
    platform::RegisterSuiteMessages();
    platform::RegisterCrashHandler("ZEL", "Saltmarsh");
    platform::ui::InitZELSkinManager(platform::ui::DefaultSkinFile());

    // The arguments are joined with blanks into one string for MainWindowFromCommandLine to read
    // the parent window from.
    const platform::HWND mainWindow =
        saltmarsh::MainWindowFromCommandLine(QCoreApplication::arguments().join(QLatin1Char(' ')).toStdString());
    saltmarsh::WindowMessenger messenger;
    saltmarsh::CMainFrame frame(mainWindow, saltmarsh::ViewServices::Host(), messenger);
    frame.view()->initialUpdate();
    // The event loop runs whether or not the frame is shown.
    if (frame.protocol().mayShow()) {
        frame.show();
    }
    const int code = app.exec();
    // The installed table is cleared before `strings` is destroyed when main returns.
    platform::InstallStringTable(nullptr);
    return code;
}
