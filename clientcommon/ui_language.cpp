#include "clientcommon/ui_language.h"

#include "clientcommon/suite_settings.h"
#include "platform/win/string_table.h"

namespace clientcommon {

platform::LANGID UiLanguageFor(uint32_t localeSetting) {
    return localeSetting == 0 ? 2057 : localeSetting;
}

platform::LANGID SetUiLanguage() {
    platform::LANGID language = UiLanguageFor(LocaleSetting());
    // The UI language call answers with the language it took; that one is used from here on.
    if (const platform::LANGID taken = platform::SetThreadUILanguage(language); taken != 0) {
        language = taken;
    }
    platform::SetThreadLocale(language);
    return language;
}

std::string LoadText(uint32_t id) {
    return platform::LoadResourceString(id);
}

std::string LoadTextWith(uint32_t id, std::string_view arg) {
    return LoadTextWith(id, {arg});
}

std::string LoadTextWith(uint32_t id, std::initializer_list<std::string_view> args) {
    std::string text = LoadText(id);
    size_t from = 0;
    for (std::string_view arg : args) {
        const size_t at = text.find("%s", from);
        if (at == std::string::npos) {
            break;
        }
        text.replace(at, 2, arg);
        from = at + arg.size();  // an argument holding "%s" is never filled in itself
    }
    return text;
}

}  // namespace clientcommon
