// The filter edits' rule and the About box's version text.
#include <gtest/gtest.h>

#include "mailsync/core/filter_edit_rule.h"
#include "mailsync/core/version_text.h"

namespace saltmarsh {
namespace {

TEST(FilterEdit, ZeroBecomesOneAndAboveTheMaximumWarnsAndPutsItBack) {
    struct Case {
        FilterEditRule rule;
        std::string typed;
        std::string shown;
        bool warn;
    };
    const Case cases[] = {
        {FilterEditRule::Days(), "0", "1", false},     {FilterEditRule::Days(), "00", "1", false},
        {FilterEditRule::Days(), "45", "30", true},    {FilterEditRule::Days(), "30", "30", false},
        {FilterEditRule::Days(), "7", "7", false},     {FilterEditRule::Size(), "501", "500", true},
        {FilterEditRule::Size(), "500", "500", false}, {FilterEditRule::Size(), "99999999999999999999", "500", true},
        {FilterEditRule::Size(), "", "", false},  // cleared while typing: stays empty
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        const auto outcome = c.rule.afterKey(c.typed);
        EXPECT_EQ(outcome.text, c.shown);
        EXPECT_EQ(outcome.warn, c.warn);
    }
    EXPECT_EQ(FilterEditRule::Days().committed(""), "1");
    EXPECT_TRUE(FilterEditRule::AcceptsKey(U'5'));
    EXPECT_TRUE(FilterEditRule::AcceptsKey(U'\b'));
    EXPECT_FALSE(FilterEditRule::AcceptsKey(U'-'));
    EXPECT_FALSE(FilterEditRule::AcceptsKey(U'\u0665'));  // an Arabic-Indic five is no digit here
}

TEST(AboutVersion, CodedFromThePartAfterTheLastDot) {
    struct Case {
        std::optional<std::string> value;
        std::string text;
    };
    const Case cases[] = {
        {"3.1.20411", "3.1 BDB"},                      // 2+64 B, 04+64 D, 11 hex B
        {"3.1.10216", "3.1 ABG"},                      // 16 and above: 16+55 G
        {"2.0.90000", "2.0 I@0"}, {"3.1.12", "VERR"},  // not five digits
        {"3.1.1a345", "VERR"},    {"1.0.", "VERR"},
        {"2009", "2009"},                                         // no dot: as it is
        {std::nullopt, "VERR"},   {"3.1.19935", "3.1 A\u00A3Z"},  // 99+64 is a Latin-1 sign, never a broken byte
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value.value_or("(none)"));
        EXPECT_EQ(VersionText(c.value), c.text);
    }
}

}  // namespace
}  // namespace saltmarsh
