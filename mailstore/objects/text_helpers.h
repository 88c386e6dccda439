// Text helpers exported with the e-mail objects: UTF-8 conversions for texts whose characters
// carry bytes, the objects' quoted-printable pair, and the e-mail object's Base64 pair.
//
// Text is UTF-8 in std::string; byte buffers say so in their names. Wide (UTF-16) forms exist
// only where a caller still holds characters that carry bytes.
// Threads: every function is reentrant and keeps no pointer to its arguments.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// Characters that each carry one byte (the low byte), read as UTF-8. Text that is not valid
// UTF-8 comes back unchanged (its characters, as UTF-8).
std::string UTF8Decoding(std::u16string_view bytesInWideCharacters);
// Bytes read as UTF-8; bytes that are not valid UTF-8 come back unchanged.
std::string UTF8Decoding(std::string_view bytes);
// Wide text to its UTF-8 bytes (an unpaired surrogate becomes U+FFFD).
std::string UTF8Encoding(std::u16string_view wide);
// Our text is already UTF-8: the bytes as they stand.
std::string UTF8Encoding(std::string_view text);

// The objects' quoted-printable form of `bytes`: every byte below 32 other than TAB, "=" and
// every byte above 126 becomes "=XX" (upper-case hex); after each input byte, when the output
// length is a multiple of 75, the soft break "=\n" follows. UTF-8 text is thus encoded byte by
// byte, so every character survives the round trip through DecodeQP.
std::string EncodeQP(std::string_view bytes);
// Reverses EncodeQP on any text: soft breaks ("=\n", also "=\r\n") are removed, "=XX" (either
// case) becomes its byte except that an encoded LF becomes CR LF and an encoded CR is dropped;
// a "=" without two hex digits is kept as it stands.
std::string DecodeQP(std::string_view text);

// Streaming Base64 of the e-mail object's content (standard alphabet, "=" padding): a CR LF
// pair precedes each 4-character group that starts at a nonzero multiple of 80 input bytes of
// the stream, so lines are 320 characters (240 bytes); no line break at the end.
//   target, room     where the characters go (not zero-terminated)
//   source           input; *sourceLength in: bytes available, out: bytes consumed
//   *total           in/out: input bytes encoded by earlier calls of this stream (start at 0)
//   last             1: end of input, pad the last group; 0: more follows, and 1 or 2 final
//                    bytes stay unconsumed (or go to `carry`, as in CUtility::Base64Encode)
// Returns the characters written; encodes as many whole groups as fit.
size_t smlUtil_Base64Encode(char* target, size_t room, const uint8_t* source, size_t* sourceLength, size_t* total,
                            int last = 1, uint8_t* carry = nullptr);
// Room needed by smlUtil_Base64Encode for `byteCount` input bytes in one call.
size_t smlUtil_Base64EncodeGetRequiredLength(size_t byteCount);
// Decodes Base64 text (*textLength in: characters, out: consumed). TAB, CR, LF and space are
// skipped; any other character outside the alphabet yields 0 bytes. Returns the bytes written
// (0 also when `room` is too small).
size_t smlUtil_Base64Decode(uint8_t* target, size_t room, const char* text, size_t* textLength);

// The whole of `bytes` through smlUtil_Base64Encode (the content of <emailitem enc='base64'>).
std::string EmailItemBase64(std::string_view bytes);
// The whole of `text` through smlUtil_Base64Decode; false when the text is not Base64.
bool EmailItemBase64Decode(std::string_view text, std::string& bytes);
