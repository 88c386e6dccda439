/*
 * Table-driven checks of the text helpers used by filters. FilterLowerCase must fold capitals in
 * several scripts while leaving every other character, and each invalid byte, as it stands. The
 * decimal parsers must read a leading number and clamp values that do not fit.
 */
#include "syncml/filter/filter_text.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

namespace {

TEST(FilterText, LowerCase) {
    const struct {
        const char* text;
        const char* lower;
    } cases[] = {
        {"Monthly REPORT 2008!", "monthly report 2008!"},
        {"ÀÉÎÕÜ Ç Ñ Ø Þ × ß ÿ", "àéîõü ç ñ ø þ × ß ÿ"},    // Latin-1; × and ß stay
        {"ŁÓDŹ ŻÓŁW ĄĘ Œ Ÿ İ ı", "łódź żółw ąę œ ÿ i ı"},  // Latin Extended-A
        {"ΑΘΉΝΑ Ω ς", "αθήνα ω ς"},                        // Greek with tonos
        {"МОСКВА Ёлка ЁЖ", "москва ёлка ёж"},              // Cyrillic
        {"日本 Ab 🙂", "日本 ab 🙂"},              // other scripts unchanged
        {"\xC3(A\xFF\xE2\x82", "\xC3(a\xFF\xE2\x82"},      // bad UTF-8 copied as it stands
        {"", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FilterLowerCase(c.text), c.lower) << c.text;
    }
}

TEST(FilterText, Decimal) {
    // Out-of-range input saturates instead of wrapping. One past kMax still reads as kMax, and a
    // value far below kMin reads as kMin.
    constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
    constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
    const struct {
        const char* text;
        int64_t value;
    } cases[] = {
        {"1000", 1000},
        {"  -17xyz", -17},
        {"+5", 5},
        {"abc", 0},
        {"", 0},
        {"- 5", 0},
        {"9223372036854775807", kMax},
        {"9223372036854775808", kMax},
        {"-9223372036854775808", kMin},
        {"-99999999999999999999999", kMin},
        {"123456789012345678901234567890", kMax},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FilterParseDecimal(c.text), c.value) << '"' << c.text << '"';
    }
    // The unsigned parser clamps as well: to 4294967295 above its range, and to 0 for a negative
    // sign.
    EXPECT_EQ(FilterParseUnsigned("4294967296"), 4294967295u);
    EXPECT_EQ(FilterParseUnsigned("-1"), 0u);
    EXPECT_EQ(FilterParseUnsigned("2048"), 2048u);
}

}  // namespace
