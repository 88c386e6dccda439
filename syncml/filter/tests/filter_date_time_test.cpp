/*
 * Checks FilterDateTime::Parse on the basic form YYYYMMDDTHHMMSS with an optional trailing Z. Real
 * calendar dates pass, using Gregorian leap years with 2000 leap and 2100 not; every other text is
 * invalid. The tests then check CompareValid's ordering and SameAs, under which the Z makes no
 * difference and invalid values are all alike but unlike any valid one.
 */
#include "syncml/filter/filter_date_time.h"

#include <gtest/gtest.h>

namespace {

TEST(FilterDateTime, ParseAcceptsOnlyRealDates) {
    const struct {
        const char* text;
        bool valid;
    } cases[] = {
        {"20080101T120000", true},
        {"20080101T120000Z", true},
        {"20000229T000000", true},  // 2000 is leap
        {"20080229T235959", true},
        {"99991231T235959", true},
        {"2008", false},
        {"", false},
        {"20080101", false},
        {"20080101 120000", false},  // "T" is required
        {"20081301T000000", false},
        {"20080001T000000", false},
        {"20080100T000000", false},
        {"20070229T000000", false},
        {"21000229T000000", false},  // 2100 is not leap
        {"20080431T000000", false},  // no such day
        {"20080101T240000", false},
        {"20080101T126000", false},
        {"20080101T120060", false},
        {"00000101T000000", false},
        {"2008010lT120000", false},
        {"+0080101T120000", false},
        {"20080101T12000", false},
        {"-2008-01-01T12:00:00", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FilterDateTime::Parse(c.text).valid, c.valid) << '"' << c.text << '"';
    }
    const FilterDateTime dt = FilterDateTime::Parse("20080102T030405Z");
    EXPECT_EQ(dt.year, 2008);
    EXPECT_EQ(dt.month, 1);
    EXPECT_EQ(dt.day, 2);
    EXPECT_EQ(dt.hour, 3);
    EXPECT_EQ(dt.minute, 4);
    EXPECT_EQ(dt.second, 5);
}

// CompareValid returns a sign ordering by date, then time, so 20071231T235959 sorts before
// 20080101T120000.
TEST(FilterDateTime, OrderAndSameness) {
    const FilterDateTime a = FilterDateTime::Parse("20080101T120000");
    const FilterDateTime b = FilterDateTime::Parse("20080101T120001");
    const FilterDateTime c = FilterDateTime::Parse("20071231T235959");
    EXPECT_LT(FilterDateTime::CompareValid(a, b), 0);
    EXPECT_GT(FilterDateTime::CompareValid(a, c), 0);
    EXPECT_EQ(FilterDateTime::CompareValid(a, a), 0);
    EXPECT_TRUE(a.SameAs(FilterDateTime::Parse("20080101T120000Z")));
    EXPECT_FALSE(a.SameAs(b));

    const FilterDateTime bad1 = FilterDateTime::Parse("2008");
    const FilterDateTime bad2 = FilterDateTime::Parse("20081301T000000");
    EXPECT_TRUE(bad1.SameAs(bad2)) << "invalid values are all alike";
    EXPECT_FALSE(bad1.SameAs(a));
    EXPECT_FALSE(a.SameAs(bad1));
}

}  // namespace
