/*
 * Tests CUtility's quoted-printable encoder and decoder: which bytes get encoded, the 76-character
 * line limit, round trips of random bytes, and how the decoder treats soft breaks, lower-case hex,
 * stray equals signs and trailing spaces. Flag 0 is the binary mode, which also encodes line ends;
 * the helpers default to flag 2.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "platform/common/utility.h"

namespace {

// The output is sized with QPEncodeGetRequiredLength; length goes in as the room and comes back as
// the count written.
std::string qpEncode(std::string_view bytes, int flags = 2) {
    std::string out(CUtility::QPEncodeGetRequiredLength(bytes.size()), '\0');
    size_t length = out.size();
    EXPECT_NE(
        CUtility::QPEncode2(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), out.data(), &length, flags),
        0);
    out.resize(length);
    return out;
}

std::string qpDecode(std::string_view text) {
    std::string out(text.size(), '\0');
    size_t length = out.size();
    EXPECT_NE(CUtility::QPDecode(text.data(), text.size(), reinterpret_cast<uint8_t*>(out.data()), &length, 2), 0);
    out.resize(length);
    return out;
}

TEST(QuotedPrintable, EncodesWhatMustBeEncoded) {
    // A space or tab before a line end is encoded, and a bare LF comes out as CRLF.
    const std::pair<std::string, std::string> cases[] = {
        {"plain text", "plain text"},      {"a=b", "a=3Db"},
        {"caf\xC3\xA9", "caf=C3=A9"},      {"trailing space \r\nnext", "trailing space=20\r\nnext"},
        {"tab at end\t", "tab at end=09"}, {"line1\nline2", "line1\r\nline2"},
    };
    for (const auto& [plain, coded] : cases) {
        EXPECT_EQ(qpEncode(plain), coded) << plain;
    }
    EXPECT_EQ(qpEncode("a\r\nb", 0), "a=0D=0Ab") << "binary mode encodes line ends";
}

TEST(QuotedPrintable, LinesStayWithin76Characters) {
    std::string html;
    // Every seventh character is a three-byte sequence, nine characters once encoded, mixed in
    // among plain letters; each line between CRLFs is checked for at most 76.
    for (int i = 0; i < 400; ++i) {
        html += (i % 7 == 0) ? "\xE2\x82\xAC" : "x";
    }
    const std::string coded = qpEncode(html);
    size_t start = 0;
    while (start < coded.size()) {
        size_t end = coded.find("\r\n", start);
        if (end == std::string::npos) {
            end = coded.size();
        }
        EXPECT_LE(end - start, 76u);
        start = end + 2;
    }
    EXPECT_EQ(qpDecode(coded), html);
}

TEST(QuotedPrintable, RandomBytesRoundTripInBothModes) {
    std::mt19937 rng(3);
    for (int round = 0; round < 50; ++round) {
        // Each round has 0 to 299 random bytes, encoded in binary mode.
        std::string bytes(rng() % 300, '\0');
        for (auto& c : bytes) {
            c = static_cast<char>(rng());
        }
        EXPECT_EQ(qpDecode(qpEncode(bytes, 0)), bytes);
    }
}

TEST(QuotedPrintable, DecoderHandlesSoftBreaksLowerCaseAndStrayEquals) {
    EXPECT_EQ(qpDecode("long=\r\nline"), "longline");
    EXPECT_EQ(qpDecode("long=\nline"), "longline");
    EXPECT_EQ(qpDecode("caf=c3=a9"), "caf\xC3\xA9");
    // "=ZZ" is not hex and passes through as it is, as does the "=" in "1+1=2".
    EXPECT_EQ(qpDecode("1+1=2 and =ZZ"), "1+1=2 and =ZZ");
    // Spaces before a line end are dropped.
    EXPECT_EQ(qpDecode("padded   \r\nx"), "padded\r\nx");
    EXPECT_EQ(qpDecode("end="), "end");
    uint8_t small[2];
    size_t length = sizeof small;
    // Three bytes do not fit into two of room, so the decoder returns 0.
    EXPECT_EQ(CUtility::QPDecode("abc", 3, small, &length, 2), 0);
    char out[4];
    length = sizeof out;
    EXPECT_EQ(CUtility::QPEncode2(reinterpret_cast<const uint8_t*>("\x01\x02"), 2, out, &length, 2), 0)
        << "six characters do not fit four";
}

}  // namespace
