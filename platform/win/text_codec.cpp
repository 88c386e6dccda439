/*
 * Converts text between UTF-8, UTF-16 and legacy code pages. UTF-8 input is read one character at
 * a time through decodeOne, which turns each bad sequence into U+FFFD, so Utf8ToUtf16 and
 * RepairUtf8 cannot fail. Utf16ToUtf8 pairs surrogates itself. CodePageToUtf8 looks up the iconv
 * name for a code page, checks UTF-8 directly, and otherwise streams the bytes through iconv in
 * chunks. ANSI is taken to be UTF-8, so its conversions reduce to RepairUtf8 and a plain copy.
 */
#include "platform/win/text_codec.h"

#include <iconv.h>

#include <cerrno>
#include <vector>

#include "platform/text/utf8.h"

namespace platform {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Decodes one UTF-8 character at `i` (platform::text's strict decoder) and advances `i`. An
// invalid, overlong, surrogate or out-of-range sequence gives kReplacement for its first byte.
char32_t decodeOne(std::string_view s, size_t& i) {
    char32_t cp = 0;
    if (text::DecodeUtf8(s, i, cp)) {
        return cp;
    }
    ++i;
    return kReplacement;
}

// Maps a Windows code page number to an iconv encoding name. Any unlisted number gives nullptr,
// which CodePageToUtf8 reports as an unknown code page.
const char* iconvName(int codePage) {
    switch (codePage) {
        case kDefaultCodePage:
        case kCodePageUtf8:
            return "UTF-8";
        case 1200:
            return "UTF-16LE";
        case 1201:
            return "UTF-16BE";
        case 20127:
            return "ASCII";
        case 874:
            return "CP874";
        case 932:
            return "CP932";
        case 936:
            return "GBK";
        case 949:
            return "CP949";
        case 950:
            return "BIG5";
        case 1250:
            return "CP1250";
        case 1251:
            return "CP1251";
        case 1252:
            return "CP1252";
        case 1253:
            return "CP1253";
        case 1254:
            return "CP1254";
        case 1255:
            return "CP1255";
        case 1256:
            return "CP1256";
        case 1257:
            return "CP1257";
        case 1258:
            return "CP1258";
        case 20866:
            return "KOI8-R";
        case 21866:
            return "KOI8-U";
        case 28591:
            return "ISO-8859-1";
        case 28592:
            return "ISO-8859-2";
        case 28593:
            return "ISO-8859-3";
        case 28594:
            return "ISO-8859-4";
        case 28595:
            return "ISO-8859-5";
        case 28596:
            return "ISO-8859-6";
        case 28597:
            return "ISO-8859-7";
        case 28598:
            return "ISO-8859-8";
        case 28599:
            return "ISO-8859-9";
        case 28605:
            return "ISO-8859-15";
        case 50220:
            return "ISO-2022-JP";
        case 51932:
            return "EUC-JP";
        case 51949:
            return "EUC-KR";
        case 54936:
            return "GB18030";
        default:
            return nullptr;
    }
}

}  // namespace

bool IsValidUtf8(std::string_view bytes) {
    return text::IsValidUtf8(bytes);
}

std::u16string Utf8ToUtf16(std::string_view utf8) {
    std::u16string out;
    // Each UTF-8 sequence of one to three bytes gives one UTF-16 unit, and a four-byte sequence
    // gives two, so the input length bounds the output.
    out.reserve(utf8.size());
    size_t i = 0;
    while (i < utf8.size()) {
        const char32_t cp = decodeOne(utf8, i);
        // Example: U+1F600 gives v = 0xF600, so the high unit is 0xD800 + 0x3D = 0xD83D and the
        // low unit is 0xDC00 + 0x200 = 0xDE00.
        if (cp >= 0x10000) {
            const char32_t v = cp - 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (v >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (v & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(cp));
        }
    }
    return out;
}

std::string Utf16ToUtf8(std::u16string_view utf16) {
    std::string out;
    out.reserve(utf16.size());
    for (size_t i = 0; i < utf16.size(); ++i) {
        char32_t c = utf16[i];
        // A high surrogate is combined only when a low surrogate follows it. For example, D83D
        // DE00 gives 0x10000 + (0x3D << 10) + 0x200 = U+1F600, and ++i skips the low half.
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < utf16.size() && utf16[i + 1] >= 0xDC00 && utf16[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (utf16[i + 1] - 0xDC00);
            ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            c = kReplacement;
        }
        text::AppendUtf8(out, c);
    }
    return out;
}

std::string RepairUtf8(std::string_view bytes) {
    // Valid input is copied unchanged without decoding. Only broken input takes the per-character
    // path.
    if (IsValidUtf8(bytes)) {
        return std::string(bytes);
    }
    std::string out;
    out.reserve(bytes.size() + 8);
    size_t i = 0;
    while (i < bytes.size()) {
        text::AppendUtf8(out, decodeOne(bytes, i));
    }
    return out;
}

std::string AnsiToUtf8(std::string_view ansi) {
    return RepairUtf8(ansi);
}

std::string Utf8ToAnsi(std::string_view utf8) {
    return std::string(utf8);
}

bool CodePageToUtf8(std::string_view bytes, int codePage, std::string& out) {
    const char* name = iconvName(codePage);
    if (name == nullptr) {
        return false;
    }
    // UTF-8 and the default code page bypass iconv and use the same strict check as IsValidUtf8.
    if (codePage == kDefaultCodePage || codePage == kCodePageUtf8) {
        if (!IsValidUtf8(bytes)) {
            return false;
        }
        out.assign(bytes);
        return true;
    }
    iconv_t cd = iconv_open("UTF-8", name);
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        return false;
    }
    out.clear();
    // The loop handles E2BIG, so this size only decides how many passes a long input needs.
    std::vector<char> buffer(bytes.size() * 4 + 16);
    char* in = const_cast<char*>(bytes.data());
    size_t inLeft = bytes.size();
    bool good = true;
    while (inLeft > 0) {
        char* outPtr = buffer.data();
        size_t outLeft = buffer.size();
        // iconv advances in and inLeft and shrinks outLeft. The filled part of the buffer is
        // appended on every pass, even before an error, so on E2BIG the next pass starts with an
        // empty buffer.
        const size_t rc = iconv(cd, &in, &inLeft, &outPtr, &outLeft);
        out.append(buffer.data(), buffer.size() - outLeft);
        if (rc == static_cast<size_t>(-1) && errno != E2BIG) {
            good = false;  // EILSEQ or EINVAL: not text of that code page
            break;
        }
    }
    if (good) {
        // Flush the shift state of stateful encodings (ISO-2022-JP).
        char* outPtr = buffer.data();
        size_t outLeft = buffer.size();
        // Null input makes iconv write any bytes needed to return the encoding to its initial
        // state.
        iconv(cd, nullptr, nullptr, &outPtr, &outLeft);
        out.append(buffer.data(), buffer.size() - outLeft);
    }
    iconv_close(cd);
    return good;
}

}  // namespace platform
