/*
 * Checks the e-mail object's writer and parser against exact documents. Records live in EmailPtr,
 * so an assertion that returns early still frees them. create turns a write into either the
 * document or "#" plus the error code, so success and failure compare with one EXPECT_EQ. parse
 * checks the return code against an expected one and wraps whatever record came back.
 */
#include "mailstore/objects/email_object.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "mailstore/objects/text_helpers.h"
#include "platform/common/xml_parser.h"

namespace {

struct EmailDeleter {
    void operator()(dataobj_email_s* e) const { EmailobjFree(e); }
};
using EmailPtr = std::unique_ptr<dataobj_email_s, EmailDeleter>;

EmailPtr newEmail() {
    return EmailPtr(emailobjAlloc());
}

// "<null>" keeps a missing value apart from an empty one, which matters where the parser gives an
// empty but non-null value.
std::string text(const dataobj_pcdata_s* value) {
    return value == nullptr ? "<null>" : std::string(value->content, static_cast<size_t>(value->length));
}

// Returns the document, or "#<code>" when writing fails.
std::string create(const dataobj_email_s* email) {
    char* doc = nullptr;
    size_t size = 0;
    const int rc = EmailobjCreate(email, &doc, &size);
    // On failure the writer must leave *document null. The "#" prefix means a code can never equal
    // a document, which always starts with "<".
    if (rc != 0) {
        EXPECT_EQ(doc, nullptr);
        return "#" + std::to_string(rc);
    }
    std::string out(doc, size);
    // The writer promises a zero byte just past the reported size; this checks it on every
    // successful write.
    EXPECT_EQ(doc[size], '\0');
    std::free(doc);
    return out;
}

// expected defaults to 0, success; a failing case passes the parser's error code and then checks
// that the returned pointer is null.
EmailPtr parse(std::string_view doc, int expected = 0) {
    dataobj_email_s* email = nullptr;
    EXPECT_EQ(EmailobjParse(doc.data(), doc.size(), &email), expected) << doc;
    return EmailPtr(email);
}

TEST(EmailObject, ReadMessageIsWrittenInElementOrder) {
    const std::string mime = "From: a@b.example\r\nSubject: hi\r\n\r\nbody";
    auto email = newEmail();
    email->read = dataobjString2Pcdata("TRUE");
    email->forwarded = dataobjString2Pcdata("FALSE");
    email->replied = dataobjString2Pcdata("FALSE");
    email->deleted = dataobjString2Pcdata("FALSE");
    email->flagged = dataobjString2Pcdata("FALSE");
    email->received = dataobjString2Pcdata("20070104T015416Z");
    email->created = dataobjString2Pcdata("20070104T015400Z");
    // An empty value is still written, as an empty element, while a null value is left out
    // entirely.
    email->modified = dataobjString2Pcdata("");
    email->emailitem = dataobjString2Pcdata(EmailItemBase64(mime).c_str());
    email->enc = DATAOBJ_ENC_BASE64;

    // The elements come out in one fixed order (created, deleted, flagged, forwarded, modified,
    // read, received, replied, then emailitem), not in the order the fields were set.
    EXPECT_EQ(create(email.get()),
              "<Email><created>20070104T015400Z</created><deleted>FALSE</deleted><flagged>FALSE</flagged>"
              "<forwarded>FALSE</forwarded><modified></modified><read>TRUE</read>"
              "<received>20070104T015416Z</received><replied>FALSE</replied>"
              "<emailitem enc='base64'>RnJvbTogYUBiLmV4YW1wbGUNClN1YmplY3Q6IGhpDQoNCmJvZHk=</emailitem></Email>");
}

TEST(EmailObject, ContentElementFollowsEncoding) {
    // enc decides whether and how emailitem is written: NONE leaves it out, the two known
    // encodings add their enc attribute, and an unknown value such as 7 writes the element bare.
    // The content is escaped in each written case.
    const std::pair<int32_t, std::string> cases[] = {
        {DATAOBJ_ENC_NONE, "<Email></Email>"},
        {DATAOBJ_ENC_BASE64, "<Email><emailitem enc='base64'>x&amp;y</emailitem></Email>"},
        {DATAOBJ_ENC_QP, "<Email><emailitem enc='quoted-printable'>x&amp;y</emailitem></Email>"},
        {7, "<Email><emailitem>x&amp;y</emailitem></Email>"},
    };
    for (const auto& [enc, expected] : cases) {
        auto email = newEmail();
        email->enc = enc;
        email->emailitem = dataobjString2Pcdata("x&y");
        EXPECT_EQ(create(email.get()), expected) << "enc " << enc;
    }
}

TEST(EmailObject, WriterFailures) {
    auto email = newEmail();
    email->enc = DATAOBJ_ENC_BASE64;
    // A missing and an empty content fail with the same code, even though other values could have
    // been written.
    EXPECT_EQ(create(email.get()), "#" + std::to_string(0x4502)) << "no content";
    email->emailitem = dataobjString2Pcdata("");
    EXPECT_EQ(create(email.get()), "#" + std::to_string(0x4502)) << "empty content";

    // The buffer is the content's length + 2048 with the zero byte; 74 bytes of tags surround
    // the content and the created text here.
    dataobjFreePcdata(email->emailitem);
    email->emailitem = dataobjString2Pcdata("QUJD");
    // The 74 bytes besides the created text plus 1977 give 2051 characters, which is 2052 with the
    // zero byte. That is the 4-byte content plus 2048, so the buffer is exactly full and one more
    // "x" fails.
    email->created = dataobjString2Pcdata(std::string(1977, 'x').c_str());
    EXPECT_EQ(create(email.get()).substr(0, 1), "<") << "just fits";
    dataobjFreePcdata(email->created);
    email->created = dataobjString2Pcdata(std::string(1978, 'x').c_str());
    EXPECT_EQ(create(email.get()), "#" + std::to_string(0x4501));
}

TEST(EmailObject, ValuesAreEscapedOrWrittenAsCdata) {
    auto email = newEmail();
    email->enc = DATAOBJ_ENC_NONE;
    email->emailitem = dataobjString2Pcdata("c");
    email->read = dataobjString2Pcdata("a<b>&c");
    // A CDATA-typed value goes into a CDATA section unescaped, while the text value in read is
    // escaped.
    email->flagged = dataobjBytes2Pcdata(DATAOBJ_PCDATA_CDATA, "<raw&>", 6);
    // The entries are on the stack and chained by hand. The output shows that a null XNam or XVal
    // is left out while its Ext element is still written.
    dataobj_ext_s ext2{dataobjString2Pcdata("N2"), nullptr, nullptr};
    dataobj_ext_s ext1{dataobjString2Pcdata("N1"), dataobjString2Pcdata("V1"), &ext2};
    dataobj_ext_s noName{nullptr, dataobjString2Pcdata("lost"), nullptr};
    ext2.next = &noName;
    email->ext = &ext1;
    EXPECT_EQ(create(email.get()),
              "<Email><flagged><![CDATA[<raw&>]]></flagged><read>a&lt;b&gt;&amp;c</read>"
              "<Ext><XNam>N1</XNam><XVal>V1</XVal></Ext><Ext><XNam>N2</XNam></Ext><Ext></Ext></Email>");
    // Detaching the chain keeps the record's deleter away from these stack entries; their values
    // are freed one by one below.
    email->ext = nullptr;
    for (dataobj_ext_s* e : {&ext1, &ext2, &noName}) {
        dataobjFreePcdata(e->xnam);
        dataobjFreePcdata(e->xval);
    }
}

TEST(EmailObject, ValueMakers) {
    dataobj_pcdata_s* number = dataobjInt2Pcdata(-42);
    EXPECT_EQ(text(number), "-42");
    EXPECT_EQ(number->contentType, DATAOBJ_PCDATA_TEXT);
    EXPECT_EQ(number->content[number->length], '\0');
    dataobjFreePcdata(number);
    EXPECT_EQ(dataobjString2Pcdata(nullptr), nullptr);
}

TEST(EmailObject, ParsesWhatTheWriterWrites) {
    auto email = parse(
        "<Email><created>C</created><deleted>FALSE</deleted><flagged>FALSE</flagged><forwarded>FALSE</forwarded>"
        "<modified>M</modified><read>TRUE</read><received>20070104T015416Z</received><replied>FALSE</replied>"
        "<emailitem enc='base64'>QUJD</emailitem></Email>");
    ASSERT_NE(email, nullptr);
    // The enc attribute sets the record's enc; the content itself stays as written, not decoded,
    // and is marked as text.
    EXPECT_EQ(email->enc, DATAOBJ_ENC_BASE64);
    EXPECT_EQ(text(email->created), "C");
    EXPECT_EQ(text(email->read), "TRUE");
    EXPECT_EQ(text(email->received), "20070104T015416Z");
    EXPECT_EQ(text(email->modified), "M");
    EXPECT_EQ(text(email->emailitem), "QUJD");
    EXPECT_EQ(email->emailitem->contentType, DATAOBJ_PCDATA_TEXT);
    EXPECT_EQ(email->ext, nullptr);
}

TEST(EmailObject, EncAttributeValues) {
    // The value is matched exactly, in either quote style, so "Base64" gives NONE. An enc on any
    // element other than emailitem is ignored.
    const std::pair<const char*, int32_t> cases[] = {
        {"<Email><emailitem enc='base64'>x</emailitem></Email>", DATAOBJ_ENC_BASE64},
        {"<Email><emailitem enc=\"quoted-printable\">x</emailitem></Email>", DATAOBJ_ENC_QP},
        {"<Email><emailitem enc='Base64'>x</emailitem></Email>", DATAOBJ_ENC_NONE},
        {"<Email><emailitem>x</emailitem></Email>", DATAOBJ_ENC_NONE},
        {"<Email><read enc='base64'>x</read><emailitem>x</emailitem></Email>", DATAOBJ_ENC_NONE},
    };
    for (const auto& [doc, enc] : cases) {
        auto email = parse(doc);
        ASSERT_NE(email, nullptr) << doc;
        EXPECT_EQ(email->enc, enc) << doc;
    }
}

TEST(EmailObject, ParserEdgeCases) {
    // Two extensions, each with its own pair; XNam before any Ext is ignored.
    auto email = parse(
        "<Email><XNam>early</XNam><Ext><XNam>A</XNam><XVal>1</XVal></Ext><Ext><XNam>B</XNam><XVal>2</XVal></Ext>"
        "<unknown><read>inner</read>skipped</unknown><flagged><![CDATA[a]]>b<![CDATA[<c>]]></flagged></Email>");
    ASSERT_NE(email, nullptr);
    ASSERT_NE(email->ext, nullptr);
    EXPECT_EQ(text(email->ext->xnam), "A");
    EXPECT_EQ(text(email->ext->xval), "1");
    ASSERT_NE(email->ext->next, nullptr);
    EXPECT_EQ(text(email->ext->next->xnam), "B");
    EXPECT_EQ(text(email->ext->next->xval), "2");
    EXPECT_EQ(email->ext->next->next, nullptr);
    EXPECT_EQ(text(email->read), "inner") << "a known element counts wherever it stands";
    EXPECT_EQ(text(email->flagged), "<c>") << "the last piece wins";
    EXPECT_EQ(email->flagged->contentType, DATAOBJ_PCDATA_CDATA);
    ASSERT_NE(email->emailitem, nullptr) << "no content gives an empty value";
    EXPECT_EQ(email->emailitem->length, 0);

    auto upper = parse("<EMAIL><READ>TRUE</READ></EMAIL>");
    ASSERT_NE(upper, nullptr);
    EXPECT_EQ(upper->read, nullptr) << "names are case-sensitive";

    // An unclosed element and an empty input are both syntax errors, and no record comes back.
    EXPECT_EQ(parse("<Email><read>TRUE</Email>", XML_PARSER_ERR_SYNTAX), nullptr);
    EXPECT_EQ(parse("", XML_PARSER_ERR_SYNTAX), nullptr);
}

}  // namespace
