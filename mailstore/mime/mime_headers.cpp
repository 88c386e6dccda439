/*
 * Turns the header fields of a parsed MimeMessage into plain values: names and subjects are taken
 * from an encoded word and Base64-decoded when it is marked as UTF-8, address lists are split at
 * commas into name and address, and dates are read field by field into a MimeDateTime with no zone
 * applied. Every lookup goes through MimeMessage::header, so a header name matches in any case and
 * the first field with that name is used.
 */
#include "mailstore/mime/mime_headers.h"

#include <strings.h>

#include "platform/common/utility.h"

namespace {

constexpr std::string_view kWeekdays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
constexpr std::string_view kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
// The marker is searched for anywhere inside the encoded word and must match exactly as written,
// so "UTF-8?B?" does not match and the word is returned undecoded.
constexpr std::string_view kUtf8Base64 = "utf-8?b?";

std::string_view trim(std::string_view s, std::string_view what = " \t\r\n") {
    const size_t first = s.find_first_not_of(what);
    if (first == std::string_view::npos) {
        return {};
    }
    return s.substr(first, s.find_last_not_of(what) - first + 1);
}

std::string base64Decoded(std::string_view text) {
    // Base64 decodes to at most three bytes for every four characters, and the three extra bytes
    // cover a short last group: 10 characters get a 9-byte buffer, which is then cut to the count
    // that Base64Decode returns.
    std::string out(text.size() / 4 * 3 + 3, '\0');
    size_t length = text.size();
    out.resize(CUtility::Base64Decode(reinterpret_cast<uint8_t*>(out.data()), out.size(), text.data(), &length));
    return out;
}

// The text between the first "=?" and the next "?=", decoded when it is UTF-8 Base64; nullopt
// when there is no such pair.
std::optional<std::string> encodedWord(std::string_view text) {
    const size_t open = text.find("=?");
    if (open == std::string_view::npos) {
        return std::nullopt;
    }
    // The search for the close starts after the "=?", so its question mark cannot also count as
    // the start of "?=" in text such as "=?=".
    const size_t close = text.find("?=", open + 2);
    if (close == std::string_view::npos) {
        return std::nullopt;
    }
    const std::string_view inner = text.substr(open + 2, close - open - 2);
    const size_t marker = inner.find(kUtf8Base64);
    if (marker == std::string_view::npos) {
        return std::string(inner);
    }
    return base64Decoded(inner.substr(marker + kUtf8Base64.size()));
}

bool parseNumber(std::string_view text, int& out) {
    // Nine digits at most keeps the value below 1,000,000,000, so it cannot overflow an int.
    // Signs, spaces and empty text fail.
    if (text.empty() || text.size() > 9) {
        return false;
    }
    int v = 0;
    for (char c : text) {
        if (c < '0' || c > '9') {
            return false;
        }
        v = v * 10 + (c - '0');
    }
    out = v;
    return true;
}

template <size_t N>
int nameIndex(std::string_view name, const std::string_view (&names)[N]) {
    for (size_t i = 0; i < N; ++i) {
        // The sizes are compared first, so strncasecmp checks exactly the name's length, and
        // "Sept" or "Ja" never match a three-letter entry.
        if (name.size() == names[i].size() && strncasecmp(name.data(), names[i].data(), name.size()) == 0) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

}  // namespace

std::string MimeSubject(const MimeMessage& message) {
    const std::string* subject = message.header("Subject");
    if (subject == nullptr) {
        return {};
    }
    if (std::optional<std::string> word = encodedWord(*subject)) {
        return *word;
    }
    return *subject;
}

std::vector<MIMEAddress> MimeParseAddressList(std::string_view value) {
    std::vector<MIMEAddress> out;
    size_t start = 0;
    // Using <= instead of < also reads the piece after the last comma: "A <a@x>, b@y" gives "A
    // <a@x>" and " b@y". An empty value gives one empty piece, which is then dropped.
    while (start <= value.size()) {
        size_t comma = value.find(',', start);
        if (comma == std::string_view::npos) {
            comma = value.size();
        }
        const std::string_view piece = value.substr(start, comma - start);
        start = comma + 1;
        MIMEAddress entry;
        const size_t lt = piece.find('<');
        std::string_view before = piece;
        if (lt != std::string_view::npos) {
            const size_t gt = piece.find('>', lt + 1);
            entry.address =
                std::string(trim(piece.substr(lt + 1, (gt == std::string_view::npos ? piece.size() : gt) - lt - 1)));
            before = piece.substr(0, lt);
        } else if (piece.find('@') != std::string_view::npos && piece.find("=?") == std::string_view::npos) {
            entry.address = std::string(trim(piece));
            before = {};
        }
        // An encoded word anywhere in the piece takes priority over the plain text before "<".
        if (std::optional<std::string> word = encodedWord(piece)) {
            entry.name = *word;
        } else {
            entry.name = std::string(trim(trim(before), "\""));
        }
        if (!entry.name.empty() || !entry.address.empty()) {
            out.push_back(std::move(entry));
        }
    }
    return out;
}

std::vector<MIMEAddress> MimeAddressList(const MimeMessage& message, std::string_view headerName) {
    const std::string* value = message.header(headerName);
    return value == nullptr ? std::vector<MIMEAddress>{} : MimeParseAddressList(*value);
}

std::optional<MimeDateTime> MimeParseDate(std::string_view value) {
    // Weekday and comma, then day, month, year and time, single spaces between.
    std::vector<std::string_view> fields;
    size_t start = 0;
    // No more than six fields are cut, so the zone and anything after it stay together in the last
    // field and are never read. Five fields are enough.
    while (start <= value.size() && fields.size() < 6) {
        size_t space = value.find(' ', start);
        if (space == std::string_view::npos) {
            space = value.size();
        }
        fields.push_back(value.substr(start, space - start));
        start = space + 1;
    }
    if (fields.size() < 5) {
        return std::nullopt;
    }
    const std::string_view weekday = fields[0];
    if (weekday.size() < 2 || weekday.back() != ',' ||
        nameIndex(weekday.substr(0, weekday.size() - 1), kWeekdays) < 0) {
        return std::nullopt;
    }
    MimeDateTime t;
    const int month = nameIndex(fields[2], kMonths);
    // A double space leaves an empty field, which parseNumber rejects. The day and year are not
    // range-checked.
    if (!parseNumber(fields[1], t.day) || month < 0 || !parseNumber(fields[3], t.year)) {
        return std::nullopt;
    }
    t.month = month + 1;
    const std::string_view time = fields[4];
    const size_t c1 = time.find(':');
    // For "10:54:16", c1 is 2 and c2 is 5, which gives hour 10, minute 54 and second 16 (the rest
    // after c2). A time with only one colon fails.
    const size_t c2 = c1 == std::string_view::npos ? c1 : time.find(':', c1 + 1);
    if (c2 == std::string_view::npos || !parseNumber(time.substr(0, c1), t.hour) ||
        !parseNumber(time.substr(c1 + 1, c2 - c1 - 1), t.minute) || !parseNumber(time.substr(c2 + 1), t.second)) {
        return std::nullopt;
    }
    return t;
}

std::optional<MimeDateTime> MimeDate(const MimeMessage& message) {
    const std::string* date = message.header("date");
    return date == nullptr ? std::nullopt : MimeParseDate(*date);
}

std::optional<MimeDateTime> MimeReceivedDate(const MimeMessage& message) {
    const std::string* received = message.header("Received");
    if (received == nullptr) {
        return std::nullopt;
    }
    const size_t semicolon = received->find(';');
    if (semicolon == std::string::npos) {
        return std::nullopt;
    }
    std::string_view date = std::string_view(*received).substr(semicolon + 1);
    // When only spaces and tabs follow the ";", find_first_not_of gives npos and min limits the
    // removal to the whole view, so the empty result is rejected by MimeParseDate.
    date.remove_prefix(std::min(date.size(), date.find_first_not_of(" \t")));
    return MimeParseDate(date);
}

std::optional<MimeDateTime> MimeParseReceivedText(std::string_view text) {
    if (text.size() < 15) {
        return std::nullopt;
    }
    MimeDateTime t;
    // Position 8 (the "T") and anything after position 14 are not checked: "20070104T105416Z"
    // gives 2007-01-04 10:54:16.
    if (!parseNumber(text.substr(0, 4), t.year) || !parseNumber(text.substr(4, 2), t.month) ||
        !parseNumber(text.substr(6, 2), t.day) || !parseNumber(text.substr(9, 2), t.hour) ||
        !parseNumber(text.substr(11, 2), t.minute) || !parseNumber(text.substr(13, 2), t.second)) {
        return std::nullopt;
    }
    return t;
}
