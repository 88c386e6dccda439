/*
 * Converts between store file times and the mail manager's time texts. Change keys use local time,
 * date texts use UTC, and MIME calendar times are shifted by a header's zone. format writes the
 * fixed-width digits that both text forms share.
 */
#include "mailstore/mail/mail_time.h"

#include <ctime>

#include "platform/mapi/mapi_tags.h"

namespace {

// "YYYYMMDD" + separator + "HHMMSS" + suffix, written digit by digit: listing formats one change
// key per message, and snprintf's format parsing was a noticeable share of it.
std::string format(const std::tm& tm, char separator, const char* suffix) {
    // Holds at most 16 characters: a five-digit year, five two-digit fields and the separator. The
    // suffix is added to the string, not here.
    char buffer[24];
    char* p = buffer;
    auto digits = [&p](int value, int width) {
        // Fills the field from its right end, one digit at a time, so month 7 at width 2 becomes
        // "07".
        for (int i = width - 1; i >= 0; --i) {
            p[i] = static_cast<char>('0' + value % 10);
            value /= 10;
        }
        p += width;
    };
    const int year = tm.tm_year + 1900;  // 1601..30828 for a FILETIME
    digits(year, year > 9999 ? 5 : 4);
    digits(tm.tm_mon + 1, 2);
    digits(tm.tm_mday, 2);
    *p++ = separator;
    digits(tm.tm_hour, 2);
    digits(tm.tm_min, 2);
    digits(tm.tm_sec, 2);
    std::string out(buffer, p);
    out += suffix;
    return out;
}

}  // namespace

std::string ChangeKeyFromFileTime(mapi::FileTime time) {
    const std::time_t t = static_cast<std::time_t>(mapi::UnixFromFileTime(time));
    std::tm tm{};
    // Uses local time here, so the same file time gives a different key under a different machine
    // zone.
    localtime_r(&t, &tm);
    return format(tm, ':', "");
}

std::string MessageChangeKey(mapi::FileTime lastModified, int32_t messageFlags) {
    std::string key = ChangeKeyFromFileTime(lastModified);
    if ((messageFlags & mapi::MSGFLAG_READ) != 0)
        key += "+S";
    return key;
}

std::string ZuluTextFromFileTime(mapi::FileTime time) {
    const std::time_t t = static_cast<std::time_t>(mapi::UnixFromFileTime(time));
    std::tm tm{};
    gmtime_r(&t, &tm);
    return format(tm, 'T', "Z");
}

std::optional<mapi::FileTime> FileTimeFromUtc(const MimeDateTime& time, long zoneSeconds) {
    // Day 31 passes for any month and second 60 is accepted. timegm normalises both, so 30
    // February comes out as 2 March.
    if (time.year < 1601 || time.year > 9999 || time.month < 1 || time.month > 12 || time.day < 1 || time.day > 31 ||
        time.hour < 0 || time.hour > 23 || time.minute < 0 || time.minute > 59 || time.second < 0 || time.second > 60)
        return std::nullopt;
    std::tm tm{};
    tm.tm_year = time.year - 1900;
    tm.tm_mon = time.month - 1;
    tm.tm_mday = time.day;
    tm.tm_hour = time.hour;
    tm.tm_min = time.minute;
    tm.tm_sec = time.second;
    // The fields are read as UTC, and subtracting the zone gives the true UTC instant: 12:00 at
    // +0200 is stored as 10:00 UTC.
    const std::time_t t = timegm(&tm);
    return mapi::FileTimeFromUnix(static_cast<int64_t>(t) - zoneSeconds);
}

long HeaderZoneSeconds(std::string_view value) {
    // Trims trailing blanks and line ends, so a header value ending in CRLF still yields its zone.
    while (!value.empty() &&
           (value.back() == ' ' || value.back() == '\t' || value.back() == '\r' || value.back() == '\n'))
        value.remove_suffix(1);
    const size_t space = value.find_last_of(" \t");
    const std::string_view zone = space == std::string_view::npos ? value : value.substr(space + 1);
    // Only a sign plus four digits counts. "+0530" gives 19800 and "-0800" gives -28800, while a
    // value ending in "(PST)" or "GMT" gives 0.
    if (zone.size() != 5 || (zone[0] != '+' && zone[0] != '-'))
        return 0;
    for (size_t i = 1; i < 5; ++i) {
        if (zone[i] < '0' || zone[i] > '9')
            return 0;
    }
    const long hours = (zone[1] - '0') * 10 + (zone[2] - '0');
    const long minutes = (zone[3] - '0') * 10 + (zone[4] - '0');
    const long seconds = hours * 3600 + minutes * 60;
    return zone[0] == '-' ? -seconds : seconds;
}
