#include "syncml/filter/recordlevel_parser.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/smllib/sml_pcdata.h"

namespace {

struct Seen {
    std::string keyword;
    int op;
    std::string value;
    int logical;
    bool operator==(const Seen&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Seen& s) {
    return os << "{" << s.keyword << "," << s.op << "," << s.value << "," << s.logical << "}";
}

struct Recorder {
    std::vector<Seen> seen;
    size_t failAt = SIZE_MAX;  // index of the call that answers 415
};

short Record(void* userData, std::string_view keyword, FILTER_OPERATOR_TYPE op, std::string_view value,
             FILTER_LOGICAL_OPERATOR logical) {
    auto* r = static_cast<Recorder*>(userData);
    if (r->seen.size() == r->failAt) {
        return 415;
    }
    r->seen.push_back({std::string(keyword), op, std::string(value), logical});
    return 0;
}

short Parse(std::string_view text, Recorder& r) {
    CRecordlevelParser parser;
    parser.RegisterCallback(&Record);
    parser.SetUserData(&r);
    return parser.ParseFilterText(text);
}

TEST(RecordlevelParser, GrammarGivesConditionsInOrder) {
    const struct {
        const char* text;
        std::vector<Seen> expected;
    } cases[] = {
        {"Subject&iCON;report", {{"Subject", 14, "report", 0}}},
        {"Subject&iCON;report&AND;Size&LT;1000", {{"Subject", 14, "report", 1}, {"Size", 9, "1000", 0}}},
        {"A&EQ;1&OR;B&NE;two words&AND;C&GE;3", {{"A", 1, "1", 2}, {"B", 3, "two words", 1}, {"C", 7, "3", 0}}},
        // A value runs to the next "&" after its first character: ";" belongs to it, and a
        // leading "&" does too.
        {"S&EQ;a;b", {{"S", 1, "a;b", 0}}},
        {"S&EQ;&x", {{"S", 1, "&x", 0}}},
        // Likewise the keyword's first character may be "&".
        {"&K&EQ;v", {{"&K", 1, "v", 0}}},
        {"Received&GT;20080101T120000Z", {{"Received", 5, "20080101T120000Z", 0}}},
    };
    for (const auto& c : cases) {
        Recorder r;
        EXPECT_EQ(Parse(c.text, r), 0) << c.text;
        EXPECT_EQ(r.seen, c.expected) << c.text;
    }
}

TEST(RecordlevelParser, EveryOperatorText) {
    const char* texts[] = {"EQ", "iEQ", "NE", "iNE", "GT",  "iGT",  "GE",   "iGE",
                           "LT", "iLT", "LE", "iLE", "CON", "iCON", "NCON", "iNCON"};
    for (int op = 1; op <= 16; ++op) {
        Recorder r;
        const std::string text = std::string("K&") + texts[op - 1] + ";v";
        ASSERT_EQ(Parse(text, r), 0) << text;
        ASSERT_EQ(r.seen.size(), 1u) << text;
        EXPECT_EQ(r.seen[0].op, op) << text;
    }
}

TEST(RecordlevelParser, BadTextIs422AndDeliversNothing) {
    const char* cases[] = {
        "",                           // no condition at all
        "Subject",                    // no operator
        "&EQ;a",                      // no keyword before the operator
        "Subject&XX;a",               // unknown operator
        "Subject&eq;a",               // operators are case-sensitive
        "Subject&EQa",                // operator without ";"
        "Subject&EQ;",                // empty value
        "Subject&EQ;a&AND;",          // connector with nothing to join
        "Subject&EQ;a&OR;",           //
        "Subject&EQ;a&AND",           // connector without ";"
        "Subject&EQ;a&XOR;B&EQ;c",    // unknown connector
        "Subject&EQ;a&AND;B&ZZ;c",    // the second condition is bad: the first is not delivered
        "Subject&EQ;a&OR;&EQ;b",      // second condition without keyword
        "Subject&EQ;a&AND;Size&LT;",  // second condition without value
    };
    for (const char* text : cases) {
        Recorder r;
        EXPECT_EQ(Parse(text, r), 422) << '"' << text << '"';
        EXPECT_TRUE(r.seen.empty()) << '"' << text << '"';
    }
}

TEST(RecordlevelParser, CallbackResultStopsTheParse) {
    Recorder r;
    r.failAt = 1;
    EXPECT_EQ(Parse("A&EQ;1&AND;B&EQ;2&AND;C&EQ;3", r), 415);
    ASSERT_EQ(r.seen.size(), 1u);
    EXPECT_EQ(r.seen[0].keyword, "A");

    CRecordlevelParser checkOnly;  // no callback: the grammar alone decides
    EXPECT_EQ(checkOnly.ParseFilterText("A&EQ;1"), 0);
    EXPECT_EQ(checkOnly.ParseFilterText("A&EQ;1&AND;"), 422);
}

TEST(RecordlevelParser, ReadsTheRecordItemData) {
    Recorder r;
    CRecordlevelParser parser;
    parser.RegisterCallback(&Record);
    parser.SetUserData(&r);

    EXPECT_EQ(parser.ParseFilter(nullptr), 422);
    SmlItem_t item{};
    SmlRecord_t record{&item};
    EXPECT_EQ(parser.ParseFilter(&record), 422) << "an Item without Data";

    item.data = smlString2Pcdata("Subject&iCON;report");
    EXPECT_EQ(parser.ParseFilter(&record), 0);
    smlFreePcdata(item.data);
    ASSERT_EQ(r.seen.size(), 1u);
    EXPECT_EQ(r.seen[0], (Seen{"Subject", 14, "report", 0}));
}

TEST(RecordlevelParser, LongTextsParseInOnePass) {
    // 200000 conditions, then the same with a bad tail; and a megabyte without any separator.
    std::string text;
    for (int i = 0; i < 200000; ++i) {
        text += "K&EQ;v&OR;";
    }
    text += "K&EQ;v";
    Recorder r;
    EXPECT_EQ(Parse(text, r), 0);
    EXPECT_EQ(r.seen.size(), 200001u);

    Recorder bad;
    EXPECT_EQ(Parse(text + "&AND;", bad), 422);
    EXPECT_TRUE(bad.seen.empty());

    EXPECT_EQ(Parse(std::string(1 << 20, '&'), bad), 422);
    EXPECT_EQ(Parse("K" + std::string(1 << 20, ';'), bad), 422);
    EXPECT_EQ(Parse("K&EQ;" + std::string(1 << 20, 'v'), r), 0);
}

}  // namespace
