// Conversions between the text forms the system meets: UTF-8 (our text), UTF-16 (archive
// strings and "characters" of the Windows-era formats) and legacy code pages of stored mail.
// The ANSI code page is UTF-8 on Linux, so ANSI conversions are lossless; callers still go
// through AnsiToUtf8/Utf8ToAnsi so the data flow reads as the system describes it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

// Code page number meaning "the system default" (the ANSI code page, UTF-8 here).
inline constexpr int kDefaultCodePage = -1;
inline constexpr int kCodePageUtf8 = 65001;

// Strict UTF-8 (platform/text/utf8.h): no overlong forms, surrogates or values past U+10FFFF.
bool IsValidUtf8(std::string_view bytes);

// Decodes UTF-8; every invalid sequence becomes U+FFFD, so the result is always well formed.
std::u16string Utf8ToUtf16(std::string_view utf8);
// Encodes UTF-16; an unpaired surrogate becomes U+FFFD.
std::string Utf16ToUtf8(std::u16string_view utf16);

// Invalid UTF-8 sequences replaced by U+FFFD; valid text comes back unchanged.
std::string RepairUtf8(std::string_view bytes);

// The ANSI code page is UTF-8 here: both are RepairUtf8 / identity.
std::string AnsiToUtf8(std::string_view ansi);
std::string Utf8ToAnsi(std::string_view utf8);

// Converts bytes in a Windows code page (1252, 932, 936, 949, 950, 1250..1258, 2859x,
// 20127, 20866, 21866, 50220, 51932, 51949, 54936, 1200, 1201, 65001, or kDefaultCodePage)
// to UTF-8. Returns false for an unknown code page or bytes that are not valid in it;
// `out` is then unspecified.
[[nodiscard]] bool CodePageToUtf8(std::string_view bytes, int codePage, std::string& out);

}  // namespace platform
