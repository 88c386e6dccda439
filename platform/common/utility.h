// The common utility library: data directory, text conversions, Base64 and quoted-printable
// (RFC 2045), MD5 (RFC 1321) and SyncML anchors. It stands below the SyncML toolkit: the
// PCDATA helpers are the toolkit's own (smlInt2Pcdata, smlPcdataCopy). All functions are static and
// thread-safe; none keeps a pointer to its arguments.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

typedef struct evp_md_ctx_st EVP_MD_CTX;

// MD5 state; owned by the caller, released by MD5Final or the destructor.
struct MD5Context {
    MD5Context() = default;
    ~MD5Context();
    MD5Context(const MD5Context&) = delete;
    MD5Context& operator=(const MD5Context&) = delete;
    EVP_MD_CTX* ctx = nullptr;
};

// Line layout of Base64Encode's output.
enum class Base64Lines {
    kMime,      // CR LF after every 76 characters (RFC 2045 body text), none at the end
    kUnbroken,  // one line (encoded words, credentials)
};

class CUtility {
public:
    // The data directory of the e-mail files, ending in '/'; created when missing.
    static std::string GetFileDirectory();

    // Wide text (UTF-16) to UTF-8 bytes.
    static std::string UTF8Encoding(std::u16string_view wide);
    // Bytes read as UTF-8; invalid sequences become U+FFFD.
    static std::string UTF8Decoding(std::string_view bytes);
    // Wide characters carrying one byte each (the low byte), read as UTF-8.
    static std::string UTF8Decoding(std::u16string_view bytesInWideCharacters);
    // `bytes` in `codePage` (-1 = the system default) converted to UTF-8 into `out`. Returns
    // the length of `out`, or -1 when the code page is unknown or the bytes are not valid in
    // it; `out` then holds the bytes read as UTF-8 with invalid sequences replaced.
    static int UTF8EncodingEXT(std::string_view bytes, int codePage, std::string& out);

    // Room for the output of Base64Encode (kMime lines) / QPEncode2 for `byteCount` input bytes.
    static size_t Base64EncodeGetRequiredLength(size_t byteCount);
    static size_t QPEncodeGetRequiredLength(size_t byteCount);

    // Streaming Base64 (RFC 2045 alphabet, "=" padding).
    //   target, room     where the characters go (not zero-terminated)
    //   source           input bytes; *sourceLength in: bytes available, out: bytes consumed
    //   *total           in/out count of input bytes encoded by earlier calls of this stream
    //                    (start at 0); keeps the line breaks in place across calls
    //   last             1: this is the end of the input (pad the final group); 0: more follows,
    //                    and a final 1 or 2 bytes are kept for the next call
    //   carry            null: bytes kept for the next call are left unconsumed in *sourceLength;
    //                    else a 4-byte buffer (carry[0] = count, carry[1..2] = bytes) that holds
    //                    them and is drained first by the next call (zero it before the stream)
    // Returns the characters written. Encodes as many whole groups as fit in `room`.
    static size_t Base64Encode(char* target, size_t room, const uint8_t* source, size_t* sourceLength, size_t* total,
                               int last = 1, uint8_t* carry = nullptr, Base64Lines lines = Base64Lines::kMime);
    // Decodes `text` (*textLength in: characters, out: characters consumed). White space (space,
    // TAB, CR, LF) is skipped; decoding stops after the padding. Returns the bytes written, or 0
    // when the text holds a character outside the alphabet or the result does not fit `room`.
    static size_t Base64Decode(uint8_t* target, size_t room, const char* text, size_t* textLength);

    // Quoted-printable (RFC 2045) of `source`: "=" and bytes outside 33..126 (but space and TAB
    // inside a line) are written "=XX"; lines are kept to 76 characters with soft breaks "=\r\n".
    // flags & 2 (text): CR LF and lone LF in the source are hard line breaks, written CR LF;
    // without it they are encoded like any other byte. *targetLength in: room, out: characters
    // written. Returns nonzero when done, 0 when the room was too small.
    static int QPEncode2(const uint8_t* source, size_t length, char* target, size_t* targetLength, int flags = 2);
    // Decodes quoted-printable: soft breaks ("=" before CR LF or LF) are removed, "=XX" (either
    // case) becomes its byte, a "=" not followed by two hex digits is kept as it stands, white
    // space before a line break is dropped. flags is accepted for the callers' shape. Returns
    // nonzero when done, 0 when the room was too small.
    static int QPDecode(const char* source, size_t length, uint8_t* target, size_t* targetLength, int flags = 2);
    static int QPDecode2(const char* source, size_t length, uint8_t* target, size_t* targetLength, int flags = 2);

    // Nonzero when the two zero-terminated UTF-8 texts are equal. Texts are compared whole;
    // `limit` (the caller's buffer size in characters) is kept for the callers' shape.
    static int CompareUTF8String(const char* a, const char* b, int limit = 1024);

    static void MD5Init(MD5Context* context);
    static void MD5Update(MD5Context* context, const uint8_t* bytes, size_t length);
    static void MD5Final(uint8_t digest[16], MD5Context* context);

    // Writes a fresh anchor (UTC "YYYYMMDDTHHMMSSZ", with ".N" when called again within the
    // same second), zero-terminated, at most 24 characters, into a 25-character buffer. Never
    // returns the same anchor twice in a process.
    static void MakeNextAnchor(char buffer[25]);

};
