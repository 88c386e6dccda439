/*
 * Tests of CEMailFilter's size, attachment and delivery-date rules, through FilterApply against
 * the real clock and FilterApplyOn against a fixed day.
 */
#include "mailstore/folders/email_filter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <ctime>

namespace {

CEMailFilter hostDefaults() {
    CEMailFilter filter;
    // 500 * 1024 is 512000, so 512000 bytes is the largest size that passes and 512001 is dropped,
    // as the first test checks.
    filter.m_nSizeLimit = 500 * 1024;
    filter.m_nDays = 30;
    filter.m_nAttachLimit = 500 * 1024;
    return filter;
}

// Applies the filter to a message of `size` bytes delivered now.
int applySized(CEMailFilter& filter, int32_t size) {
    EMailFilterRecord record;
    record.messageSize = size;
    record.deliveryTime = OleDateFromTime(std::time(nullptr), &record.deliveryTimeStatus);
    return filter.FilterApply(nullptr, &record);
}

EMailFilterRecord sized(int32_t size) {
    EMailFilterRecord record;
    record.messageSize = size;
    record.deliveryTime = OleDateFromTime(std::time(nullptr), &record.deliveryTimeStatus);
    return record;
}

TEST(EMailFilter, SizeAndAttachmentLimits) {
    CEMailFilter host = hostDefaults();
    EXPECT_EQ(applySized(host, 512000), 1);
    EXPECT_EQ(applySized(host, 512001), 0);
    EXPECT_EQ(host.FilterAttach(512000), 1);
    EXPECT_EQ(host.FilterAttach(512001), 0);

    // A default filter lets through only size 0 and attachment 0.
    CEMailFilter fresh;
    EXPECT_EQ(applySized(fresh, 0), 1);
    EXPECT_EQ(applySized(fresh, 1), 0);
    EXPECT_EQ(fresh.FilterAttach(0), 1);
    EXPECT_EQ(fresh.FilterAttach(1), 0);

    // Turning the size rule off lets even 1 << 30 bytes through. Turning the attachment rule off
    // makes FilterAttach return 0 even for size 0.
    CEMailFilter rulesOff = fresh;
    rulesOff.m_nSizeRuleOn = 0;
    rulesOff.m_nAttachRuleOn = 0;
    EXPECT_EQ(applySized(rulesOff, 1 << 30), 1);
    EXPECT_EQ(rulesOff.FilterAttach(0), 0) << "no attachment while the rule is off";

    // A null record passes.
    EXPECT_EQ(fresh.FilterApply(nullptr, nullptr), 1);
}

TEST(EMailFilter, DayBoundaryInLocalDates) {
    // Today is 1 March 2024 (a leap year): 30 days back is 31 January.
    long today = 0;
    ASSERT_TRUE(OleDateDay(OleDateFromLocal(2024, 3, 1, 15, 0, 0), &today));
    struct Case {
        int days;
        int month, day, hour, minute, second;
        int expected;
    };
    // With days 30 the cutoff is 31 January at local midnight, because February 2024 has 29 days.
    // With days 0 the cutoff is 1 March, and later dates such as 5 March also pass. With days -2
    // the cutoff moves forward to 3 March.
    const Case cases[] = {
        {30, 1, 31, 0, 0, 0, 1},   {30, 1, 31, 23, 59, 59, 1}, {30, 1, 30, 23, 59, 59, 0}, {0, 3, 1, 0, 0, 0, 1},
        {0, 2, 29, 23, 59, 59, 0}, {0, 3, 5, 12, 0, 0, 1},     {-2, 3, 2, 23, 0, 0, 0},    {-2, 3, 3, 0, 0, 0, 1},
    };
    for (const Case& c : cases) {
        CEMailFilter filter = hostDefaults();
        filter.m_nDays = c.days;
        EMailFilterRecord record;
        record.deliveryTime = OleDateFromLocal(2024, c.month, c.day, c.hour, c.minute, c.second);
        EXPECT_EQ(filter.FilterApplyOn(today, record), c.expected)
            << "days " << c.days << ", delivered " << c.month << "/" << c.day << " " << c.hour << ":" << c.minute;
    }

    // Against the real clock: now passes with days 0, two days ago does not.
    CEMailFilter filter = hostDefaults();
    filter.m_nDays = 0;
    EXPECT_EQ(applySized(filter, 10), 1);
    EMailFilterRecord old = sized(10);
    // Two days and one hour before now falls on a day before today, so days 0 drops it.
    old.deliveryTime = OleDateFromTime(std::time(nullptr) - 2 * 86400 - 3600);
    EXPECT_EQ(filter.FilterApply(nullptr, &old), 0);
}

TEST(EMailFilter, InvalidDatesNeverDrop) {
    long today = 0;
    ASSERT_TRUE(OleDateDay(OleDateFromLocal(2024, 3, 1, 0, 0, 0), &today));
    CEMailFilter filter = hostDefaults();
    EMailFilterRecord record;
    record.deliveryTime = OleDateFromLocal(1850, 6, 1, 12, 0, 0);  // before the OLE epoch: negative
    ASSERT_LT(record.deliveryTime, 0);
    EXPECT_EQ(filter.FilterApplyOn(today, record), 0) << "a valid old date is dropped";

    // A date marked invalid, NaN or -1e9 passes. A valid negative date from 1850 is still compared
    // and dropped.
    EMailFilterRecord invalid = record;
    invalid.deliveryTimeStatus = kOleDateInvalid;
    EXPECT_EQ(filter.FilterApplyOn(today, invalid), 1);
    invalid = record;
    invalid.deliveryTime = std::nan("");
    EXPECT_EQ(filter.FilterApplyOn(today, invalid), 1);
    invalid.deliveryTime = -1e9;
    EXPECT_EQ(filter.FilterApplyOn(today, invalid), 1);

    CEMailFilter hugeSpan = filter;
    hugeSpan.m_nDays = 3615898;
    EXPECT_EQ(hugeSpan.FilterApplyOn(today, record), 1) << "a span out of range is invalid";
    CEMailFilter dateOff = filter;
    dateOff.m_nDateRuleOn = 0;
    EXPECT_EQ(dateOff.FilterApplyOn(today, record), 1);
}

}  // namespace
