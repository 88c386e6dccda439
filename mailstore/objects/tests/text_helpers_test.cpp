/*
 * Checks the quoted-printable pair, the UTF-8 conversions and the streaming Base64 encoder against
 * fixed cases, round trips, and the one-shot result.
 */
#include "mailstore/objects/text_helpers.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace {

TEST(TextHelpers, EncodeQP) {
    const std::pair<std::string, std::string> cases[] = {
        {"plain\ttext ~", "plain\ttext ~"}, {"a=b", "a=3Db"}, {"line\r\nnext", "line=0D=0Anext"},
        {"caf\xC3\xA9", "caf=C3=A9"},       {"\x7F", "=7F"},
    };
    for (const auto& [in, out] : cases) {
        EXPECT_EQ(EncodeQP(in), out) << in;
    }
    // A soft break follows whenever the output length reaches a multiple of 75.
    EXPECT_EQ(EncodeQP(std::string(80, 'x')), std::string(75, 'x') + "=\n" + std::string(5, 'x'));
    // "=XX" may step over the multiple: no break then.
    EXPECT_EQ(EncodeQP(std::string(74, 'x') + "="), std::string(74, 'x') + "=3D");
}

TEST(TextHelpers, DecodeQP) {
    const std::pair<std::string, std::string> cases[] = {
        {"a=3Db", "a=b"},
        {"soft=\nbreak", "softbreak"},
        {"soft=\r\nbreak", "softbreak"},
        {"line=0D=0Anext", "line\r\nnext"},
        {"lf=0aonly", "lf\r\nonly"},
        {"caf=c3=A9", "caf\xC3\xA9"},
        {"keep=G1 and =", "keep=G1 and ="},
    };
    for (const auto& [in, out] : cases) {
        EXPECT_EQ(DecodeQP(in), out) << in;
    }
    const std::string utf8 = "\xE2\x82\xAC sign, " + std::string(200, 'y') + " \xC3\xBC";
    // The text is longer than 75 bytes, so the round trip also passes through soft breaks and
    // multibyte characters.
    EXPECT_EQ(DecodeQP(EncodeQP(utf8)), utf8);
}

TEST(TextHelpers, UTF8Decoding) {
    // Characters carrying the UTF-8 bytes of "é".
    EXPECT_EQ(UTF8Decoding(std::u16string{0xC3, 0xA9}), "\xC3\xA9");
    // Not UTF-8 when read as bytes: the characters themselves (Latin-1 "Ã(").
    EXPECT_EQ(UTF8Decoding(std::u16string{0xC3, 0x28}), "\xC3\x83(");
    EXPECT_EQ(UTF8Decoding(std::u16string{0x20AC}), "\xE2\x82\xAC");
    EXPECT_EQ(UTF8Encoding(std::u16string{0x20AC, 'a'}),
              "\xE2\x82\xAC"
              "a");
}

TEST(TextHelpers, Base64BreaksEvery240Bytes) {
    std::string bytes(241, '\0');
    std::mt19937 rng(7);
    for (auto& b : bytes) {
        b = static_cast<char>(rng());
    }
    const std::string encoded = EmailItemBase64(bytes);
    // 241 bytes make 81 groups, or 324 characters, plus one CR LF before the group starting at
    // byte 240: 326.
    ASSERT_EQ(encoded.size(), 320u + 2 + 4);
    EXPECT_EQ(encoded.substr(320, 2), "\r\n");
    EXPECT_EQ(encoded.find('\r'), 320u);
    EXPECT_EQ(EmailItemBase64(bytes.substr(0, 240)).find('\r'), std::string::npos) << "no trailing break";
    EXPECT_EQ(EmailItemBase64("AB"), "QUI=");

    // Streaming in odd pieces with a carry gives the same text.
    std::string big(1000, '\0');
    for (auto& b : big) {
        b = static_cast<char>(rng());
    }
    std::string streamed;
    size_t total = 0;
    uint8_t carry[4] = {};
    // Most 7-byte pieces leave 1 or 2 bytes over, and carry holds them, so each call consumes its
    // whole piece. At most 9 bytes make 3 groups plus a break, 14 characters, well inside the 64
    // of room.
    for (size_t at = 0; at < big.size();) {
        const size_t piece = std::min<size_t>(7, big.size() - at);
        size_t length = piece;
        char out[64];
        // last is set only for the final piece, so padding appears only at the end of the stream.
        const int last = at + piece == big.size() ? 1 : 0;
        streamed.append(out, smlUtil_Base64Encode(out, sizeof out, reinterpret_cast<const uint8_t*>(big.data() + at),
                                                  &length, &total, last, carry));
        ASSERT_EQ(length, piece);
        at += piece;
    }
    EXPECT_EQ(streamed, EmailItemBase64(big));

    std::string decoded;
    ASSERT_TRUE(EmailItemBase64Decode(streamed, decoded));
    EXPECT_EQ(decoded, big);
    // "*" is outside the alphabet and fails, while TAB and space are skipped.
    EXPECT_FALSE(EmailItemBase64Decode("QU*J", decoded));
    EXPECT_TRUE(EmailItemBase64Decode("QU\tI= ", decoded) && decoded == "AB") << decoded;
}

}  // namespace
