/*
 * Drives CFieldlevelParser with a recording callback. Record copies each delivered property into
 * Recorder::seen and returns Recorder::answer, so a test can check both the delivered values and
 * that a nonzero answer stops the parse. The tests cover the flag bits, XML that must be refused
 * whole, the SmlField_t entry point and large inputs.
 */
#include "syncml/filter/fieldlevel_parser.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/smllib/sml_pcdata.h"

namespace {

// Holds owned copies of the callback's views, which live only for the call; the defaulted == lets
// whole expected vectors be compared.
struct Seen {
    std::string name;
    unsigned flags;
    uint32_t maxSize;
    int noTruncate;
    std::string second;
    uint32_t maxOccur;
    bool operator==(const Seen&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Seen& s) {
    return os << "{" << s.name << ",flags " << s.flags << ",size " << s.maxSize << ",nt " << s.noTruncate << ","
              << s.second << ",occur " << s.maxOccur << "}";
}

struct Recorder {
    std::vector<Seen> seen;
    short answer = 0;
};

short Record(void* userData, std::string_view name, unsigned flags, uint32_t maxSize, int noTruncate,
             std::string_view second, uint32_t maxOccur) {
    auto* r = static_cast<Recorder*>(userData);
    r->seen.push_back({std::string(name), flags, maxSize, noTruncate, std::string(second), maxOccur});
    return r->answer;
}

short Parse(std::string_view text, Recorder& r) {
    CFieldlevelParser parser;
    parser.RegisterCallback(&Record);
    parser.SetUserData(&r);
    return parser.ParseFilterText(text);
}

// Flags are the kFieldFilter bits (1 MaxSize, 2 NoTruncate, 4 PropName, 8 MaxOccur). A nested
// Property is delivered first, when it closes, and the outer one keeps its own name. The CDATA and
// text pieces of MaxSize are joined, so 10 and 24 give 1024. A bare PropName or ValEnum root is
// delivered as a property too.
TEST(FieldlevelParser, PropertiesAndTheirFlags) {
    const struct {
        const char* text;
        std::vector<Seen> expected;
    } cases[] = {
        {"<Property><PropName>Body</PropName><MaxSize>2048</MaxSize><NoTruncate/></Property>",
         {{"Body", 1 | 2 | 4, 2048, 1, "Body", 0}}},
        {"<Property><PropName>Attach</PropName><MaxOccur>3</MaxOccur></Property>",
         {{"Attach", 4 | 8, 0, 0, "Attach", 3}}},
        // Layout white space, a display name, allowed values and CDATA do not disturb the values.
        {"<Property>\n  <PropName>Body</PropName>\n  <DisplayName>Text</DisplayName>\n"
         "  <ValEnum>x</ValEnum>\n  <MaxSize><![CDATA[10]]>24</MaxSize>\n</Property>",
         {{"Body", 1 | 4, 1024, 0, "Body", 0}}},
        // A MaxSize beyond 32 bits saturates; a negative one is 0.
        {"<Property><PropName>B</PropName><MaxSize>99999999999</MaxSize><MaxOccur>-4</MaxOccur></Property>",
         {{"B", 1 | 4 | 8, 4294967295u, 0, "B", 0}}},
        // Without PropName the callback still hears of it (and a storage answers 415).
        {"<Property><MaxSize>5</MaxSize></Property>", {{"", 1, 5, 0, "", 0}}},
        // A Property inside another is a property of its own and leaves the outer one intact.
        {"<Property><PropName>A</PropName><Property><PropName>B</PropName></Property><MaxSize>5</MaxSize>"
         "</Property>",
         {{"B", 4, 0, 0, "B", 0}, {"A", 1 | 4, 5, 0, "A", 0}}},
        {"<PropName>Body</PropName>", {{"Body", 4, 0, 0, "Body", 0}}},
        {"<ValEnum/>", {{"", 0, 0, 0, "", 0}}},
    };
    for (const auto& c : cases) {
        Recorder r;
        EXPECT_EQ(Parse(c.text, r), 0) << c.text;
        EXPECT_EQ(r.seen, c.expected) << c.text;
    }
}

// Each text is refused as a whole, and no property reaches the callback, not even one that was
// complete before the error.
TEST(FieldlevelParser, BadXmlIs415AndDeliversNothing) {
    const char* cases[] = {
        "",
        "Body",
        "<Property><PropName>Body</PropName>",                           // truncated
        "<Property><PropName>Body</PropName><Size>1</Size></Property>",  // unknown element
        "<property><PropName>Body</PropName></property>",                // names are case-sensitive
        "<Property><PropName>A</PropName></Property><Bad/>",             // not one document
        "<devinf:Property/>",                                            // prefixed name
    };
    for (const char* text : cases) {
        Recorder r;
        EXPECT_EQ(Parse(text, r), 415) << '"' << text << '"';
        EXPECT_TRUE(r.seen.empty()) << '"' << text << '"';
    }
}

// The first property is delivered and its 415 ends the parse. With no callback the parser only
// validates: it accepts an empty Property and refuses an unknown root.
TEST(FieldlevelParser, CallbackResultStopsTheParse) {
    Recorder r;
    r.answer = 415;
    EXPECT_EQ(Parse("<Property><PropName>A</PropName></Property>", r), 415);
    EXPECT_EQ(r.seen.size(), 1u);

    CFieldlevelParser checkOnly;
    EXPECT_EQ(checkOnly.ParseFilterText("<Property/>"), 0);
    EXPECT_EQ(checkOnly.ParseFilterText("<Other/>"), 415);
}

// A null field or an Item without Data is 415. The expected flags are 5, MaxSize 1 | PropName 4,
// and the PCDATA is freed once ParseFilter returns, because Record has already copied the strings.
TEST(FieldlevelParser, ReadsTheFieldItemData) {
    Recorder r;
    CFieldlevelParser parser;
    parser.RegisterCallback(&Record);
    parser.SetUserData(&r);

    EXPECT_EQ(parser.ParseFilter(nullptr), 415);
    SmlItem_t item{};
    SmlField_t field{&item};
    EXPECT_EQ(parser.ParseFilter(&field), 415) << "an Item without Data";

    item.data = smlString2Pcdata("<Property><PropName>Body</PropName><MaxSize>10</MaxSize></Property>");
    EXPECT_EQ(parser.ParseFilter(&field), 0);
    smlFreePcdata(item.data);
    ASSERT_EQ(r.seen.size(), 1u);
    EXPECT_EQ(r.seen[0], (Seen{"Body", 5, 10, 0, "Body", 0}));
}

// A name of 1 MiB arrives whole. The 50000 sibling Properties are not one document, so the text is
// refused and even the first Property is never delivered.
TEST(FieldlevelParser, LongTextsParse) {
    std::string text = "<Property><PropName>" + std::string(1 << 20, 'x') + "</PropName></Property>";
    Recorder r;
    EXPECT_EQ(Parse(text, r), 0);
    ASSERT_EQ(r.seen.size(), 1u);
    EXPECT_EQ(r.seen[0].name.size(), 1u << 20);

    // A field filter is one document: properties side by side are not.
    std::string many;
    for (int i = 0; i < 50000; ++i) {
        many += "<Property><PropName>P</PropName></Property>";
    }
    Recorder bad;
    EXPECT_EQ(Parse(many, bad), 415);
    EXPECT_TRUE(bad.seen.empty());
}

}  // namespace
