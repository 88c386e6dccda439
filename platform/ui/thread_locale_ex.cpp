/*
 * Sets the thread locale, and only if that succeeds, the thread's UI language.
 */
#include "platform/ui/thread_locale_ex.h"

namespace platform::ui {

bool SetThreadLocaleEx(LCID locale) {
    if (!SetThreadLocale(locale)) {
        return false;
    }
    SetThreadUILanguage(locale);
    return true;
}

}  // namespace platform::ui
