// The thread's user-interface language and locale, as Windows keeps them per thread: a
// language identifier (LCID / LANGID, e.g. 1033 English (US), 2057 English (UK), 1042 Korean).
// String resources are looked up in the calling thread's UI language (string_table.h).
// Every thread starts with 1033 until its program sets another.
#pragma once

#include <cstdint>

namespace platform {

using LANGID = uint32_t;
using LCID = uint32_t;

inline constexpr LANGID kDefaultUiLanguage = 1033;

// Sets the calling thread's UI language and returns it (0 is refused: the language stays as it
// was and 0 is returned).
LANGID SetThreadUILanguage(LANGID language);
LANGID GetThreadUILanguage();

// The calling thread's locale (formats, sorting). Returns false for 0.
bool SetThreadLocale(LCID locale);
LCID GetThreadLocale();

// The primary language of an identifier (its low 10 bits): 2057 and 1033 are both English (9).
inline constexpr uint32_t PrimaryLanguage(LANGID language) {
    return language & 0x3FF;
}

}  // namespace platform
