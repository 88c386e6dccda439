/*
 * Tests CDbFilter end to end. A fixture registers mail-like keywords and properties, then feeds
 * record-level and field-level texts through the real parsers, with CDbFilter's static callbacks
 * as the callbacks and the filter itself as user data. It then asks DoesItemInsideCreteria about
 * check items built by small helpers. Decide folds the status and the inside flag into one string
 * such as "415/0", so each table row states both at once. The table tests call Fresh before every
 * row, so each row starts from the registrations with no conditions left from the row before.
 */
#include "syncml/filter/db_filter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "syncml/filter/fieldlevel_parser.h"
#include "syncml/filter/recordlevel_parser.h"

namespace {

// A filter with the keywords and properties a mail storage would register, filled from the
// phone's texts the way the storage's ApplyFilter does.
class DbFilterTest : public ::testing::Test {
protected:
    // Registering in the constructor lets tests that never call Fresh still see every keyword and
    // property.
    DbFilterTest() { Fresh(); }

    // An empty filter with the registrations.
    void Fresh() {
        m_filter = CDbFilter();
        // One keyword per FILTER_DATA_TYPE, so the text, number, integer and date-time value paths
        // can all be reached; Body and Attach are the only names the field-level tests may limit.
        m_filter.RegisterKeyword(FILTER_DATA_TYPE_TEXT, "Subject");
        m_filter.RegisterKeyword(FILTER_DATA_TYPE_NUMBER, "Size");
        m_filter.RegisterKeyword(FILTER_DATA_TYPE_INTEGER, "Read");
        m_filter.RegisterKeyword(FILTER_DATA_TYPE_DATETIME, "Received");
        m_filter.RegisterProperty(FILTER_DATA_TYPE_TEXT, "Body");
        m_filter.RegisterProperty(FILTER_DATA_TYPE_TEXT, "Attach");
    }

    // The parser answers 422 when the text breaks the grammar; NewRecordFilter answers 415 for an
    // unknown keyword. Conditions delivered before a refused one stay in m_filter, as
    // UnregisteredKeywordOrPropertyIs415 shows.
    short ApplyRecord(std::string_view text) {
        CRecordlevelParser parser;
        parser.RegisterCallback(&CDbFilter::NewRecordFilter);
        parser.SetUserData(&m_filter);
        return parser.ParseFilterText(text);
    }

    // Same wiring for the XML field filter, with NewFieldFilter receiving each Property.
    short ApplyField(std::string_view text) {
        CFieldlevelParser parser;
        parser.RegisterCallback(&CDbFilter::NewFieldFilter);
        parser.SetUserData(&m_filter);
        return parser.ParseFilterText(text);
    }

    // The result and `inside` as one text, e.g. "0/1", "415/0".
    std::string Decide(const std::vector<CFilterCheckFieldData>& checks) const {
        // Starts at -1 so that a call which never wrote inside would show as "/-1"; every 415 row
        // expects "/0", so the filter clears inside on failure too.
        int inside = -1;
        const short rc = m_filter.DoesItemInsideCreteria(checks, inside);
        return std::to_string(rc) + "/" + std::to_string(inside);
    }

    CDbFilter m_filter;
};

// Each helper sets the keyword, the data type and the one value member of that type; the other
// members keep their defaults.
CFilterCheckFieldData Text(const char* keyword, const char* value) {
    CFilterCheckFieldData c;
    c.m_strKeyword = keyword;
    c.m_nDataType = FILTER_DATA_TYPE_TEXT;
    c.m_strValue = value;
    return c;
}

CFilterCheckFieldData Number(const char* keyword, int64_t value) {
    CFilterCheckFieldData c;
    c.m_strKeyword = keyword;
    c.m_nDataType = FILTER_DATA_TYPE_NUMBER;
    c.m_nNumberValue = value;
    return c;
}

CFilterCheckFieldData Integer(const char* keyword, int64_t value) {
    CFilterCheckFieldData c;
    c.m_strKeyword = keyword;
    c.m_nDataType = FILTER_DATA_TYPE_INTEGER;
    c.m_nIntValue = value;
    return c;
}

CFilterCheckFieldData DateTime(const char* keyword, const char* value) {
    CFilterCheckFieldData c;
    c.m_strKeyword = keyword;
    c.m_nDataType = FILTER_DATA_TYPE_DATETIME;
    // An unparsable text yields an invalid FilterDateTime; the date-time rows use this to put an
    // invalid value on the item side.
    c.m_dtValue = FilterDateTime::Parse(value);
    return c;
}

// A property check carries no keyword or data type. Flags use the kFieldFilter bits, so 1 says the
// size is known and 8 says the occurrence count is known.
CFilterCheckFieldData Property(const char* name, unsigned flags, uint32_t size, uint32_t occur) {
    CFilterCheckFieldData c;
    c.m_strPropName = name;
    c.m_nPropFlags = flags;
    c.m_nPropSize = size;
    c.m_nPropOccur = occur;
    return c;
}

// Each entry keeps the connector that follows it, and the last entry has FILTER_LOGICAL_NONE.
// Values are converted by the keyword's registered type. Received&LT;2008 is still accepted and
// stored with an invalid date-time, and utc follows the trailing Z of the fourth value.
TEST_F(DbFilterTest, RecordEntriesTakeTheKeywordTypeAndConvertedValue) {
    ASSERT_EQ(ApplyRecord("Subject&iCON;report&AND;Size&LT;1000&OR;Read&EQ;1&AND;Received&GE;20080101T120000Z"
                          "&OR;Received&LT;2008"),
              0);
    const auto& e = m_filter.RecordFilters();
    ASSERT_EQ(e.size(), 5u);
    EXPECT_EQ(e[0].keyword, "Subject");
    EXPECT_EQ(e[0].op, FILTER_OPERATOR_ICON);
    EXPECT_EQ(e[0].logical, FILTER_LOGICAL_AND);
    EXPECT_EQ(e[0].dataType, FILTER_DATA_TYPE_TEXT);
    EXPECT_EQ(e[0].textValue, "report");
    EXPECT_EQ(e[1].dataType, FILTER_DATA_TYPE_NUMBER);
    EXPECT_EQ(e[1].numberValue, 1000);
    EXPECT_EQ(e[1].logical, FILTER_LOGICAL_OR);
    EXPECT_EQ(e[2].dataType, FILTER_DATA_TYPE_INTEGER);
    EXPECT_EQ(e[2].intValue, 1);
    EXPECT_EQ(e[3].dataType, FILTER_DATA_TYPE_DATETIME);
    EXPECT_TRUE(e[3].dateTimeValue.valid);
    EXPECT_EQ(e[3].dateTimeValue.hour, 12);
    EXPECT_TRUE(e[3].utc);
    EXPECT_FALSE(e[4].dateTimeValue.valid) << "\"2008\" is no date-time";
    EXPECT_FALSE(e[4].utc);
    EXPECT_EQ(e[4].logical, FILTER_LOGICAL_NONE);
}

// The first condition is stored before From is refused, and keyword lookup is case-sensitive. On
// the field side, Body's entry has flags 7 (MaxSize 1 | NoTruncate 2 | PropName 4), and secondName
// repeats the name.
TEST_F(DbFilterTest, UnregisteredKeywordOrPropertyIs415) {
    EXPECT_EQ(ApplyRecord("Subject&EQ;a&AND;From&CON;bob"), 415);
    EXPECT_EQ(m_filter.RecordFilters().size(), 1u) << "conditions before the unknown keyword stay";
    EXPECT_EQ(ApplyRecord("subject&EQ;a"), 415) << "keywords are compared exactly";

    EXPECT_EQ(ApplyField("<Property><PropName>Header</PropName></Property>"), 415);
    EXPECT_EQ(ApplyField("<Property><MaxSize>5</MaxSize></Property>"), 415) << "no property name";
    EXPECT_TRUE(m_filter.FieldFilters().empty());
    EXPECT_EQ(ApplyField("<Property><PropName>Body</PropName><MaxSize>100</MaxSize><NoTruncate/></Property>"), 0);
    ASSERT_EQ(m_filter.FieldFilters().size(), 1u);
    const FieldFilterEntry& f = m_filter.FieldFilters()[0];
    EXPECT_EQ(f.propName, "Body");
    EXPECT_EQ(f.secondName, "Body");
    EXPECT_EQ(f.flags, 7u);
    EXPECT_EQ(f.maxSize, 100u);
    EXPECT_EQ(f.noTruncate, 1);

    // Without any registration both callbacks refuse with 415, and a null user data is also
    // answered with 415.
    CDbFilter empty;  // nothing registered: every filter is refused
    EXPECT_EQ(CDbFilter::NewRecordFilter(&empty, "Subject", FILTER_OPERATOR_EQ, "a", FILTER_LOGICAL_NONE), 415);
    EXPECT_EQ(CDbFilter::NewFieldFilter(&empty, "Body", 4, 0, 0, "Body", 0), 415);
    EXPECT_EQ(CDbFilter::NewRecordFilter(nullptr, "Subject", FILTER_OPERATOR_EQ, "a", FILTER_LOGICAL_NONE), 415);
}

// One condition against one value: every operator of every data type.
TEST_F(DbFilterTest, EveryOperatorOfEveryDataType) {
    // The expectations fix which operators each type takes. Integer takes only EQ and NE; number
    // takes the six comparisons without the i forms. Text takes EQ, NE, CON, NCON, iCON and iNCON,
    // but not iEQ or any ordering; date-time takes the six comparisons. Any other operator still
    // parses, but the decision becomes 415/0. iCON of ÉTÉ matching été shows that case folding
    // reaches past ASCII.
    const struct {
        const char* filter;
        CFilterCheckFieldData check;
        const char* expected;
    } cases[] = {
        {"Read&EQ;1", Integer("Read", 1), "0/1"},
        {"Read&EQ;1", Integer("Read", 0), "0/0"},
        {"Read&NE;1", Integer("Read", 0), "0/1"},
        {"Read&NE;1", Integer("Read", 1), "0/0"},
        {"Read&GT;0", Integer("Read", 1), "415/0"},
        {"Read&iEQ;1", Integer("Read", 1), "415/0"},

        {"Size&EQ;1000", Number("Size", 1000), "0/1"},
        {"Size&EQ;1000", Number("Size", 999), "0/0"},
        {"Size&NE;1000", Number("Size", 999), "0/1"},
        {"Size&NE;1000", Number("Size", 1000), "0/0"},
        {"Size&GT;1000", Number("Size", 1001), "0/1"},
        {"Size&GT;1000", Number("Size", 1000), "0/0"},
        {"Size&GE;1000", Number("Size", 1000), "0/1"},
        {"Size&GE;1000", Number("Size", 999), "0/0"},
        {"Size&LT;1000", Number("Size", 999), "0/1"},
        {"Size&LT;1000", Number("Size", 1000), "0/0"},
        {"Size&LE;1000", Number("Size", 1000), "0/1"},
        {"Size&LE;1000", Number("Size", 1001), "0/0"},
        {"Size&LT;-5", Number("Size", -6), "0/1"},
        {"Size&iGT;1000", Number("Size", 1001), "415/0"},
        {"Size&CON;1", Number("Size", 1), "415/0"},

        {"Subject&EQ;Report", Text("Subject", "Report"), "0/1"},
        {"Subject&EQ;Report", Text("Subject", "report"), "0/0"},
        {"Subject&NE;Report", Text("Subject", "report"), "0/1"},
        {"Subject&NE;Report", Text("Subject", "Report"), "0/0"},
        {"Subject&CON;port", Text("Subject", "Monthly report"), "0/1"},
        {"Subject&CON;Port", Text("Subject", "Monthly report"), "0/0"},
        {"Subject&iCON;REPORT", Text("Subject", "Monthly Report"), "0/1"},
        {"Subject&iCON;ÉTÉ", Text("Subject", "Rapport d'été"), "0/1"},
        {"Subject&iCON;report", Text("Subject", "Minutes"), "0/0"},
        {"Subject&NCON;spam", Text("Subject", "Minutes"), "0/1"},
        {"Subject&NCON;spam", Text("Subject", "Cheap spam"), "0/0"},
        {"Subject&iNCON;SPAM", Text("Subject", "Minutes"), "0/1"},
        {"Subject&iNCON;SPAM", Text("Subject", "Cheap Spam"), "0/0"},
        {"Subject&iEQ;a", Text("Subject", "a"), "415/0"},
        {"Subject&GT;a", Text("Subject", "b"), "415/0"},

        {"Received&EQ;20080101T120000Z", DateTime("Received", "20080101T120000"), "0/1"},
        {"Received&EQ;20080101T120000Z", DateTime("Received", "20080101T120001"), "0/0"},
        {"Received&NE;20080101T120000", DateTime("Received", "20080101T120001"), "0/1"},
        {"Received&NE;20080101T120000", DateTime("Received", "20080101T120000"), "0/0"},
        {"Received&GT;20080101T120000", DateTime("Received", "20080102T000000"), "0/1"},
        {"Received&GT;20080101T120000", DateTime("Received", "20080101T120000"), "0/0"},
        {"Received&GE;20080101T120000", DateTime("Received", "20080101T120000"), "0/1"},
        {"Received&GE;20080101T120000", DateTime("Received", "20071231T235959"), "0/0"},
        {"Received&LT;20080101T120000", DateTime("Received", "20071231T235959"), "0/1"},
        {"Received&LT;20080101T120000", DateTime("Received", "20080101T120000"), "0/0"},
        {"Received&LE;20080101T120000", DateTime("Received", "20080101T120000"), "0/1"},
        {"Received&LE;20080101T120000", DateTime("Received", "20090101T000000"), "0/0"},
        {"Received&iLT;20080101T120000", DateTime("Received", "20070101T000000"), "415/0"},
        {"Received&CON;2008", DateTime("Received", "20080101T000000"), "415/0"},
        // Invalid date-times, on either side: alike to each other, unordered.
        {"Received&EQ;2008", DateTime("Received", "20081301T000000"), "0/1"},
        {"Received&NE;2008", DateTime("Received", "20081301T000000"), "0/0"},
        {"Received&EQ;2008", DateTime("Received", "20080101T000000"), "0/0"},
        {"Received&NE;2008", DateTime("Received", "20080101T000000"), "0/1"},
        {"Received&EQ;20080101T000000", DateTime("Received", "bad"), "0/0"},
        {"Received&GT;2008", DateTime("Received", "20080101T000000"), "0/0"},
        {"Received&LE;2008", DateTime("Received", "20080101T000000"), "0/0"},
        {"Received&LT;20080101T000000", DateTime("Received", "bad"), "0/0"},
        {"Received&GE;20080101T000000", DateTime("Received", "bad"), "0/0"},
        {"Received&GE;2008", DateTime("Received", "bad"), "0/0"},
    };
    // Every row must parse cleanly; only the decision differs from row to row.
    for (const auto& c : cases) {
        Fresh();
        ASSERT_EQ(ApplyRecord(c.filter), 0) << c.filter;
        EXPECT_EQ(Decide({c.check}), c.expected) << c.filter;
    }
}

// The expectations fix the evaluation rules. AND binds tighter than OR, and a keyword the item
// does not offer is skipped. Every value of a repeated keyword must pass, and an empty check list
// is inside. A 415 comes from an offered keyword with no condition, such as Size, or from a value
// whose type differs from the keyword's.
TEST_F(DbFilterTest, ChainsOfAndOrNone) {
    // Worked case: Subject&CON;a&AND;Size&LT;10&OR;Read&EQ;1 with Subject x, Size 5 and Read 1
    // gives (false AND true) OR true, which is inside, "0/1".
    const struct {
        const char* filter;
        std::vector<CFilterCheckFieldData> checks;
        const char* expected;
    } cases[] = {
        // Both must hold.
        {"Subject&iCON;report&AND;Size&LT;1000", {Text("Subject", "Report"), Number("Size", 500)}, "0/1"},
        {"Subject&iCON;report&AND;Size&LT;1000", {Text("Subject", "Report"), Number("Size", 5000)}, "0/0"},
        {"Subject&iCON;report&AND;Size&LT;1000", {Text("Subject", "Minutes"), Number("Size", 500)}, "0/0"},
        {"Size&GT;10&AND;Size&LT;100", {Number("Size", 5)}, "0/0"},
        {"Size&GT;10&AND;Size&LT;100", {Number("Size", 50)}, "0/1"},
        {"Size&GT;10&AND;Size&LT;100", {Number("Size", 500)}, "0/0"},
        // One is enough.
        {"Subject&CON;a&OR;Subject&CON;b", {Text("Subject", "xbx")}, "0/1"},
        {"Subject&CON;a&OR;Subject&CON;b", {Text("Subject", "xax")}, "0/1"},
        {"Subject&CON;a&OR;Subject&CON;b", {Text("Subject", "xcx")}, "0/0"},
        {"Subject&CON;a&OR;Size&LT;10", {Text("Subject", "x"), Number("Size", 5)}, "0/1"},
        {"Subject&CON;a&OR;Size&LT;10", {Text("Subject", "x"), Number("Size", 50)}, "0/0"},
        // AND binds tighter than OR: (Subject AND Size) OR Read.
        {"Subject&CON;a&AND;Size&LT;10&OR;Read&EQ;1",
         {Text("Subject", "x"), Number("Size", 5), Integer("Read", 0)},
         "0/0"},
        {"Subject&CON;a&AND;Size&LT;10&OR;Read&EQ;1",
         {Text("Subject", "x"), Number("Size", 5), Integer("Read", 1)},
         "0/1"},
        {"Subject&CON;a&AND;Size&LT;10&OR;Read&EQ;1",
         {Text("Subject", "a"), Number("Size", 5), Integer("Read", 0)},
         "0/1"},
        {"Read&EQ;1&OR;Subject&CON;a&AND;Size&LT;10",
         {Text("Subject", "a"), Number("Size", 50), Integer("Read", 0)},
         "0/0"},
        // A condition whose keyword the item does not offer constrains nothing.
        {"Subject&iCON;report&AND;Size&LT;1000", {Text("Subject", "report")}, "0/1"},
        {"Subject&iCON;report&AND;Size&LT;1000", {Text("Subject", "minutes")}, "0/0"},
        // Several values of one keyword must all satisfy its conditions.
        {"Subject&NCON;spam", {Text("Subject", "hello"), Text("Subject", "spam")}, "0/0"},
        {"Subject&NCON;spam", {Text("Subject", "hello"), Text("Subject", "news")}, "0/1"},
        // Nothing to check: inside, whatever the filter says.
        {"Size&LT;0", {}, "0/1"},
        // The filter cannot answer for an offered keyword.
        {"Subject&CON;a", {Text("Subject", "a"), Number("Size", 5)}, "415/0"},
        {"Subject&CON;a", {Number("Subject", 5)}, "415/0"},
    };
    for (const auto& c : cases) {
        Fresh();
        ASSERT_EQ(ApplyRecord(c.filter), 0) << c.filter;
        EXPECT_EQ(Decide(c.checks), c.expected) << c.filter << " with " << c.checks.size() << " checks";
    }
}

// A trailing AND is ignored, so Size LT 10 decides alone and 50 is outside. A trailing OR adds an
// alternative with no conditions, which holds for any item.
TEST_F(DbFilterTest, ConnectorsOfEntriesAddedDirectly) {
    // The parser never ends a chain with a connector; entries added through the callback may.
    ASSERT_EQ(CDbFilter::NewRecordFilter(&m_filter, "Size", FILTER_OPERATOR_LT, "10", FILTER_LOGICAL_AND), 0);
    EXPECT_EQ(Decide({Number("Size", 5)}), "0/1");
    EXPECT_EQ(Decide({Number("Size", 50)}), "0/0");
    Fresh();
    ASSERT_EQ(CDbFilter::NewRecordFilter(&m_filter, "Size", FILTER_OPERATOR_LT, "10", FILTER_LOGICAL_OR), 0);
    EXPECT_EQ(Decide({Number("Size", 50)}), "0/1") << "a trailing OR leaves an empty alternative";
}

// Body allows 100 bytes and forbids truncation; Attach allows 10 bytes and 2 occurrences and may
// be truncated. The rows show a limit applies only when the item's flag says that value is known.
// A size over MaxSize excludes the item only when NoTruncate was given. One property failing
// excludes the whole item, and a property without a field entry is 415.
TEST_F(DbFilterTest, FieldLimits) {
    ASSERT_EQ(ApplyField("<Property><PropName>Body</PropName><MaxSize>100</MaxSize><NoTruncate/></Property>"), 0);
    ASSERT_EQ(ApplyField("<Property><PropName>Attach</PropName><MaxSize>10</MaxSize><MaxOccur>2</MaxOccur>"
                         "</Property>"),
              0);
    const struct {
        std::vector<CFilterCheckFieldData> checks;
        const char* expected;
    } cases[] = {
        {{Property("Body", 1, 100, 1)}, "0/1"},
        {{Property("Body", 1, 101, 1)}, "0/0"},     // too large, may not be truncated
        {{Property("Body", 0, 101, 1)}, "0/1"},     // the item does not know its size
        {{Property("Attach", 1, 5000, 1)}, "0/1"},  // too large, but may go out truncated
        {{Property("Attach", 8, 0, 2)}, "0/1"},
        {{Property("Attach", 8, 0, 3)}, "0/0"},  // occurs too often
        {{Property("Attach", 1, 0, 3)}, "0/1"},  // count not known
        {{Property("Attach", 8, 0, 1), Property("Body", 1, 200, 1)}, "0/0"},
        {{Property("Header", 1, 1, 1)}, "415/0"},  // no limit named for it
        // Field limits come first; an excluded item is outside before any keyword is looked at.
        {{Property("Body", 1, 200, 1), Text("Subject", "a")}, "0/0"},
        {{Property("Body", 1, 50, 1), Text("Subject", "a")}, "415/0"},
    };
    // The index in the message identifies the failing row, since these rows have no filter text to
    // print.
    for (size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(Decide(cases[i].checks), cases[i].expected) << "case " << i;
    }

    // A property that is registered but has no field entry is still 415 with inside cleared, so
    // registration alone permits nothing.
    CDbFilter noFieldFilters;
    noFieldFilters.RegisterProperty(FILTER_DATA_TYPE_TEXT, "Body");
    int inside = -1;
    EXPECT_EQ(noFieldFilters.DoesItemInsideCreteria({Property("Body", 1, 1, 1)}, inside), 415);
    EXPECT_EQ(inside, 0);
}

}  // namespace
