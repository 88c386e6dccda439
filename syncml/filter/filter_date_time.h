// A calendar date-time of a filter value or of an item's filtered property, with its validity.
// Parsed from the basic ISO 8601 form SyncML filters use ("20080101T120000", optionally with a
// trailing "Z"), by hand, so no locale can change the result. No time-zone arithmetic: the
// caller decides which zone the values are in (the filter entry keeps whether its text had "Z").
#pragma once

#include <string_view>

struct FilterDateTime {
    int year = 0;    // 1..9999 when valid
    int month = 0;   // 1..12
    int day = 0;     // 1..days of the month (leap years included)
    int hour = 0;    // 0..23
    int minute = 0;  // 0..59
    int second = 0;  // 0..59
    bool valid = false;

    // "yyyymmddThhmmss" at the start of `text` (anything may follow, such as "Z"). The result is
    // invalid when a digit or the "T" is missing, or when the parts do not form a date and time
    // ("2008" alone, month 13, 30 February, hour 24). Never fails otherwise; reads at most the
    // first 15 characters.
    static FilterDateTime Parse(std::string_view text);

    // A valid value from its parts; invalid (with the parts kept) when they do not form a date.
    static FilterDateTime FromParts(int year, int month, int day, int hour, int minute, int second);

    // Chronological order of two valid values: <0, 0, >0. REQUIRES: both valid.
    static int CompareValid(const FilterDateTime& a, const FilterDateTime& b);

    // Same instant, or both invalid (invalid values are all alike).
    bool SameAs(const FilterDateTime& other) const;
};
