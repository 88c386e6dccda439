// The main dialog's scrolling arithmetic: when the bar shows, its range and page, the clamped
// actions and the wheel.
#include "updatecheck/core/scroll_model.h"

#include <gtest/gtest.h>

namespace watchtower {
namespace {

using Action = ScrollModel::Action;

ScrollModel model(int content, int client, int position = 0) {
    ScrollModel m;
    m.setContentHeight(content);
    m.setClientHeight(client);
    m.scroll(Action::kThumbPosition, position);
    return m;
}

TEST(ScrollModel, TheBarCoversTheDifferenceOnlyWhenTheClientIsLower) {
    ScrollModel m = model(321, 332);
    EXPECT_FALSE(m.barShown());
    EXPECT_EQ(m.maxPosition(), 0);
    EXPECT_EQ(m.scroll(Action::kLineDown), 0);
    m.setClientHeight(200);
    EXPECT_TRUE(m.barShown());
    EXPECT_EQ(m.rangeMax(), 320);
    EXPECT_EQ(m.page(), 200);
    EXPECT_EQ(m.maxPosition(), 121);
    EXPECT_EQ(m.scroll(Action::kThumbTrack, 100), 100);
    m.setClientHeight(300);  // a resize clamps the position
    EXPECT_EQ(m.position(), 21);
    m.setClientHeight(400);
    EXPECT_EQ(m.position(), 0);
}

TEST(ScrollModel, ActionsMoveByLineOrPageAndStayInRange) {
    struct Case {
        Action action;
        int from;
        int track;
        int to;
    };
    // content 600, page 200: positions 0..400.
    const Case cases[] = {
        {Action::kLineDown, 0, 0, 60},         {Action::kLineDown, 380, 0, 400}, {Action::kLineUp, 100, 0, 40},
        {Action::kLineUp, 30, 0, 0},           {Action::kPageDown, 0, 0, 200},   {Action::kPageDown, 300, 0, 400},
        {Action::kPageUp, 250, 0, 50},         {Action::kPageUp, 150, 0, 0},     {Action::kThumbTrack, 0, 123, 123},
        {Action::kThumbPosition, 0, 999, 400}, {Action::kThumbTrack, 50, -5, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.action) * 1000 + c.from);
        ScrollModel m = model(600, 200, c.from);
        EXPECT_EQ(m.scroll(c.action, c.track), c.to);
        EXPECT_EQ(m.position(), c.to);
    }
}

TEST(ScrollModel, TheWheelScrollsLinesPerNotchOrAPage) {
    struct Case {
        int delta;
        unsigned wheelLines;
        int from;
        int to;
    };
    // content 1000, page 200: positions 0..800.
    const Case cases[] = {
        {-120, 3, 0, 60},    // one notch toward the user: one line down
        {120, 3, 300, 240},  // away: up
        {-360, 3, 0, 180},   // three notches
        {-120, 6, 0, 120},   // six lines a notch: two of ours
        {-120, 1, 0, 60},    // below one line: at least one
        {-40, 3, 0, 60},     // a fine-grained wheel's part of a notch: one line
        {-120, ScrollModel::kWheelPageScroll, 0, 200},
        {120, ScrollModel::kWheelPageScroll, 700, 500},
        {-1200, 3, 700, 800},  // clamped
        {120, 3, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.delta) + "/" + std::to_string(c.wheelLines));
        ScrollModel m = model(1000, 200, c.from);
        EXPECT_EQ(m.wheel(c.delta, c.wheelLines), c.to);
    }
}

}  // namespace
}  // namespace watchtower
