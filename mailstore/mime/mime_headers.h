// Reading the header fields of a parsed message the way the mail store stores them: the
// subject, address lists, dates and the phone's received text.
// All functions are pure and reentrant.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "mailstore/mime/mime_address.h"
#include "mailstore/mime/mime_message.h"

// A calendar time as it stands in a header (no zone applied).
struct MimeDateTime {
    int year = 0;
    int month = 0;  // 1..12
    int day = 0;
    int hour = 0;
    int minute = 0;
    int second = 0;

    bool operator==(const MimeDateTime&) const = default;
};

// The "Subject" header: when it holds "=?" and "?=", only the text between the first "=?" and
// the first "?=" after it is kept, and when that starts with "utf-8?b?" (exact case) the rest
// is Base64-decoded. Otherwise the header as it stands. Empty when absent.
std::string MimeSubject(const MimeMessage& message);

// The entries of an address header ("from", "To", "Cc", "bcc"): split at ","; the address is
// between "<" and ">" (a piece without "<" that holds "@" is a bare address); the name is the
// text between "=?" and "?=" (Base64-decoded when it holds "utf-8?b?"), else the text before
// "<" without white space and surrounding quotes. Pieces with neither are dropped.
std::vector<MIMEAddress> MimeAddressList(const MimeMessage& message, std::string_view headerName);
std::vector<MIMEAddress> MimeParseAddressList(std::string_view value);

// "Thu, 04 Jan 2007 10:54:16 +0900": weekday, comma, day, month, year, "%d:%d:%d", separated
// by single spaces; names compared case-insensitively; the zone is ignored. nullopt when the
// text has another shape (a date without weekday and comma gives no usable time).
std::optional<MimeDateTime> MimeParseDate(std::string_view value);
// The "date" header through MimeParseDate.
std::optional<MimeDateTime> MimeDate(const MimeMessage& message);
// The date after the first ";" of the first "Received" header (leading spaces and tabs
// skipped); nullopt without the header, the ";" or a usable date.
std::optional<MimeDateTime> MimeReceivedDate(const MimeMessage& message);

// The phone's received text "%04d%02d%02dT%02d%02d%02dZ" read by position (year 0-3, month
// 4-5, day 6-7, hour 9-10, minute 11-12, second 13-14), taken as it stands. nullopt when the
// text is shorter or a field is not all digits.
std::optional<MimeDateTime> MimeParseReceivedText(std::string_view text);
