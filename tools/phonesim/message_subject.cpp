/*
 * Extracts the Subject header from a raw message and turns it into display text. MessageSubject
 * first scans the header block line by line, collecting the Subject line and its folded
 * continuation lines. It then splits the value at spaces and tabs and passes each token to
 * decodeWord. decodeWord recognises an RFC 2047 encoded word, undoes its B or Q encoding and
 * converts its charset to UTF-8. Plain tokens are copied as they are, and the joined result passes
 * through RepairUtf8.
 */
#include "tools/phonesim/message_subject.h"

#include <cctype>

#include "platform/common/utility.h"
#include "platform/text/hex.h"
#include "platform/win/text_codec.h"

namespace phonesim {

namespace {

// Each byte goes through unsigned char before tolower, so bytes above 0x7F are not passed as
// negative values.
std::string lower(std::string s) {
    for (char& c : s) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return s;
}

// Callers treat a negative result as "not a hex digit".
int hexValue(char c) {
    return platform::text::HexValue(c);
}

// One encoded word's text ("=?charset?enc?text?="), decoded to UTF-8; false when it is not one.
bool decodeWord(std::string_view word, std::string& out) {
    if (word.size() < 8 || word.substr(0, 2) != "=?" || word.substr(word.size() - 2) != "?=") {
        return false;
    }
    const std::string_view inner = word.substr(2, word.size() - 4);
    const size_t q1 = inner.find('?');
    // q1 is the '?' that ends the charset. Exactly one encoding character must follow it, and then
    // another '?'. For example, an inner part "utf-8?B?abc" splits into charset "utf-8", encoding
    // 'B' and text "abc".
    if (q1 == std::string_view::npos || q1 + 2 >= inner.size() || inner[q1 + 2] != '?') {
        return false;
    }
    std::string charset = lower(std::string(inner.substr(0, q1)));
    // The charset is lowercased so the comparisons below also match "ISO-8859-1". For example,
    // "utf-8*en" becomes "utf-8".
    if (const size_t star = charset.find('*'); star != std::string::npos) {
        charset.resize(star);  // RFC 2231 language suffix
    }
    const char encoding = static_cast<char>(std::toupper(static_cast<unsigned char>(inner[q1 + 1])));
    const std::string_view text = inner.substr(q1 + 3);
    std::string bytes;
    if (encoding == 'B') {
        // Base64 output is never longer than its input, so a buffer the size of the text is
        // enough. It is then shrunk to the length Base64Decode returns.
        bytes.resize(text.size());
        size_t length = text.size();
        bytes.resize(
            CUtility::Base64Decode(reinterpret_cast<uint8_t*>(bytes.data()), bytes.size(), text.data(), &length));
    } else if (encoding == 'Q') {
        for (size_t i = 0; i < text.size(); ++i) {
            // '_' stands for a space. "=" followed by two hex digits is that byte: "=E9" gives 14
            // × 16 + 9 = 233. Anything else, including an '=' without two hex digits, is copied as
            // it is.
            if (text[i] == '_') {
                bytes += ' ';
            } else if (text[i] == '=' && i + 2 < text.size() && hexValue(text[i + 1]) >= 0 &&
                       hexValue(text[i + 2]) >= 0) {
                bytes += static_cast<char>(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2]));
                i += 2;
            } else {
                bytes += text[i];
            }
        }
    } else {
        return false;
    }
    // ISO-8859-1 bytes are code points U+0000 to U+00FF, so each byte of 0x80 or above becomes two
    // UTF-8 bytes. For example, 0xE9 becomes 0xC3 (0xC0 | 3) followed by 0xA9 (0x80 | 0x29).
    if (charset == "iso-8859-1" || charset == "latin1" || charset == "iso8859-1") {
        for (unsigned char c : bytes) {
            if (c < 0x80) {
                out += static_cast<char>(c);
            } else {
                out += static_cast<char>(0xC0 | (c >> 6));
                out += static_cast<char>(0x80 | (c & 0x3F));
            }
        }
    } else {
        // Every other charset, UTF-8 and US-ASCII included, is taken as UTF-8, with invalid
        // sequences repaired.
        out += platform::RepairUtf8(bytes);
    }
    return true;
}

}  // namespace

std::string MessageSubject(std::string_view mime) {
    // The header block ends at the first empty line.
    std::string value;
    bool inSubject = false;
    size_t pos = 0;
    while (pos < mime.size()) {
        size_t end = mime.find('\n', pos);
        if (end == std::string_view::npos) {
            end = mime.size();
        }
        std::string_view line = mime.substr(pos, end - pos);
        pos = end + 1;
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        if (line.empty()) {
            break;
        }
        // A line starting with a space or tab continues the header above it. It is appended, its
        // leading white space included, only while inside Subject.
        if (line[0] == ' ' || line[0] == '\t') {
            if (inSubject) {
                value += std::string(line);  // folded continuation
            }
            continue;
        }
        // The first new header after Subject ends the value, so only the first Subject header is
        // used.
        if (inSubject) {
            break;
        }
        // The prefix is compared case-insensitively, so "SUBJECT:" also matches. The value keeps
        // everything after the colon, including the leading space, which is trimmed at the end.
        if (line.size() >= 8 && lower(std::string(line.substr(0, 8))) == "subject:") {
            inSubject = true;
            value = std::string(line.substr(8));
        }
    }
    // Decode encoded words; white space between two adjacent encoded words disappears.
    std::string out;
    size_t i = 0;
    // White space waits in pendingSpace until the next token decides its fate. For example,
    // "=?a?Q?x?= =?a?Q?y?=" gives "xy", but "Re: =?a?Q?x?=" keeps its space. Trailing white space
    // is never emitted.
    bool lastWasEncoded = false;
    std::string pendingSpace;
    while (i < value.size()) {
        if (value[i] == ' ' || value[i] == '\t') {
            pendingSpace += value[i++];
            continue;
        }
        size_t end = value.find_first_of(" \t", i);
        if (end == std::string::npos) {
            end = value.size();
        }
        const std::string_view token(value.data() + i, end - i);
        std::string decoded;
        if (decodeWord(token, decoded)) {
            if (!lastWasEncoded) {
                out += pendingSpace;
            }
            out += decoded;
            lastWasEncoded = true;
        } else {
            out += pendingSpace;
            out += std::string(token);
            lastWasEncoded = false;
        }
        pendingSpace.clear();
        i = end;
    }
    // Leading white space of the header value is not part of the subject.
    const size_t first = out.find_first_not_of(" \t");
    // The whole result is repaired again, so joined pieces and raw tokens also come out as valid
    // UTF-8.
    return first == std::string::npos ? std::string() : platform::RepairUtf8(out.substr(first));
}

}  // namespace phonesim
