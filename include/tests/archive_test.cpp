/*
 * Checks the archive byte layout against exact hex dumps and round-trips each form through
 * ArchiveReader: marked UTF-16 strings, the three length-prefix widths, unmarked single-byte
 * strings, little-endian integers, and cut-short or oversized input that must end in ArchiveEof.
 */
#include "include/archive.h"

#include <gtest/gtest.h>

namespace zel {
namespace {

// Upper-case hex pairs joined by single spaces with none trailing, so n bytes give 3n - 1
// characters; the expected strings and the size check in LengthPrefixForms depend on this shape.
std::string hex(std::string_view bytes) {
    static const char* digits = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : bytes) {
        if (!out.empty()) {
            out.push_back(' ');
        }
        out.push_back(digits[c >> 4]);
        out.push_back(digits[c & 15]);
    }
    return out;
}

TEST(Archive, FilterSettingsAreThreeMarkedStrings) {
    std::string bytes;
    ArchiveWriter w(bytes);
    w.writeString("500");
    w.writeString("30");
    w.writeString("500");
    EXPECT_EQ(hex(bytes),
              "FF FE FF 03 35 00 30 00 30 00 "
              "FF FE FF 02 33 00 30 00 "
              "FF FE FF 03 35 00 30 00 30 00");
    ArchiveReader r(bytes);
    EXPECT_EQ(r.readString(), "500");
    EXPECT_EQ(r.readString(), "30");
    EXPECT_EQ(r.readString(), "500");
    EXPECT_TRUE(r.atEnd());
    // One more read past the end must throw rather than return an empty string.
    EXPECT_THROW(r.readString(), ArchiveEof);
}

// Each case sits on a prefix boundary: 254 is the largest one-byte length, 255 moves to FF plus 16
// bits, 0xFFFD is the largest 16-bit length and 0xFFFE moves to FF, FF FF plus 32 bits.
TEST(Archive, LengthPrefixForms) {
    struct Case {
        size_t chars;
        const char* prefix;
    } cases[] = {
        {0, "FF FE FF 00"},
        {254, "FF FE FF FE"},
        {255, "FF FE FF FF FF 00"},
        {0xFFFD, "FF FE FF FF FD FF"},
        {0xFFFE, "FF FE FF FF FF FF FE FF 00 00"},
    };
    for (const auto& c : cases) {
        std::string bytes;
        ArchiveWriter(bytes).writeString(std::string(c.chars, 'x'));
        const std::string prefix = c.prefix;
        EXPECT_EQ(hex(bytes).substr(0, prefix.size()), prefix) << c.chars;
        // Turns the hex prefix back into a byte count and adds two bytes per 'x'; for 255
        // characters the 17-character prefix gives 6 bytes, so 6 + 510 = 516.
        EXPECT_EQ(bytes.size(), (prefix.size() + 1) / 3 + 2 * c.chars) << c.chars;
        ArchiveReader r(bytes);
        EXPECT_EQ(r.readString().size(), c.chars);
        EXPECT_TRUE(r.atEnd());
    }
}

TEST(Archive, NonAsciiTextUsesUtf16CodeUnits) {
    std::string bytes;
    ArchiveWriter(bytes).writeString("\xED\x95\x9C\xF0\x9F\x98\x80");  // 한 😀: 1 + 2 code units
    EXPECT_EQ(hex(bytes), "FF FE FF 03 5C D5 3D D8 00 DE");
    EXPECT_EQ(ArchiveReader(bytes).readString(), "\xED\x95\x9C\xF0\x9F\x98\x80");
}

TEST(Archive, UnmarkedStringIsAnsiBytes) {
    // The length 11 is given because the 16-bit length of the second string holds a zero byte;
    // that string's UTF-8 bytes must come back unchanged.
    const std::string bytes(
        "\x03"
        "abc"
        "\xFF\x04\x00"
        "d\xC3\xA9"
        "f",
        11);
    ArchiveReader r(bytes);
    EXPECT_EQ(r.readString(), "abc");
    EXPECT_EQ(r.readString(),
              "d\xC3\xA9"
              "f");
    EXPECT_TRUE(r.atEnd());
}

TEST(Archive, IntegersAreLittleEndian) {
    std::string bytes;
    ArchiveWriter w(bytes);
    w.writeUInt32(0x01020304);
    // -2 goes out through its unsigned two's-complement form, FE FF FF FF.
    w.writeInt32(-2);
    EXPECT_EQ(hex(bytes), "04 03 02 01 FE FF FF FF");
    ArchiveReader r(bytes);
    EXPECT_EQ(r.readUInt32(), 0x01020304u);
    EXPECT_EQ(r.readInt32(), -2);
}

TEST(Archive, TruncationAndHugeLengthsAreEndOfFile) {
    const std::string cases[] = {
        std::string("\xFF\xFE", 2),  // mark cut short
        std::string("\xFF\xFE\xFF\x05"
                    "a\x00",
                    6),                                               // 5 characters declared, 1 present
        std::string("\xFF\xFE\xFF\xFF\xFF\xFF\xFF\xFF\xFF\x7F", 10),  // 2^31 characters declared
        std::string("\xFF\xFE\xFF\xFF\xFE\xFF", 6),                   // a second mark
        std::string("\x01\x02", 2),                                   // an integer cut short
    };
    for (const auto& bytes : cases) {
        ArchiveReader r(bytes);
        EXPECT_THROW(
            {
                if (bytes.size() == 2 && bytes[0] == 1) {
                    r.readUInt32();
                } else {
                    r.readString();
                }
            },
            ArchiveEof)
            << hex(bytes);
    }
}

}  // namespace
}  // namespace zel
