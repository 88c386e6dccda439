/*
 * Tests the text conversions: UTF-8 to UTF-16 and back, repair of malformed UTF-8 by replacement
 * characters, the matching validity check, and conversion from numbered code pages to UTF-8.
 */
#include "platform/win/text_codec.h"

#include <gtest/gtest.h>

namespace platform {
namespace {

TEST(TextCodec, Utf8AndUtf16RoundTripIncludingSurrogatePairs) {
    const std::string text = "A\xC3\xA9\xE6\x97\xA5\xF0\x9F\x98\x80";  // A é 日 😀
    const std::u16string wide = Utf8ToUtf16(text);
    EXPECT_EQ(wide, u"A\u00E9\u65E5\U0001F600");
    // The round trip must be exact, so the character outside the basic plane has to go through a
    // surrogate pair and back.
    EXPECT_EQ(Utf16ToUtf8(wide), text);
}

TEST(TextCodec, InvalidInputBecomesReplacementCharacters) {
    struct Case {
        const char* name;
        std::string bytes;
        std::string repaired;
    } cases[] = {
        {"lone continuation", "a\x80z", "a\xEF\xBF\xBDz"},
        {"truncated sequence", "a\xE6\x97", "a\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"overlong slash", "\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"encoded surrogate", "\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"literal replacement is valid", "\xEF\xBF\xBD", "\xEF\xBF\xBD"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(RepairUtf8(c.bytes), c.repaired) << c.name;
        // IsValidUtf8 must agree with RepairUtf8: input is valid exactly when repair leaves it
        // unchanged.
        EXPECT_EQ(IsValidUtf8(c.bytes), c.bytes == c.repaired) << c.name;
    }
    // A lone high surrogate in UTF-16 also becomes one replacement character on the way to UTF-8.
    EXPECT_EQ(Utf16ToUtf8(std::u16string(1, char16_t(0xD800))), "\xEF\xBF\xBD");
}

TEST(TextCodec, CodePagesConvertToUtf8) {
    std::string out;
    ASSERT_TRUE(CodePageToUtf8("caf\xE9", 1252, out));
    EXPECT_EQ(out, "caf\xC3\xA9");
    ASSERT_TRUE(CodePageToUtf8("\x93\xfa", 932, out));  // 日 in Shift-JIS
    EXPECT_EQ(out, "\xE6\x97\xA5");
    ASSERT_TRUE(CodePageToUtf8("plain", kDefaultCodePage, out));
    EXPECT_EQ(out, "plain");
    // Both an unknown code page and bytes that are invalid in the named code page return false.
    EXPECT_FALSE(CodePageToUtf8("x", 12345, out)) << "unknown code page";
    EXPECT_FALSE(CodePageToUtf8("\xff\xfe", kCodePageUtf8, out)) << "not UTF-8";
}

}  // namespace
}  // namespace platform
