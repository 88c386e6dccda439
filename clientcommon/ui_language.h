// The user-interface language of the update programs: set once from the "Locale" setting before
// any window is made, then every text comes from the program's string resources in that
// language (platform/win/string_table.h, with the resource loader's fallbacks).
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

#include "platform/win/thread_language.h"

namespace clientcommon {

// The language a window text is shown in for a "Locale" setting: 2057 for 0 (unset), else the
// setting itself.
platform::LANGID UiLanguageFor(uint32_t localeSetting);

// Reads "Locale" and makes its language the calling thread's UI language and locale. Returns the
// language in use afterwards. Call on the user-interface thread before making windows.
platform::LANGID SetUiLanguage();

// String resource `id` in the calling thread's UI language; empty when missing.
std::string LoadText(uint32_t id);
// LoadText(id) with its first "%s" replaced by `arg` (the text as it stands without one), or
// its "%s" in turn by `args` (those without a "%s" left are dropped).
std::string LoadTextWith(uint32_t id, std::string_view arg);
std::string LoadTextWith(uint32_t id, std::initializer_list<std::string_view> args);

}  // namespace clientcommon
