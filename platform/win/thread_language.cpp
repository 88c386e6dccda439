/*
 * Keeps each thread's UI language and locale in thread_local variables, both starting at
 * kDefaultUiLanguage. Setters refuse 0 and leave the previous value in place.
 */
#include "platform/win/thread_language.h"

namespace platform {
namespace {

thread_local LANGID t_uiLanguage = kDefaultUiLanguage;
thread_local LCID t_locale = kDefaultUiLanguage;

}  // namespace

LANGID SetThreadUILanguage(LANGID language) {
    if (language == 0) {
        return 0;
    }
    t_uiLanguage = language;
    return language;
}

LANGID GetThreadUILanguage() {
    return t_uiLanguage;
}

bool SetThreadLocale(LCID locale) {
    if (locale == 0) {
        return false;
    }
    t_locale = locale;
    return true;
}

LCID GetThreadLocale() {
    return t_locale;
}

}  // namespace platform
