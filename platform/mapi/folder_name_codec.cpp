/*
 * Converts folder names to and from Maildir++ directory components with IMAP's modified UTF-7,
 * encoding "." and "/" as well. Encoding gathers runs of UTF-16 units that cannot stand for
 * themselves and flushes each run as "&base64-". Decoding walks the component, turns each "&...-"
 * run back into units, and on any malformed input falls back to the raw bytes with invalid UTF-8
 * repaired.
 */
#include "platform/mapi/folder_name_codec.h"

#include <cstdint>

#include "platform/win/text_codec.h"

namespace mapi {
namespace {

// Modified base64: "," replaces "/", and no "=" padding is ever written.
constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+,";

bool isDirect(char16_t c) {
    return c >= 0x20 && c <= 0x7E && c != '&' && c != '.' && c != '/';
}

int alphabetValue(char c) {
    if (c >= 'A' && c <= 'Z')
        return c - 'A';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 26;
    if (c >= '0' && c <= '9')
        return c - '0' + 52;
    if (c == '+')
        return 62;
    if (c == ',')
        return 63;
    return -1;
}

// Packs 16-bit units into a bit buffer and emits 6 bits at a time. One unit gives two full
// characters (12 bits), and its 4 leftover bits become a third, zero-padded character.
void flushShifted(std::u16string& run, std::string& out) {
    if (run.empty()) {
        return;
    }
    out += '&';
    uint32_t bits = 0;
    int count = 0;
    for (char16_t unit : run) {
        bits = (bits << 16) | unit;
        count += 16;
        while (count >= 6) {
            count -= 6;
            out += kAlphabet[(bits >> count) & 0x3F];
        }
    }
    if (count > 0) {
        // The leftover bits are shifted up and zero-filled to make the last character.
        out += kAlphabet[(bits << (6 - count)) & 0x3F];
    }
    out += '-';
    run.clear();
}

// Decodes the base64 run between "&" and "-"; false when it is not a well-formed run.
bool decodeShifted(std::string_view run, std::u16string& out) {
    if (run.empty()) {
        return false;
    }
    uint32_t bits = 0;
    int count = 0;
    for (char c : run) {
        const int v = alphabetValue(c);
        if (v < 0) {
            return false;
        }
        bits = (bits << 6) | static_cast<uint32_t>(v);
        count += 6;
        // Every 16 collected bits make one UTF-16 unit. For example, three characters give 18
        // bits: one unit plus 2 bits carried over.
        if (count >= 16) {
            count -= 16;
            out += static_cast<char16_t>((bits >> count) & 0xFFFF);
        }
    }
    // Leftover bits must be padding zeros, fewer than six of them.
    return count < 6 && (bits & ((1u << count) - 1)) == 0;
}

}  // namespace

std::optional<std::string> EncodeFolderName(std::string_view utf8) {
    if (utf8.empty() || !platform::IsValidUtf8(utf8)) {
        return std::nullopt;
    }
    const std::u16string units = platform::Utf8ToUtf16(utf8);
    std::string out;
    std::u16string run;
    for (char16_t c : units) {
        // For example, "a.b" encodes as "a&AC4-b": '.' is unit 0x002E, which splits into the 6-bit
        // groups 0, 2 and 56.
        if (isDirect(c)) {
            flushShifted(run, out);
            out += static_cast<char>(c);
        } else if (c == '&') {
            flushShifted(run, out);
            // A literal "&" becomes "&-", so it is never mistaken for the start of a shifted run
            // when decoding.
            out += "&-";
        } else {
            run += c;
        }
    }
    flushShifted(run, out);
    return out;
}

std::string DecodeFolderName(std::string_view component) {
    std::u16string units;
    bool valid = true;
    for (size_t i = 0; i < component.size() && valid;) {
        const char c = component[i];
        if (c != '&') {
            // A byte outside printable ASCII marks a name that is not modified UTF-7, such as
            // another client's raw UTF-8.
            if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) > 0x7E) {
                valid = false;
                break;
            }
            units += static_cast<char16_t>(c);
            ++i;
            continue;
        }
        const size_t end = component.find('-', i + 1);
        if (end == std::string_view::npos) {
            valid = false;
            break;
        }
        // "&-" with nothing between stands for a literal "&".
        if (end == i + 1) {
            units += u'&';
        } else if (!decodeShifted(component.substr(i + 1, end - i - 1), units)) {
            valid = false;
        }
        i = end + 1;
    }
    if (!valid) {
        // Any malformed part discards what was decoded so far and returns the whole component as
        // repaired bytes.
        return platform::RepairUtf8(component);
    }
    return platform::Utf16ToUtf8(units);
}

}  // namespace mapi
