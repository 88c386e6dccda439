/*
 * Exercises MimeMessage::Parse on hand-written texts: header unfolding and lookup, the single-part
 * cases, header lines without a colon, bad Base64 parts, nested multiparts, hostile nesting, and a
 * round trip through the writer. Leaf parts are checked through parts(), in document order.
 */
#include "mailstore/mime/mime_message.h"

#include <gtest/gtest.h>

#include "mailstore/mime/mime_body.h"
#include "mailstore/mime/tests/sample_messages.h"
#include "platform/win/debug_out.h"
#include "platform/win/testing/scoped_root.h"

namespace {

// Records a failed parse against its text so that the failing case shows in the output.
MimeMessage parse(std::string_view text) {
    std::optional<MimeMessage> message = MimeMessage::Parse(text);
    EXPECT_TRUE(message.has_value()) << text;
    return message ? std::move(*message) : *MimeMessage::Parse("");
}

TEST(MimeReader, HeadersUnfoldAndLookUpCaseInsensitively) {
    // Subject unfolds to '  firstsecond ' with the tab gone, then trims to firstsecond. Header
    // names keep the case they were written in.
    const MimeMessage m = parse(
        "Subject:  first\r\n\tsecond \r\n"
        "X-Long: a\r\n  b\r\n"
        "content-type: text/plain;\r\n\tcharset=\"iso-8859-1\"\r\n"
        "\r\n"
        "body\r\n");
    ASSERT_EQ(m.headers().size(), 3u);
    EXPECT_EQ(m.headers()[0].first, "Subject");
    EXPECT_EQ(*m.header("SUBJECT"), "firstsecond");
    EXPECT_EQ(*m.header("x-long"), "a b") << "only the first white space character goes";
    EXPECT_EQ(m.header("To"), nullptr);
    EXPECT_EQ(m.contentType(), "text/plain");
    EXPECT_EQ(m.charset(), "iso-8859-1");
    EXPECT_EQ(m.headerBlock(),
              "Subject:  first\r\n\tsecond \r\nX-Long: a\r\n  b\r\n"
              "content-type: text/plain;\r\n\tcharset=\"iso-8859-1\"\r\n");
    EXPECT_EQ(m.body(), "body\r\n");
    // A single-part text message yields one part holding the message's body and charset.
    ASSERT_EQ(m.parts().size(), 1u);
    EXPECT_EQ(m.parts()[0].m_data, "body\r\n");
    EXPECT_EQ(m.parts()[0].m_strCharset, "iso-8859-1");
}

TEST(MimeReader, SinglePartCases) {
    struct Case {
        const char* name;
        const char* text;
        size_t parts;
        const char* data;  // of the first part
    };
    // In the quoted-printable case =C3=A9 gives two bytes and =3D an equals sign, while = before
    // CR LF is a soft break that joins the lines.
    const Case cases[] = {
        {"no content type counts as text", "Subject: x\n\nhello", 1, "hello"},
        {"LF line ends", "Content-Type: text/plain\nContent-Transfer-Encoding: base64\n\naGVs\nbG8=\n", 1, "hello"},
        {"quoted-printable",
         "Content-Type: text/html\r\nContent-Transfer-Encoding: quoted-printable\r\n\r\n"
         "caf=C3=A9 =3D=\r\nx",
         1, "caf\xC3\xA9 =x"},
        {"capitalised Base64 is taken undecoded", "Content-Transfer-Encoding: Base64\r\n\r\naGVsbG8=", 1, "aGVsbG8="},
        {"unquoted charset is not recognised", "Content-Type: text/plain; charset=utf-8\r\n\r\nx", 1, "x"},
        {"other types give no parts", "Content-Type: image/png\r\n\r\nPNG", 0, ""},
        {"no empty line: all header", "Subject: x", 1, ""},
    };
    for (const Case& c : cases) {
        const MimeMessage m = parse(c.text);
        ASSERT_EQ(m.parts().size(), c.parts) << c.name;
        if (c.parts > 0) {
            EXPECT_EQ(m.parts()[0].m_data, c.data) << c.name;
        }
    }
    // The unquoted charset is not kept at message level either.
    EXPECT_EQ(parse("Content-Type: text/plain; charset=utf-8\r\n\r\nx").charset(), "");
}

TEST(MimeReader, LineWithoutColonFailsTheParse) {
    EXPECT_FALSE(MimeMessage::Parse("Subject: x\r\nnot a header\r\n\r\nbody").has_value());
    // A continuation line with no header before it fails too, while a body line without a colon
    // does not fail the parse.
    EXPECT_FALSE(MimeMessage::Parse("\tcontinuation first\r\n\r\nbody").has_value());
    EXPECT_TRUE(MimeMessage::Parse("Subject: x\r\n\r\nnot a header in the body").has_value());
}

TEST(MimeReader, BadBase64DropsThePart) {
    platform::DebugCapture capture;
    const MimeMessage m = parse(
        "Content-Type: multipart/mixed; boundary=\"b\"\r\n\r\n"
        "--b\r\nContent-Type: text/plain\r\nContent-Transfer-Encoding: base64\r\n\r\n*not base64*\r\n"
        "--b\r\nContent-Type: text/plain\r\nContent-Transfer-Encoding: base64\r\n\r\n\r\n"
        "--b\r\nContent-Type: text/plain\r\n\r\nkept\r\n--b--\r\n");
    // The invalid Base64 part is dropped with a debugger message. The next part has nothing before
    // its boundary and stays as an empty part.
    ASSERT_EQ(m.parts().size(), 2u);
    EXPECT_EQ(m.parts()[0].m_data, "") << "an empty Base64 part is an empty part";
    EXPECT_EQ(m.parts()[1].m_data, "kept");
    EXPECT_TRUE(capture.contains("Base64Decode failed.\n"));
}

TEST(MimeReader, NestedMultipartIsFlattenedInOrder) {
    const char text[] =
        "Content-Type: multipart/mixed;\r\n\tboundary=\"outer\"\r\n\r\n"
        "This is a multi-part message.\r\n"
        "--outer\r\n"
        "Content-Type: multipart/related; boundary=\"rel\"\r\n\r\n"
        "--rel\r\n"
        "Content-Type: multipart/alternative; boundary=\"alt\"\r\n\r\n"
        "--alt\r\nContent-Type: text/plain;\r\n charset=\"utf-8\"\r\n\r\nplain\r\nline 2\r\n"
        "--alt\r\nContent-Type: text/html\r\n\r\n<p>html</p>\r\n"
        "--alt--\r\n"
        "--rel\r\nContent-Type: image/gif;\r\n\tname=\"a.gif\"\r\nContent-ID: <img1>\r\n"
        "Content-Transfer-Encoding: base64\r\n\r\nR0lG\r\n"
        "--rel--\r\n"
        "--outer\r\nContent-Type: application/pdf; name=\"r.pdf\"\r\n"
        "Content-Disposition: attachment;\r\n\tfilename=\"r.pdf\"\r\n\r\n%PDF\r\n"
        "--outer--\r\nepilogue\r\n";
    // The preamble before the first outer boundary and the epilogue after the closing one produce
    // no parts.
    const MimeMessage m = parse(text);
    EXPECT_EQ(m.contentType(), "multipart/mixed");
    EXPECT_EQ(m.boundary(), "outer");
    ASSERT_EQ(m.parts().size(), 4u);
    EXPECT_EQ(m.parts()[0].m_strContentType, "text/plain");
    EXPECT_EQ(m.parts()[0].m_strCharset, "utf-8");
    // The CR LF before each boundary belongs to the boundary, so it is not in the data, while line
    // breaks inside a part are kept.
    EXPECT_EQ(m.parts()[0].m_data, "plain\r\nline 2");
    EXPECT_EQ(m.parts()[1].m_data, "<p>html</p>");
    EXPECT_EQ(m.parts()[2].m_strContentType, "image/gif");
    EXPECT_EQ(m.parts()[2].m_strName, "a.gif");
    // Content-ID loses its angle brackets, and the gif part's Base64 is decoded.
    EXPECT_EQ(m.parts()[2].m_strContentID, "img1");
    EXPECT_EQ(m.parts()[2].m_data, "GIF");
    EXPECT_EQ(m.parts()[3].m_strName, "r.pdf");
    // The attachment flag follows the Content-Disposition header, which the alternative's parts
    // lack.
    EXPECT_TRUE(m.parts()[3].isAttachment());
    EXPECT_FALSE(m.parts()[0].isAttachment());
    EXPECT_EQ(m.parts()[3].m_data, "%PDF");
}

TEST(MimeReader, HostileShapesDoNotBreakIt) {
    // Unterminated levels, a boundary inside data, and nesting far deeper than the limit.
    std::string deep = "Content-Type: multipart/mixed; boundary=\"b0x\"\r\n\r\n";
    // The message nests 200 levels, far past kMaxMultipartDepth, and the deep remainder comes out
    // as a single part.
    for (int i = 0; i < 200; ++i) {
        deep += "--b" + std::to_string(i) + "x\r\nContent-Type: multipart/mixed; boundary=\"b" + std::to_string(i + 1) +
                "x\"\r\n\r\n";
    }
    deep += "--b200x\r\n\r\nleaf\r\n";
    EXPECT_EQ(parse(deep).parts().size(), 1u);
    // An unclosed part still yields its part, a body without any boundary line yields none, and a
    // boundary at the very end yields one part.
    EXPECT_EQ(parse("Content-Type: multipart/mixed; boundary=\"b\"\r\n\r\n--b\r\n\r\nopen part").parts().size(), 1u);
    EXPECT_EQ(parse("Content-Type: multipart/mixed; boundary=\"b\"\r\n\r\nno boundary line").parts().size(), 0u);
    EXPECT_EQ(parse("Content-Type: multipart/mixed; boundary=\"b\"\r\n\r\n--b").parts().size(), 1u);
}

TEST(MimeReader, ReadsWhatTheWriterWrites) {
    platform::testing::ScopedZelRoot root;
    MIMEBody body = mimetest::everything(root.path());
    // The bodies are copied before writing. The expected parts are plain, HTML, the inline image
    // and the 5000-byte data.bin attachment, in that order.
    const std::string plain = body.m_plainBody.bytes();
    const std::string html = body.m_htmlBody.bytes();
    const auto eml = root.path() / "all.eml";
    ASSERT_TRUE(body.WriteToFile(eml));
    std::string text;
    ASSERT_TRUE(platform::ReadWholeFile(eml, text));
    const MimeMessage m = parse(text);
    ASSERT_EQ(m.parts().size(), 4u);
    EXPECT_EQ(m.parts()[0].m_data, plain);
    // The empty line the writer puts after the quoted-printable text is a hard line break.
    EXPECT_EQ(m.parts()[1].m_data, html + "\r\n");
    EXPECT_EQ(m.parts()[2].m_strContentID, "logo@1");
    EXPECT_EQ(m.parts()[2].m_data, mimetest::kPngData);
    EXPECT_EQ(m.parts()[3].m_strName, "data.bin");
    EXPECT_EQ(m.parts()[3].m_data.size(), 5000u);
}

}  // namespace
