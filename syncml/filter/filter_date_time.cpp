/*
 * Reads the compact date-time form and checks that its parts make a real calendar date and time.
 * Parse reads the digits, FromParts judges validity, and CompareValid and SameAs order or match
 * the results.
 */
#include "syncml/filter/filter_date_time.h"

#include <array>
#include <tuple>

namespace {

bool IsLeapYear(int year) {
    // Gregorian rule: 2008 and 2000 are leap years, 1900 is not.
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int DaysInMonth(int year, int month) {
    static constexpr std::array<int, 12> kDays = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // month must be 1..12 or kDays is read out of range; FromParts calls this only after its own
    // month tests pass.
    return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

// Reads `count` decimal digits at `pos`; false when one is missing.
bool ReadDigits(std::string_view text, size_t pos, size_t count, int& out) {
    // On failure `out` is left unchanged, so Parse keeps 0 for any part it could not read.
    if (text.size() < pos + count) {
        return false;
    }
    int value = 0;
    for (size_t i = pos; i < pos + count; ++i) {
        if (text[i] < '0' || text[i] > '9') {
            return false;
        }
        value = value * 10 + (text[i] - '0');
    }
    out = value;
    return true;
}

}  // namespace

FilterDateTime FilterDateTime::FromParts(int year, int month, int day, int hour, int minute, int second) {
    FilterDateTime dt;
    dt.year = year;
    dt.month = month;
    dt.day = day;
    dt.hour = hour;
    dt.minute = minute;
    dt.second = second;
    dt.valid = year >= 1 && year <= 9999 && month >= 1 && month <= 12 && day >= 1 && day <= DaysInMonth(year, month) &&
               hour >= 0 && hour <= 23 && minute >= 0 && minute <= 59 && second >= 0 && second <= 59;
    return dt;
}

FilterDateTime FilterDateTime::Parse(std::string_view text) {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    // Testing the size before text[8] keeps the "T" test inside the string.
    const bool complete = ReadDigits(text, 0, 4, year) && ReadDigits(text, 4, 2, month) &&
                          ReadDigits(text, 6, 2, day) && text.size() > 8 && text[8] == 'T' &&
                          ReadDigits(text, 9, 2, hour) && ReadDigits(text, 11, 2, minute) &&
                          ReadDigits(text, 13, 2, second);
    FilterDateTime dt = FromParts(year, month, day, hour, minute, second);
    // The parts are kept either way: "20080230T120000" is complete but day 30 of February, so
    // FromParts has already marked it invalid.
    dt.valid = dt.valid && complete;
    return dt;
}

int FilterDateTime::CompareValid(const FilterDateTime& a, const FilterDateTime& b) {
    // Tuples compare from year down to second, so (2008, 1, 31, ...) sorts before (2008, 2, 1,
    // ...), which is chronological order.
    const auto ka = std::tie(a.year, a.month, a.day, a.hour, a.minute, a.second);
    const auto kb = std::tie(b.year, b.month, b.day, b.hour, b.minute, b.second);
    if (ka < kb) {
        return -1;
    }
    return ka == kb ? 0 : 1;
}

bool FilterDateTime::SameAs(const FilterDateTime& other) const {
    if (!valid || !other.valid) {
        return valid == other.valid;
    }
    return CompareValid(*this, other) == 0;
}
