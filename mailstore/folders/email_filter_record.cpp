/*
 * Converts between local calendar times and OLE Automation dates through a day count from
 * 1970-01-01, shifted so that 30 December 1899 becomes day 0. The shift is computed once at
 * start-up from the same day count.
 */
#include "mailstore/folders/email_filter_record.h"

#include <cmath>

namespace {

// Day numbers of the OLE date range: 1 January 100 and 31 December 9999.
constexpr long kOleFirstDay = -657434;
constexpr long kOleLastDay = 2958465;

// Days from 1970-01-01 to the civil date (proleptic Gregorian).
long daysFromCivil(long y, long m, long d) {
    // Counting years from March puts 29 February at the end of a year. Check: 1970-01-01 gives y
    // 1969, era 4, yoe 369, doy 306, doe 135080, and 4 * 146097 + 135080 - 719468 = 0.
    y -= m <= 2 ? 1 : 0;
    const long era = (y >= 0 ? y : y - 399) / 400;
    const long yoe = y - era * 400;
    const long doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

const long kOleEpochFromUnix = daysFromCivil(1899, 12, 30);

}  // namespace

long OleDateToday() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return daysFromCivil(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday) - kOleEpochFromUnix;
}

double OleDateFromLocal(int year, int month, int day, int hour, int minute, int second, int32_t* status) {
    const bool valid = year >= 100 && year <= 9999 && month >= 1 && month <= 12 && day >= 1 && day <= 31;
    if (status != nullptr) {
        *status = valid ? kOleDateValid : kOleDateInvalid;
    }
    if (!valid) {
        return 0;
    }
    const long days = daysFromCivil(year, month, day) - kOleEpochFromUnix;
    // Example: 29 December 1899 06:00 gives days -1 and fraction 0.25, so the result is -1.25.
    const double fraction = (hour * 3600.0 + minute * 60.0 + second) / 86400.0;
    // Before the epoch the fraction still counts forward from the day's midnight.
    return days >= 0 ? days + fraction : days - fraction;
}

double OleDateFromTime(std::time_t time, int32_t* status) {
    std::tm local{};
    if (localtime_r(&time, &local) == nullptr) {
        if (status != nullptr) {
            *status = kOleDateInvalid;
        }
        return 0;
    }
    return OleDateFromLocal(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min,
                            local.tm_sec, status);
}

bool OleDateDay(double oleDate, long* day) {
    if (!std::isfinite(oleDate) || oleDate < kOleFirstDay - 1 || oleDate >= kOleLastDay + 1) {
        return false;
    }
    *day = static_cast<long>(std::trunc(oleDate));
    // Truncating toward zero keeps the day of a date before the epoch: -1.25 gives day -1. This
    // range check rejects a value such as -657435.0, which passes the first test.
    return *day >= kOleFirstDay && *day <= kOleLastDay;
}
