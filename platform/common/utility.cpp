#include "platform/common/utility.h"

#include <openssl/evp.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <mutex>

#include "platform/text/base64.h"
#include "platform/text/hex.h"
#include "platform/win/locations.h"
#include "platform/win/text_codec.h"

namespace {

constexpr size_t kLineChars = 76;                  // RFC 2045 line limit for Base64 bodies
constexpr size_t kLineBytes = kLineChars / 4 * 3;  // input bytes per full line
static_assert(kLineChars % 4 == 0);

// The Base64 core's character classes, under the names the decoder below uses.
constexpr uint8_t kBad = platform::text::kBase64Invalid;
constexpr uint8_t kSpace = platform::text::kBase64Space;
constexpr uint8_t kPad = platform::text::kBase64Pad;
inline uint8_t base64Class(char c) {
    return platform::text::Base64ClassOf(c);
}

// Writes one group (3 input bytes, or the padded final 1..2) preceded by a line break when
// the group starts a new line. Returns false when it does not fit.
struct Base64Sink {
    char* out;
    size_t room;
    size_t written = 0;
    size_t total;  // input bytes encoded so far in this stream
    Base64Lines lines;

    bool put(const uint8_t* in, size_t n) {
        const bool breakLine = lines == Base64Lines::kMime && total > 0 && total % kLineBytes == 0;
        const size_t need = 4 + (breakLine ? 2 : 0);
        if (room - written < need) {
            return false;
        }
        if (breakLine) {
            out[written++] = '\r';
            out[written++] = '\n';
        }
        if (n == 3) {
            platform::text::EncodeBase64Groups(in, 1, out + written);
        } else {
            platform::text::EncodeBase64Tail(in, n, out + written);
        }
        written += 4;
        total += n;
        return true;
    }
};

// Bytes quoted-printable always writes as they stand: printable ASCII except "=".
struct QPSafeTable {
    bool v[256];
    constexpr QPSafeTable() : v() {
        for (int b = 33; b <= 126; ++b) {
            v[b] = b != '=';
        }
    }
};
constexpr QPSafeTable kQPSafe;

// Whether any byte of the 8 in `x` is outside printable ASCII and space (0x20..0x7E) or is
// "=": the word-at-a-time tests of "has a zero byte" and "has a byte below n" are exact.
constexpr uint64_t kOnes = 0x0101010101010101ULL;
constexpr uint64_t kHighs = 0x8080808080808080ULL;
inline bool hasZeroByte(uint64_t v) {
    return ((v - kOnes) & ~v & kHighs) != 0;
}
inline bool needsLook(uint64_t x) {
    const bool high = (x & kHighs) != 0;
    const bool control = ((x - kOnes * 0x20) & ~x & kHighs) != 0;
    return high || control || hasZeroByte(x ^ (kOnes * 0x7F)) || hasZeroByte(x ^ (kOnes * '='));
}

int hexValue(char c) {
    return platform::text::HexValue(c);
}

int qpDecode(const char* source, size_t length, uint8_t* target, size_t* targetLength) {
    const size_t room = *targetLength;
    size_t w = 0;
    size_t i = 0;
    size_t pendingSpace = 0;  // white space seen but not yet written (dropped before a line end)
    auto put = [&](uint8_t b) {
        if (w >= room) {
            return false;
        }
        target[w++] = b;
        return true;
    };
    auto flushSpace = [&](size_t from) {
        for (size_t k = from - pendingSpace; k < from; ++k) {
            if (!put(static_cast<uint8_t>(source[k]))) {
                return false;
            }
        }
        pendingSpace = 0;
        return true;
    };
    while (i < length) {
        const char c = source[i];
        if (c == ' ' || c == '\t') {
            ++pendingSpace;
            ++i;
            continue;
        }
        if (c == '\r' || c == '\n') {
            pendingSpace = 0;  // trailing white space is transport padding
            if (!put(static_cast<uint8_t>(c))) {
                *targetLength = w;
                return 0;
            }
            ++i;
            continue;
        }
        if (!flushSpace(i)) {
            *targetLength = w;
            return 0;
        }
        if (c == '=') {
            // Soft line break: "=" then optional white space then CR LF or LF (or the end).
            size_t j = i + 1;
            while (j < length && (source[j] == ' ' || source[j] == '\t')) {
                ++j;
            }
            if (j >= length) {
                i = j;
                continue;
            }
            if (source[j] == '\r' && j + 1 < length && source[j + 1] == '\n') {
                i = j + 2;
                continue;
            }
            if (source[j] == '\n') {
                i = j + 1;
                continue;
            }
            const int hi = i + 1 < length ? hexValue(source[i + 1]) : -1;
            const int lo = i + 2 < length ? hexValue(source[i + 2]) : -1;
            if (hi >= 0 && lo >= 0) {
                if (!put(static_cast<uint8_t>(hi * 16 + lo))) {
                    *targetLength = w;
                    return 0;
                }
                i += 3;
                continue;
            }
        }
        if (!put(static_cast<uint8_t>(c))) {
            *targetLength = w;
            return 0;
        }
        ++i;
    }
    if (!flushSpace(length)) {
        *targetLength = w;
        return 0;
    }
    *targetLength = w;
    return 1;
}

}  // namespace

MD5Context::~MD5Context() {
    if (ctx != nullptr) {
        EVP_MD_CTX_free(ctx);
    }
}

std::string CUtility::GetFileDirectory() {
    const auto folder = platform::CommonDataDirectory();
    (void)platform::EnsureFolder(folder);  // a missing folder shows later as a failed file write
    return folder.string();
}

std::string CUtility::UTF8Encoding(std::u16string_view wide) {
    return platform::Utf16ToUtf8(wide);
}

std::string CUtility::UTF8Decoding(std::string_view bytes) {
    return platform::RepairUtf8(bytes);
}

std::string CUtility::UTF8Decoding(std::u16string_view bytesInWideCharacters) {
    std::string bytes;
    bytes.reserve(bytesInWideCharacters.size());
    for (char16_t c : bytesInWideCharacters) {
        bytes.push_back(static_cast<char>(c & 0xFF));
    }
    return platform::RepairUtf8(bytes);
}

int CUtility::UTF8EncodingEXT(std::string_view bytes, int codePage, std::string& out) {
    if (platform::CodePageToUtf8(bytes, codePage, out)) {
        return static_cast<int>(out.size());
    }
    out = platform::RepairUtf8(bytes);
    return -1;
}

size_t CUtility::Base64EncodeGetRequiredLength(size_t byteCount) {
    const size_t chars = (byteCount + 2) / 3 * 4;
    const size_t breaks = chars == 0 ? 0 : (chars - 1) / kLineChars;
    return chars + 2 * breaks;
}

size_t CUtility::QPEncodeGetRequiredLength(size_t byteCount) {
    // Worst case every byte is "=XX"; a soft break "=\r\n" after at most 73 of those characters.
    const size_t chars = byteCount * 3;
    return chars + 3 * (chars / 72 + 1);
}

size_t CUtility::Base64Encode(char* target, size_t room, const uint8_t* source, size_t* sourceLength, size_t* total,
                              int last, uint8_t* carry, Base64Lines lines) {
    const size_t available = sourceLength != nullptr ? *sourceLength : 0;
    Base64Sink sink{target, target != nullptr ? room : 0, 0, total != nullptr ? *total : 0, lines};
    size_t consumed = 0;

    // Bytes kept by the previous call come first.
    if (carry != nullptr && carry[0] > 0 && carry[0] < 3) {
        uint8_t group[3] = {carry[1], carry[2], 0};
        size_t have = carry[0];
        while (have < 3 && consumed < available) {
            group[have++] = source[consumed++];
        }
        if (have == 3 || last) {
            if (sink.put(group, have)) {
                carry[0] = 0;
            } else {
                consumed = 0;  // nothing fitted: the source stays unconsumed too
            }
        } else {
            carry[0] = static_cast<uint8_t>(have);
            carry[1] = group[0];
            carry[2] = group[1];
        }
    }

    if (carry == nullptr || carry[0] == 0) {
        // Fast path: whole lines straight into the target.
        while (available - consumed >= 3) {
            if (lines == Base64Lines::kMime && sink.total % kLineBytes == 0 && sink.total > 0) {
                if (!sink.put(source + consumed, 3)) {
                    break;
                }
                consumed += 3;
                continue;
            }
            size_t groups = (available - consumed) / 3;
            if (lines == Base64Lines::kMime) {
                groups = std::min(groups, (kLineBytes - sink.total % kLineBytes) / 3);
            }
            groups = std::min(groups, (sink.room - sink.written) / 4);
            if (groups == 0) {
                break;
            }
            platform::text::EncodeBase64Groups(source + consumed, groups, sink.out + sink.written);
            sink.written += 4 * groups;
            sink.total += 3 * groups;
            consumed += 3 * groups;
        }
        const size_t rest = available - consumed;
        if (rest > 0 && rest < 3) {
            if (last) {
                if (sink.put(source + consumed, rest)) {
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
        *total = sink.total;
    }
    return sink.written;
}

size_t CUtility::Base64Decode(uint8_t* target, size_t room, const char* text, size_t* textLength) {
    const size_t length = textLength != nullptr ? *textLength : 0;
    if (text == nullptr || target == nullptr) {
        return 0;
    }
    size_t w = 0;
    size_t i = 0;
    uint32_t acc = 0;
    int have = 0;
    bool padded = false;
    while (i < length) {
        // Fast path: four alphabet characters in a row.
        if (have == 0 && length - i >= 4 && room - w >= 3) {
            const uint8_t a = base64Class(text[i]);
            const uint8_t b = base64Class(text[i + 1]);
            const uint8_t c = base64Class(text[i + 2]);
            const uint8_t d = base64Class(text[i + 3]);
            if ((a | b | c | d) < 64) {
                const uint32_t n = (uint32_t{a} << 18) | (uint32_t{b} << 12) | (uint32_t{c} << 6) | d;
                target[w] = static_cast<uint8_t>(n >> 16);
                target[w + 1] = static_cast<uint8_t>(n >> 8);
                target[w + 2] = static_cast<uint8_t>(n);
                w += 3;
                i += 4;
                continue;
            }
        }
        const uint8_t v = base64Class(text[i++]);
        if (v == kSpace) {
            continue;
        }
        if (v == kBad) {
            return 0;
        }
        if (v == kPad) {
            padded = true;
            break;
        }
        acc = (acc << 6) | v;
        if (++have == 4) {
            if (room - w < 3) {
                return 0;
            }
            target[w++] = static_cast<uint8_t>(acc >> 16);
            target[w++] = static_cast<uint8_t>(acc >> 8);
            target[w++] = static_cast<uint8_t>(acc);
            acc = 0;
            have = 0;
        }
    }
    // A final group of 2 or 3 characters (padded or not) yields 1 or 2 bytes.
    if (have >= 2) {
        const size_t n = have == 2 ? 1 : 2;
        if (room - w < n) {
            return 0;
        }
        acc <<= 6 * (4 - have);
        target[w++] = static_cast<uint8_t>(acc >> 16);
        if (n == 2) {
            target[w++] = static_cast<uint8_t>(acc >> 8);
        }
    }
    if (padded) {
        // Consume the rest of the padding and trailing white space.
        while (i < length && (base64Class(text[i]) == kPad ||
                              base64Class(text[i]) == kSpace)) {
            ++i;
        }
    }
    if (textLength != nullptr) {
        *textLength = i;
    }
    return w;
}

int CUtility::QPEncode2(const uint8_t* source, size_t length, char* target, size_t* targetLength, int flags) {
    const bool text = (flags & 2) != 0;
    const size_t room = targetLength != nullptr ? *targetLength : 0;
    size_t w = 0;
    size_t column = 0;
    auto emit = [&](const char* s, size_t n) {
        if (room - w < n) {
            return false;
        }
        std::memcpy(target + w, s, n);
        w += n;
        return true;
    };
    bool ok = true;
    size_t i = 0;
    while (ok && i < length) {
        // Fast path: a run of bytes that are always written as they stand, up to the line limit.
        const size_t limit = std::min(length, i + (column < 75 ? 75 - column : 0));
        size_t j = i;
        // Eight bytes at a time while none needs a look: a block of printable ASCII and spaces
        // without "=" stands as it is, unless its last byte is a space that ends a line.
        while (j + 8 < limit) {
            uint64_t block;
            std::memcpy(&block, source + j, 8);
            if (needsLook(block) ||
                (text && source[j + 7] == ' ' && (source[j + 8] == '\n' || source[j + 8] == '\r'))) {
                break;
            }
            j += 8;
        }
        while (j < limit) {
            const uint8_t c = source[j];
            // Space and TAB stand as they are unless they end a line (then they are encoded).
            if (!kQPSafe.v[c] && !((c == ' ' || c == '\t') && j + 1 < length &&
                                   !(text && (source[j + 1] == '\n' || source[j + 1] == '\r')))) {
                break;
            }
            ++j;
        }
        if (j > i) {
            ok = emit(reinterpret_cast<const char*>(source + i), j - i);
            column += j - i;
            i = j;
            continue;
        }
        const uint8_t b = source[i];
        // Hard line break (text mode): CR LF or lone LF.
        if (text && (b == '\n' || (b == '\r' && i + 1 < length && source[i + 1] == '\n'))) {
            i += b == '\r' ? 2 : 1;
            ok = emit("\r\n", 2);
            column = 0;
            continue;
        }
        const bool atLineEnd = i + 1 == length || (text && (source[i + 1] == '\n' || source[i + 1] == '\r'));
        const bool literal = kQPSafe.v[b] || ((b == ' ' || b == '\t') && !atLineEnd);
        char encoded[3] = {static_cast<char>(b), 0, 0};
        size_t n = 1;
        if (!literal) {
            encoded[0] = '=';
            encoded[1] = platform::text::HexDigit(b >> 4);
            encoded[2] = platform::text::HexDigit(b);
            n = 3;
        }
        // Keep each line within 76 characters including the soft break's "=".
        if (column + n > 75) {
            ok = emit("=\r\n", 3);
            column = 0;
        }
        ok = ok && emit(encoded, n);
        column += n;
        ++i;
    }
    if (targetLength != nullptr) {
        *targetLength = w;
    }
    return ok ? 1 : 0;
}

int CUtility::QPDecode(const char* source, size_t length, uint8_t* target, size_t* targetLength, int /*flags*/) {
    if (targetLength == nullptr || (source == nullptr && length > 0)) {
        return 0;
    }
    return qpDecode(source, length, target, targetLength);
}

int CUtility::QPDecode2(const char* source, size_t length, uint8_t* target, size_t* targetLength, int flags) {
    return QPDecode(source, length, target, targetLength, flags);
}

int CUtility::CompareUTF8String(const char* a, const char* b, int /*limit*/) {
    if (a == nullptr || b == nullptr) {
        return a == b ? 1 : 0;
    }
    return std::strcmp(a, b) == 0 ? 1 : 0;
}

void CUtility::MD5Init(MD5Context* context) {
    if (context->ctx == nullptr) {
        context->ctx = EVP_MD_CTX_new();
    }
    EVP_DigestInit_ex(context->ctx, EVP_md5(), nullptr);
}

void CUtility::MD5Update(MD5Context* context, const uint8_t* bytes, size_t length) {
    EVP_DigestUpdate(context->ctx, bytes, length);
}

void CUtility::MD5Final(uint8_t digest[16], MD5Context* context) {
    unsigned int n = 0;
    EVP_DigestFinal_ex(context->ctx, digest, &n);
    EVP_MD_CTX_free(context->ctx);
    context->ctx = nullptr;
}

void CUtility::MakeNextAnchor(char buffer[25]) {
    static std::mutex mutex;
    static char lastBase[32] = "";
    static unsigned sequence = 0;

    const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    std::tm utc{};
    gmtime_r(&now, &utc);
    char base[32] = "";
    std::strftime(base, sizeof base, "%Y%m%dT%H%M%SZ", &utc);

    std::lock_guard lock(mutex);
    // The clock may also step back: any base not later than the last one continues its sequence.
    if (std::strcmp(base, lastBase) <= 0) {
        ++sequence;
        std::snprintf(buffer, 25, "%.16s.%u", lastBase, sequence % 10000000u);
    } else {
        std::memcpy(lastBase, base, sizeof lastBase);
        sequence = 0;
        std::snprintf(buffer, 25, "%.16s", base);
    }
}
