// Text helpers of the filter code: case folding for the "i" operators and the decimal numbers
// of filter values. Pure functions, thread-safe, independent of the process locale.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// `text` (UTF-8) with its capital letters made small, for the case-insensitive operators.
// Covered: ASCII, Latin-1 Supplement, Latin Extended-A, basic Greek (with the tonos capitals)
// and basic Cyrillic (with the Ѐ..Џ row) — the scripts mail subjects and addresses carry in
// practice. Other characters, and bytes that are not valid UTF-8, are copied unchanged, so a
// comparison of two folded texts never fails on bad input. Folding is one to one per
// character (no "ß" → "ss" expansion).
std::string FilterLowerCase(std::string_view text);

// The decimal integer at the start of `text`: leading spaces and tabs skipped, an optional
// sign, then digits up to the first non-digit. No digits gives 0; values past the int64 range
// saturate at its ends. Reads each character at most once.
int64_t FilterParseDecimal(std::string_view text);

// FilterParseDecimal clamped to 0..UINT32_MAX (sizes and counts: a negative size is 0).
uint32_t FilterParseUnsigned(std::string_view text);
