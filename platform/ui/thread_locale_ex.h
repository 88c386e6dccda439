// SetThreadLocaleEx: the calling thread's locale and user-interface language in one call, as
// the programs set them from their "Locale" setting before they make any window. Texts loaded
// afterwards on this thread (LoadResourceString) are in that language.
#pragma once

#include "platform/win/thread_language.h"

namespace platform::ui {

// False (and nothing changes) for 0.
bool SetThreadLocaleEx(LCID locale);

}  // namespace platform::ui
