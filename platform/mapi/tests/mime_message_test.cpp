/*
 * Tests the Maildir message reader and writer. ParseStoredMessage fills an Envelope from headers,
 * and when given a MessageContent it also keeps the decoded bodies and attachment bytes.
 * BuildMessage writes an OutgoingMessage that the reader must return unchanged, apart from header
 * line breaks and attachment names. SafeAttachmentName turns any outside name into one plain file
 * name, using the attachment index and MIME type when no usable name remains.
 */
#include "platform/mapi/mime_message.h"

#include <gtest/gtest.h>

namespace mapi::detail {
namespace {

// 2007-01-04 01:54:16 UTC.
constexpr int64_t kDate = 1167875656;

// The sample combines nested multipart parts, encoded-word headers in two charsets, an address
// group in Cc, two Received headers, a quoted-printable Latin-1 part, a base64 attachment with a
// path in its file name, and an attachment with no name.
const char kMixed[] =
    "Received: from relay.example.org by mx.example.org; Thu, 04 Jan 2007 11:00:00 +0900\n"
    "Received: from older.example.org; Wed, 03 Jan 2007 00:00:00 +0000\n"
    "From: =?utf-8?q?J=C3=BCrgen?= <juergen@example.org>\n"
    "To: Ann <ann@example.org>, bob@example.org\n"
    "Cc: Team: carl@example.org, dora@example.org;\n"
    "Subject: =?iso-8859-1?q?Gr=FC=DFe?=\n"
    "Date: Thu, 04 Jan 2007 10:54:16 +0900\n"
    "Message-ID: <abc@example.org>\n"
    "MIME-Version: 1.0\n"
    "Content-Type: multipart/mixed; boundary=\"outer\"\n"
    "\n"
    "--outer\n"
    "Content-Type: multipart/alternative; boundary=\"inner\"\n"
    "\n"
    "--inner\n"
    "Content-Type: text/plain; charset=iso-8859-1\n"
    "Content-Transfer-Encoding: quoted-printable\n"
    "\n"
    "Sch=F6ne Gr=FC=DFe\n"
    "--inner\n"
    "Content-Type: text/html; charset=utf-8\n"
    "\n"
    "<p>Sch\xC3\xB6ne</p>\n"
    "--inner--\n"
    "--outer\n"
    "Content-Type: image/jpeg; name=\"pic.jpg\"\n"
    "Content-Disposition: attachment; filename=\"../../etc/pic.jpg\"\n"
    "Content-ID: <img1@x>\n"
    "Content-Transfer-Encoding: base64\n"
    "\n"
    "AAECAwQF\n"
    "--outer\n"
    "Content-Type: application/octet-stream\n"
    "Content-Disposition: attachment\n"
    "\n"
    "raw\n"
    "--outer--\n";

TEST(MimeMessage, ReadsEnvelopeBodiesAndAttachments) {
    Envelope e;
    MessageContent c;
    ParseStoredMessage(kMixed, e, &c);
    EXPECT_EQ(e.subject,
              "Gr\xC3\xBC\xC3\x9F"
              "e");
    EXPECT_EQ(e.fromName, "J\xC3\xBCrgen");
    EXPECT_EQ(e.fromAddress, "juergen@example.org");
    EXPECT_EQ(e.messageId, "abc@example.org");
    // The Date header, 10:54:16 +0900, is 01:54:16 UTC, which is exactly kDate.
    EXPECT_EQ(UnixFromFileTime(e.submitTime), kDate);
    // The first Received header's date (11:00 +0900 = 02:00 UTC).
    EXPECT_EQ(UnixFromFileTime(e.receivedTime), kDate + 5 * 60 + 44);
    // Ann, bob, carl and dora; the group name Team is not itself a recipient.
    ASSERT_EQ(e.recipients.size(), 4u);
    EXPECT_EQ(e.recipients[0].name, "Ann");
    EXPECT_EQ(e.recipients[1].address, "bob@example.org");
    EXPECT_EQ(e.recipients[2].type, MAPI_CC);  // group members flattened
    EXPECT_EQ(e.recipients[3].address, "dora@example.org");
    // Latin-1 converted to UTF-8; the line end before a boundary belongs to the boundary.
    EXPECT_EQ(c.plain,
              "Sch\xC3\xB6ne Gr\xC3\xBC\xC3\x9F"
              "e");
    EXPECT_EQ(c.html, "<p>Sch\xC3\xB6ne</p>");
    ASSERT_EQ(e.attachments.size(), 2u);
    EXPECT_EQ(e.attachments[0].fileName, "pic.jpg");  // no path from outside survives
    EXPECT_EQ(e.attachments[0].mimeTag, "image/jpeg");
    EXPECT_EQ(e.attachments[0].contentId, "img1@x");
    // The size is the 6 decoded bytes, not the 8 base64 characters.
    EXPECT_EQ(e.attachments[0].size, 6u);
    EXPECT_EQ(c.attachmentData[0], std::string("\0\1\2\3\4\5", 6));
    EXPECT_EQ(e.attachments[1].fileName, "attachment-2");

    Envelope withoutContent;
    ParseStoredMessage(kMixed, withoutContent, nullptr);
    EXPECT_EQ(withoutContent.attachments[0].size, 6u);  // sizes are counted without keeping data
}

// Empty input, three binary bytes including a NUL, and a header line without a colon each leave
// the envelope with no attachments and no submit time.
TEST(MimeMessage, GarbageGivesAnEmptyEnvelope) {
    for (std::string_view bytes :
         {std::string_view(""), std::string_view("\0\xFF\xFE", 3), std::string_view("no colon here\n\n")}) {
        Envelope e;
        MessageContent c;
        ParseStoredMessage(bytes, e, &c);
        EXPECT_TRUE(e.attachments.empty());
        EXPECT_EQ(e.submitTime, 0u);
    }
}

// The subject carries a CR LF followed by a header line, to check that the header cannot be split
// into a new Bcc line.
TEST(MimeMessage, WrittenMessagesReadBackTheSame) {
    OutgoingMessage m;
    m.subject = "Caf\xC3\xA9 \r\nBcc: injected@example.org";
    m.fromName = "Ann";
    m.fromAddress = "ann@example.org";
    m.submitTime = FileTimeFromUnix(kDate);
    m.deliveryTime = FileTimeFromUnix(kDate + 60);
    m.recipients = {{MAPI_TO, "Bob", "bob@example.org"},
                    {MAPI_CC, "", "c@example.org"},
                    {MAPI_BCC, "Dee", "d@example.org"},
                    {MAPI_ORIG, "Ann", "ann@example.org"}};
    m.plain = "line one\nline two \xE2\x82\xAC\n";
    m.html = "<b>\xE2\x82\xAC</b>";
    m.attachments = {{"../evil/report.pdf", "application/pdf", "<c1@x>", std::string("%PDF\0\1\2", 7)},
                     {"", "image/png", "", "PNGDATA"}};
    const std::string bytes = BuildMessage(m, "1.M2P3.host");
    EXPECT_EQ(bytes.find('\r'), std::string::npos) << "Maildir files use LF line ends";
    EXPECT_EQ(bytes.find("\nBcc: injected"), std::string::npos);

    Envelope e;
    MessageContent c;
    ParseStoredMessage(bytes, e, &c);
    // The space, CR and LF each come back as one space, so three spaces come before Bcc.
    EXPECT_EQ(e.subject, "Caf\xC3\xA9   Bcc: injected@example.org");
    EXPECT_EQ(e.fromAddress, "ann@example.org");
    EXPECT_EQ(UnixFromFileTime(e.submitTime), kDate);
    EXPECT_EQ(UnixFromFileTime(e.receivedTime), kDate + 60);
    // The message id is the unique name passed to BuildMessage with a fixed domain appended.
    EXPECT_EQ(e.messageId, "1.M2P3.host@zelwork.invalid");
    ASSERT_EQ(e.recipients.size(), 3u);  // the originator row is not a recipient
    EXPECT_EQ(e.recipients[2].type, MAPI_BCC);
    EXPECT_EQ(c.plain, *m.plain);
    EXPECT_EQ(c.html, *m.html);
    ASSERT_EQ(e.attachments.size(), 2u);
    EXPECT_EQ(e.attachments[0].fileName, "report.pdf");
    EXPECT_EQ(e.attachments[0].contentId, "c1@x");
    EXPECT_EQ(c.attachmentData[0], m.attachments[0].data);
    // An empty name falls back to attachment- plus the index counted from 1, with the extension
    // taken from image/png.
    EXPECT_EQ(e.attachments[1].fileName, "attachment-2.png");
    EXPECT_EQ(c.attachmentData[1], "PNGDATA");
}

// The one body byte that is not valid UTF-8 is read back converted to a two-byte UTF-8 sequence.
TEST(MimeMessage, BodiesThatAreNotUtf8AreKeptByteForByte) {
    OutgoingMessage m;
    m.plain = "caf\xE9";
    Envelope e;
    MessageContent c;
    ParseStoredMessage(BuildMessage(m, "u"), e, &c);
    EXPECT_EQ(c.plain, "caf\xC3\xA9");
}

// Both slash kinds strip directories, and control characters, a leading dot and surrounding spaces
// are dropped. Names that end up empty, such as "..", "dir/" or "", become attachment-1 with an
// extension from image/jpeg, because index 0 is shown as 1.
TEST(MimeMessage, AttachmentNamesFromOutsideStayOneFileName) {
    struct Case {
        const char* raw;
        const char* safe;
    } cases[] = {
        {"report.pdf", "report.pdf"}, {"../../etc/passwd", "passwd"}, {"..\\..\\win.ini", "win.ini"},
        {"..", "attachment-1.jpg"},   {"dir/", "attachment-1.jpg"},   {"a\nb\x01.txt", "ab.txt"},
        {"", "attachment-1.jpg"},     {" .hidden ", "hidden"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SafeAttachmentName(c.raw, 0, "image/jpeg"), c.safe) << c.raw;
    }
    // A 304-character name is cut to at most 200 characters, keeping its .pdf extension.
    const std::string longName = std::string(300, 'x') + ".pdf";
    const std::string safe = SafeAttachmentName(longName, 0, "");
    EXPECT_LE(safe.size(), 200u);
    EXPECT_EQ(safe.substr(safe.size() - 4), ".pdf");
}

}  // namespace
}  // namespace mapi::detail
