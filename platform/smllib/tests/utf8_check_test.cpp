/*
 * Checks isValidUtf8 and isXmlText against a table of named byte sequences. The two results differ
 * where a sequence is valid UTF-8 but holds a character that XML text does not allow, such as the
 * escape character, other control characters, U+FFFE or U+FFFF. Every row that is invalid as UTF-8
 * is also rejected as XML text.
 */
#include "platform/smllib/utf8_check.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using smllib::isValidUtf8;
using smllib::isXmlText;

TEST(Utf8CheckTest, TableOfSequences) {
    const struct {
        const char* name;
        std::string bytes;
        bool utf8;
        bool xml;
    } cases[] = {
        {"ascii", "Inbox/Sent items", true, true},
        {"tab, line feed, carriage return", "a\tb\nc\r\n", true, true},
        {"two-, three-, four-byte", "\xc3\xa4\xe2\x82\xac\xf0\x9f\x98\x80", true, true},
        {"escape character", "abc\x1b", true, false},
        {"NUL", std::string("ab\0c", 4), false, false},
        {"overlong slash", "\xc0\xaf", false, false},
        {"overlong three-byte", "\xe0\x80\xaf", false, false},
        {"surrogate", "\xed\xa0\x80", false, false},
        {"above U+10FFFF", "\xf4\x90\x80\x80", false, false},
        {"lone continuation", "\x80", false, false},
        {"cut sequence", "ab\xe2\x82", false, false},
        {"U+FFFE", "\xef\xbf\xbe", true, false},
        {"U+FFFF after a long ASCII run", "0123456789abcdef\xef\xbf\xbf", true, false},
        {"control after a long ASCII run", "0123456789abcdefghij\x01", true, false},
        {"multi-byte inside an eight-byte word",
         "abc\xc3\xa4"
         "defgh",
         true, true},
    };
    for (const auto& c : cases) {
        // The row name is streamed so that a failure shows which case broke.
        EXPECT_EQ(isValidUtf8(c.bytes), c.utf8) << c.name;
        EXPECT_EQ(isXmlText(c.bytes), c.xml) << c.name;
    }
}

}  // namespace
