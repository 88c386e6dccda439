/*
 * Tests the callback XML parser: events arrive in document order, syntax errors and callback
 * aborts come back as the parse result, external entities are not loaded, and one parser serves
 * several documents in a row. Recorder stores each event as its kind number, a colon and its text.
 */
#include "platform/common/xml_parser.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct Recorder {
    std::vector<std::string> events;
    int abortOn = -1;  // kind whose first event aborts with 0x4242
};

// Null data is recorded as empty text; a nonzero return from the callback ends the parse and
// becomes its result.
int record(void* ud, XmlCallback_t kind, const char* data, int length) {
    auto* r = static_cast<Recorder*>(ud);
    r->events.push_back(std::to_string(kind) + ":" + std::string(data == nullptr ? "" : std::string(data, length)));
    return kind == r->abortOn ? 0x4242 : 0;
}

// Each call creates its own parser, wires the recorder and callback, parses the whole document,
// and clears the parser whatever the result.
int parse(const std::string& doc, Recorder& r) {
    XmlParser* p = XmlParser_Create();
    EXPECT_NE(p, nullptr);
    XmlParser_SetUserData(p, &r);
    XmlParser_SetCallback(p, record);
    const int rc = XmlParser_Parse(p, doc.data(), static_cast<int>(doc.size()));
    XmlParser_Clear(p);
    return rc;
}

TEST(XmlParser, EventsInDocumentOrder) {
    Recorder r;
    ASSERT_EQ(parse("<Email><read>1</read><empty/><emailitem enc='base64' x=\"a&amp;b\">"
                    "<![CDATA[<raw> &amp; ]]]]><![CDATA[>]]></emailitem><t>a&lt;b&#x20AC;</t></Email>",
                    r),
              0);
    // Each CDATA section is its own event: splitting at "]]]]>" puts "]]" at the end of the first
    // and ">" in the second. The &amp; inside CDATA stays as written, while the attribute's &amp;
    // and the text's &lt; and character reference are decoded.
    const std::vector<std::string> expected = {
        "0:Email",  "0:read", "5:1",         "1:",
        "0:empty",  "1:",     "0:emailitem", "2:enc",
        "3:base64", "2:x",    "3:a&b",       "4:<raw> &amp; ]]",
        "4:>",      "1:",     "0:t",         "5:a<b\xE2\x82\xAC",
        "1:",       "1:",
    };
    EXPECT_EQ(r.events, expected);
}

TEST(XmlParser, ErrorsAndAborts) {
    Recorder r;
    // A mismatched end tag, an unclosed element and an empty document all give the syntax error.
    EXPECT_EQ(parse("<a><b></a>", r), XML_PARSER_ERR_SYNTAX);
    EXPECT_EQ(parse("<a>trunc", r), XML_PARSER_ERR_SYNTAX);
    EXPECT_EQ(parse("", r), XML_PARSER_ERR_SYNTAX);
    Recorder stop;
    stop.abortOn = XML_CB_ATTRIBUTE_NAME;
    EXPECT_EQ(parse("<a x='1'><b/></a>", stop), 0x4242);
    // The element start and then the aborting attribute name: two events.
    EXPECT_EQ(stop.events.size(), 2u) << "nothing delivered after the abort";
    EXPECT_EQ(XmlParser_Parse(nullptr, "<a/>", 4), XML_PARSER_ERR_ARGUMENT);
}

TEST(XmlParser, ExternalEntitiesAreNotLoaded) {
    Recorder r;
    // The result code is not checked; the test only requires that no event carries the referenced
    // file's content.
    const int rc = parse("<!DOCTYPE a [<!ENTITY e SYSTEM \"file:///etc/passwd\">]><a>&e;</a>", r);
    for (const auto& e : r.events) {
        EXPECT_EQ(e.find("root:"), std::string::npos);
    }
    (void)rc;  // expat may accept the document with the entity left unexpanded
}

TEST(XmlParser, ParserIsReusableAcrossDocuments) {
    XmlParser* p = XmlParser_Create();
    Recorder r;
    XmlParser_SetUserData(p, &r);
    XmlParser_SetCallback(p, record);
    // Two documents parsed on one parser without a Clear in between; the events of both land in
    // the same recorder in order.
    EXPECT_EQ(XmlParser_Parse(p, "<a/>", 4), 0);
    EXPECT_EQ(XmlParser_Parse(p, "<b/>", 4), 0);
    XmlParser_Clear(p);
    EXPECT_EQ(r.events, (std::vector<std::string>{"0:a", "1:", "0:b", "1:"}));
}

}  // namespace
