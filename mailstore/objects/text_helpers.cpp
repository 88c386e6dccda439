/*
 * Converts texts whose characters carry bytes to UTF-8 and implements the objects'
 * quoted-printable and Base64 pairs. putGroup writes each 4-character group and decides from the
 * running input count whether CR LF goes first. smlUtil_Base64Encode drives it and keeps 1 or 2
 * leftover bytes in carry between calls. EmailItemBase64 sizes its string with the required-length
 * formula and encodes in one call.
 */
#include "mailstore/objects/text_helpers.h"

#include <cstring>

#include "platform/common/utility.h"
#include "platform/text/base64.h"
#include "platform/text/hex.h"
#include "platform/text/utf8.h"
#include "platform/win/text_codec.h"

namespace {

// The e-mail object breaks its Base64 before a group starting at a multiple of 80 input
// bytes; groups start at multiples of 3, so a break falls every 240 bytes.
constexpr size_t kBreakEveryBytes = 80;
constexpr size_t kBytesPerLine = 240;
// A group start at a multiple of 80 bytes is a multiple of 240. The required-length formula counts
// breaks per 240 bytes, so it agrees with where putGroup breaks.
static_assert(kBytesPerLine % 3 == 0 && kBytesPerLine % kBreakEveryBytes == 0);

int hexValue(char c) {
    return platform::text::HexValue(c);
}

// Writes one group of n (1..3) bytes, with the line break before it when due.
bool putGroup(char* target, size_t room, size_t& written, size_t& total, const uint8_t* in, size_t n) {
    // There is no break before the first group; e.g. a group starting at total 240 gets CR LF. A
    // group and its break are written whole or not at all.
    const bool lineBreak = total > 0 && total % kBreakEveryBytes == 0;
    if (room - written < 4 + (lineBreak ? 2u : 0u)) {
        return false;
    }
    if (lineBreak) {
        target[written++] = '\r';
        target[written++] = '\n';
    }
    if (n == 3) {
        platform::text::EncodeBase64Groups(in, 1, target + written);
    } else {
        platform::text::EncodeBase64Tail(in, n, target + written);
    }
    written += 4;
    total += n;
    return true;
}

}  // namespace

std::string UTF8Decoding(std::u16string_view bytesInWideCharacters) {
    std::string bytes;
    bytes.reserve(bytesInWideCharacters.size());
    for (char16_t c : bytesInWideCharacters) {
        // One character above 0xFF means the text cannot be a byte carrier, so the whole text is
        // converted as UTF-16 rather than cut down to low bytes.
        if (c > 0xFF) {
            return platform::Utf16ToUtf8(bytesInWideCharacters);  // not a byte carrier: unchanged
        }
        bytes.push_back(static_cast<char>(c));
    }
    // E.g. {0xC3, 0x28} is not valid UTF-8 as bytes, so it comes back as the characters "Ã(".
    if (!platform::text::IsValidUtf8(bytes)) {
        return platform::Utf16ToUtf8(bytesInWideCharacters);
    }
    return bytes;
}

std::string UTF8Decoding(std::string_view bytes) {
    return std::string(bytes);
}

std::string UTF8Encoding(std::u16string_view wide) {
    return platform::Utf16ToUtf8(wide);
}

std::string UTF8Encoding(std::string_view text) {
    return std::string(text);
}

std::string EncodeQP(std::string_view bytes) {
    constexpr size_t kSoftBreakColumn = 75;
    std::string out;
    out.reserve(bytes.size() + bytes.size() / 4);
    for (char ch : bytes) {
        const auto b = static_cast<uint8_t>(ch);
        if ((b < 32 && b != '\t') || b == '=' || b > 126) {
            out.push_back('=');
            out.push_back(platform::text::HexDigit(b >> 4));
            out.push_back(platform::text::HexDigit(b));
        } else {
            out.push_back(ch);
        }
        // The check runs after each byte. After the first break the output is 77 long, so the next
        // break falls at 150, 73 characters later. An "=XX" that jumps from 74 to 77 skips the
        // break.
        if (out.size() % kSoftBreakColumn == 0) {
            out += "=\n";
        }
    }
    return out;
}

std::string DecodeQP(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '=') {
            out.push_back(text[i]);
            continue;
        }
        if (i + 1 < text.size() && text[i + 1] == '\n') {
            ++i;
            continue;
        }
        if (i + 2 < text.size() && text[i + 1] == '\r' && text[i + 2] == '\n') {
            i += 2;
            continue;
        }
        const int hi = i + 1 < text.size() ? hexValue(text[i + 1]) : -1;
        const int lo = i + 2 < text.size() ? hexValue(text[i + 2]) : -1;
        // A "=" without two hex digits is kept, and scanning resumes at the next character, so
        // "=G1" stays as written.
        if (hi < 0 || lo < 0) {
            out.push_back('=');
            continue;
        }
        const char decoded = static_cast<char>(hi * 16 + lo);
        i += 2;
        // Both "=0D=0A" and "=0A" decode to CR LF.
        if (decoded == '\n') {
            out += "\r\n";
        } else if (decoded != '\r') {
            out.push_back(decoded);
        }
    }
    return out;
}

size_t smlUtil_Base64EncodeGetRequiredLength(size_t byteCount) {
    const size_t groups = (byteCount + 2) / 3;
    // E.g. 241 bytes: 81 groups, 324 characters, and (241 - 1) / 240 = 1 break, giving 326. 240
    // bytes need no break, since no group follows the line.
    const size_t breaks = byteCount == 0 ? 0 : (byteCount - 1) / kBytesPerLine;
    return groups * 4 + breaks * 2;
}

size_t smlUtil_Base64Encode(char* target, size_t room, const uint8_t* source, size_t* sourceLength, size_t* total,
                            int last, uint8_t* carry) {
    const size_t available = sourceLength != nullptr && source != nullptr ? *sourceLength : 0;
    size_t encoded = total != nullptr ? *total : 0;
    size_t written = 0;
    size_t consumed = 0;
    if (target == nullptr) {
        room = 0;
    }
    bool full = false;
    // carry[0] counts the held bytes and carry[1..2] hold them. They are completed from source
    // first, so groups stay aligned across calls.
    if (carry != nullptr && carry[0] > 0 && carry[0] < 3) {
        uint8_t group[3] = {carry[1], carry[2], 0};
        size_t have = carry[0];
        while (have < 3 && consumed < available) {
            group[have++] = source[consumed++];
        }
        if (have == 3 || last) {
            if (putGroup(target, room, written, encoded, group, have)) {
                carry[0] = 0;
            } else {
                // When the completed group does not fit, the bytes taken from source are handed
                // back and carry keeps its old content, so a retry with more room loses nothing.
                consumed = 0;
                full = true;
            }
        } else {
            carry[0] = static_cast<uint8_t>(have);
            carry[1] = group[0];
            carry[2] = group[1];
        }
    }
    // Direct encoding runs only with no bytes held, so held bytes are never overtaken.
    if (!full && (carry == nullptr || carry[0] == 0)) {
        while (available - consumed >= 3 && putGroup(target, room, written, encoded, source + consumed, 3)) {
            consumed += 3;
        }
        const size_t rest = available - consumed;
        if (rest > 0 && rest < 3) {
            if (last) {
                if (putGroup(target, room, written, encoded, source + consumed, rest)) {
                    consumed += rest;
                }
            } else if (carry != nullptr) {
                carry[0] = static_cast<uint8_t>(rest);
                carry[1] = source[consumed];
                carry[2] = rest > 1 ? source[consumed + 1] : 0;
                consumed += rest;
            }
        }
    }
    if (sourceLength != nullptr) {
        *sourceLength = consumed;
    }
    if (total != nullptr) {
        *total = encoded;
    }
    return written;
}

size_t smlUtil_Base64Decode(uint8_t* target, size_t room, const char* text, size_t* textLength) {
    return CUtility::Base64Decode(target, room, text, textLength);
}

std::string EmailItemBase64(std::string_view bytes) {
    std::string out(smlUtil_Base64EncodeGetRequiredLength(bytes.size()), '\0');
    size_t length = bytes.size();
    size_t total = 0;
    out.resize(smlUtil_Base64Encode(out.data(), out.size(), reinterpret_cast<const uint8_t*>(bytes.data()), &length,
                                    &total, 1));
    return out;
}

bool EmailItemBase64Decode(std::string_view text, std::string& bytes) {
    // Each 4 characters give at most 3 bytes; the extra 3 cover a final group that the division
    // drops.
    bytes.assign(text.size() / 4 * 3 + 3, '\0');
    size_t length = text.size();
    const size_t n = smlUtil_Base64Decode(reinterpret_cast<uint8_t*>(bytes.data()), bytes.size(), text.data(), &length);
    bytes.resize(n);
    // Zero bytes means failure unless the text is empty or all white space, which decodes to
    // nothing.
    return n > 0 || text.find_first_not_of(" \t\r\n") == std::string_view::npos;
}
