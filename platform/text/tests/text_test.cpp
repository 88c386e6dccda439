// The outside-input text library: tables of what must pass and what must not - overlong forms,
// surrogates and code points past U+10FFFF above all - and round trips through a real parser.
#include <expat.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/text/base64.h"
#include "platform/text/file_name.h"
#include "platform/text/hex.h"
#include "platform/text/utf8.h"
#include "platform/text/xml_escape.h"

namespace {

using namespace platform::text;

// Each valid case must also survive a decode-then-encode round trip. Invalid cases cover overlong
// forms, surrogates, code points past U+10FFFF, bad lead bytes and truncation.
TEST(Utf8Test, OnlyShortestFormsOfScalarValuesAreValid) {
    const struct {
        const char* name;
        std::string bytes;
        bool valid;
    } cases[] = {
        {"empty", "", true},
        {"ASCII with NUL", std::string("a\0b", 3), true},
        {"two bytes", "\xC3\xA4", true},
        {"three bytes", "\xE2\x82\xAC", true},
        {"four bytes", "\xF0\x9F\x98\x80", true},
        {"U+10FFFF", "\xF4\x8F\xBF\xBF", true},
        {"U+FFFD itself", "\xEF\xBF\xBD", true},
        {"overlong '/' in two bytes", "\xC0\xAF", false},
        {"overlong '/' in three bytes", "\xE0\x80\xAF", false},
        {"overlong '/' in four bytes", "\xF0\x80\x80\xAF", false},
        {"overlong '.'", "\xC0\xAE", false},
        {"overlong U+007F", "\xC1\xBF", false},
        {"overlong U+07FF", "\xE0\x9F\xBF", false},
        {"overlong U+FFFF", "\xF0\x8F\xBF\xBF", false},
        {"first surrogate", "\xED\xA0\x80", false},
        {"last surrogate", "\xED\xBF\xBF", false},
        {"U+110000", "\xF4\x90\x80\x80", false},
        {"lead byte F5", "\xF5\x80\x80\x80", false},
        {"byte FF", "\xFF", false},
        {"cut after the lead byte", "\xC3", false},
        {"cut inside", "a\xE2\x82", false},
        {"lone continuation byte", "\x80", false},
        {"ASCII where a continuation belongs",
         "\xC3"
         "a",
         false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(IsValidUtf8(c.bytes), c.valid) << c.name;
        if (c.valid) {
            // What decodes encodes back to the same bytes.
            std::string again;
            size_t pos = 0;
            // DecodeUtf8 advances pos past one code point per call, so the loop walks the whole
            // string.
            while (pos < c.bytes.size()) {
                char32_t cp = 0;
                ASSERT_TRUE(DecodeUtf8(c.bytes, pos, cp)) << c.name;
                AppendUtf8(again, cp);
            }
            EXPECT_EQ(again, c.bytes) << c.name;
        }
    }
    // The prefix stops at the overlong C0 AF, leaving only "abc".
    EXPECT_EQ(ValidUtf8Prefix("abc\xC0\xAFxyz"), 3u);
}

TEST(Base64Test, EncodesAndDecodesStrictly) {
    // Encoding must match these pairs exactly, and decoding the text must give the bytes back.
    const std::pair<std::string, std::string> vectors[] = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"},
        {std::string("\0\xff\xfe", 3), "AP/+"},
    };
    for (const auto& [bytes, text] : vectors) {
        EXPECT_EQ(EncodeBase64(bytes), text);
        std::string decoded;
        ASSERT_TRUE(DecodeBase64(text, decoded)) << text;
        EXPECT_EQ(decoded, bytes) << text;
    }
    const struct {
        const char* text;
        Base64Spaces spaces;
        bool ok;
        const char* bytes;
    } decodes[] = {
        {"Zg", Base64Spaces::kRefused, true, "f"},          {"Zm9", Base64Spaces::kRefused, true, "fo"},
        {"Zm 9v\r\n", Base64Spaces::kSkipped, true, "foo"}, {"Zm 9v", Base64Spaces::kRefused, false, ""},
        {"Z", Base64Spaces::kRefused, false, ""},           {"Zg=", Base64Spaces::kRefused, false, ""},
        {"Zm9v=", Base64Spaces::kRefused, false, ""},       {"Zg===", Base64Spaces::kRefused, false, ""},
        {"Zg==Zg==", Base64Spaces::kRefused, false, ""},    {"Zm9v!", Base64Spaces::kRefused, false, ""},
        {"Zm9v-_", Base64Spaces::kRefused, false, ""},
    };
    for (const auto& d : decodes) {
        std::string out;
        EXPECT_EQ(DecodeBase64(d.text, out, d.spaces), d.ok) << d.text;
        if (d.ok) {
            EXPECT_EQ(out, d.bytes) << d.text;
        }
    }
}

TEST(HexTest, EncodesEitherCaseAndDecodesStrictly) {
    const std::string bytes("\x00\xAB\x7F", 3);
    EXPECT_EQ(ToHex(bytes), "00AB7F");
    EXPECT_EQ(ToHex(bytes, HexDigits::kLower), "00ab7f");
    for (const char* text : {"00AB7F", "00ab7f", "00Ab7F"}) {
        std::string out;
        ASSERT_TRUE(AppendFromHex(text, out)) << text;
        EXPECT_EQ(out, bytes) << text;
    }
    // Odd length, a non-hex character, a space and a sign must each be refused.
    for (const char* text : {"0", "0g", "00 1", "-1"}) {
        std::string out;
        EXPECT_FALSE(AppendFromHex(text, out)) << text;
    }
}

// What a real parser reads from `xml` as the text of <r> or as its attribute a.
std::string parsed(const std::string& xml, bool attribute) {
    struct State {
        std::string text;
        bool attribute;
    } state{{}, attribute};
    // The UTF-8 parser reads the escaped text back so the test compares against real parsing, not
    // a fixed expectation.
    XML_Parser parser = XML_ParserCreate("UTF-8");
    XML_SetUserData(parser, &state);
    XML_SetElementHandler(
        parser,
        [](void* user, const XML_Char*, const XML_Char** attributes) {
            auto* s = static_cast<State*>(user);
            if (s->attribute && attributes[0] != nullptr)
                s->text = attributes[1];
        },
        nullptr);
    // Character data may arrive in several pieces, hence append rather than assign.
    XML_SetCharacterDataHandler(parser, [](void* user, const XML_Char* text, int length) {
        auto* s = static_cast<State*>(user);
        if (!s->attribute)
            s->text.append(text, static_cast<size_t>(length));
    });
    // XML_TRUE marks this as the final chunk, so an unfinished document counts as an error.
    const bool ok = XML_Parse(parser, xml.data(), static_cast<int>(xml.size()), XML_TRUE) == XML_STATUS_OK;
    XML_ParserFree(parser);
    // The marker never equals any tested text, so a parse failure always fails the comparison.
    return ok ? state.text : "<parse error>";
}

TEST(XmlEscapeTest, WhatIsWrittenIsWhatAParserReads) {
    // In element text, CR becomes &#13;, while quote, LF and TAB stay. The second option set, used
    // for attribute values, also escapes LF, TAB and the quote.
    EXPECT_EQ(XmlEscaped("a<b&c>d\r\n\"\t"), "a&lt;b&amp;c&gt;d&#13;\n\"\t");
    EXPECT_EQ(XmlEscaped("a<b&c>d\r\n\"\t", {true, true}), "a&lt;b&amp;c&gt;d&#13;&#10;&quot;&#9;");
    // With the second flag false, only the '>' closing "]]>" is escaped.
    EXPECT_EQ(XmlEscaped("x>y]]>", {false, false}), "x>y]]&gt;");
    const std::vector<std::string> texts = {"plain",
                                            "<tag attr=\"v\">&amp;</tag>",
                                            "]]>",
                                            "line\r\nbreaks\rand\ttabs",
                                            "M\xC3\xBCller \xE2\x82\xAC",
                                            "'single' \"double\" >>"};
    for (const std::string& text : texts) {
        // Both '>' settings and both contexts must read back as the original text.
        for (const bool everyGreaterThan : {true, false}) {
            EXPECT_EQ(parsed("<r>" + XmlEscaped(text, {false, everyGreaterThan}) + "</r>", false), text) << text;
            EXPECT_EQ(parsed("<r a=\"" + XmlEscaped(text, {true, everyGreaterThan}) + "\"/>", true), text) << text;
        }
    }
    EXPECT_TRUE(IsXmlText("tab\tline\nreturn\r \xE2\x82\xAC"));
    // These are a control character, U+FFFE, U+FFFF, an overlong form and a surrogate.
    for (const char* bad : {"bell\x07", "\xEF\xBF\xBE", "\xEF\xBF\xBF", "\xC0\xAF", "\xED\xA0\x80"})
        EXPECT_FALSE(IsXmlText(bad)) << bad;
}

// Each name must pass or fail as listed under the default rules: 255 bytes, hidden names allowed.
TEST(FileNameTest, ANameFromOutsideStaysOneComponent) {
    const struct {
        std::string name;
        bool safe;
    } cases[] = {
        {"card.vcf", true},
        {"\xC3\x84rger \xE2\x82\xAC", true},
        {".hidden", true},
        {std::string(255, 'n'), true},
        {"", false},
        {".", false},
        {"..", false},
        {"a/b", false},
        {"a\\b", false},
        {"\xC0\xAF", false},          // overlong "/"
        {"\xC0\xAE\xC0\xAE", false},  // overlong ".."
        {"\xE0\x80\xAF"
         "etc",
         false},                      // overlong "/" in three bytes
        {"\xED\xA0\x80", false},      // a surrogate
        {"\xF4\x90\x80\x80", false},  // past U+10FFFF
        {"tab\there", false},
        {std::string("nul\0", 4), false},
        {"del\x7F", false},
        {std::string(256, 'n'), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsSafeFileName(c.name), c.safe) << c.name;
    // With allowHidden false, a leading dot is refused.
    EXPECT_FALSE(IsSafeFileName(".hidden", {255, false}));
    // Twelve bytes exceed a limit of 10.
    EXPECT_FALSE(IsSafeFileName("twelve bytes", {10, true}));
}

}  // namespace
