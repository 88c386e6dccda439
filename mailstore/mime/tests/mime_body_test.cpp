/*
 * Pins the bytes MIMEBody writes: the exact text for the plain, mixed and related layouts, the
 * Content-Type the header gets for each mix of bodies and attachments, and that rendering in
 * memory matches writing a file. Failure handling is driven through a fault-injecting file system,
 * checking the reported reason and that nothing is left on disk. Further tests cover unreadable
 * attachments being dropped, line breaks being stripped from stored texts, date formatting across
 * time zones, and the entry and boundary helpers. The MimeWriter fixture gives each test a fresh
 * root folder and a target .eml path inside it.
 */
#include "mailstore/mime/mime_body.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <ctime>

#include "mailstore/mime/tests/sample_messages.h"
#include "platform/win/debug_out.h"
#include "platform/win/testing/fault_file_system.h"
#include "platform/win/testing/scoped_root.h"

namespace {

namespace fs = std::filesystem;
using platform::testing::ScopedZelRoot;

// The header lines the sample messages are expected to start with, compared byte for byte.
constexpr char kHeader[] =
    "From: =?utf-8?b?QW5u?= <ann@example.com>\r\n"
    "To: =?utf-8?b?Qm9i?= <bob@example.com>,<carl@example.com>\r\n"
    "Subject: =?utf-8?b?VGVzdA==?=\r\n"
    "Date: Thu, 04 Jan 2007 10:54:16 +0900\r\n"
    "MIME-Version: 1.0\r\n";

// The alternative container's two bodies, shared by the mixed and related layouts. It runs from
// its own boundary lines and part headers through the encoded texts to its closing boundary and a
// final empty line.
constexpr char kBodies[] =
    "------=_NextPart_000_0006_01C6C1F2.A945D412\r\n"
    "Content-Type: text/plain;\r\n\tcharset=\"utf-8\"\r\nContent-Transfer-Encoding: base64\r\n\r\n"
    "SGVsbG8=\r\n\r\n"
    "------=_NextPart_000_0006_01C6C1F2.A945D412\r\n"
    "Content-Type: text/html;\r\n\tcharset=\"utf-8\"\r\nContent-Transfer-Encoding: quoted-printable\r\n\r\n"
    "<p>Hi</p>\r\n\r\n"
    "------=_NextPart_000_0006_01C6C1F2.A945D412--\r\n\r\n";

// A failed read is recorded with the path, and the string is still returned so the comparison
// reports as well.
std::string readFile(const fs::path& path) {
    std::string out;
    EXPECT_TRUE(platform::ReadWholeFile(path, out)) << path;
    return out;
}

class MimeWriter : public ::testing::Test {
protected:
    ScopedZelRoot m_root;
    // Declared after m_root so it is initialised from an already built root. Reordering the
    // members would read an unbuilt one.
    fs::path m_eml = m_root.path() / "message.eml";
};

TEST_F(MimeWriter, RenderMakesTheFileTextInMemoryFromDataHeldThere) {
    // Three separate folders let each message's data files be checked for deletion on their own.
    for (const char* folder : {"a", "b", "c"})
        fs::create_directories(m_root.path() / folder);
    MIMEBody written = mimetest::everything(m_root.path() / "a");
    ASSERT_TRUE(written.WriteToFile(m_eml));
    // The same message with its attachments handed over in memory: no data file, no ".eml".
    MIMEBody rendered = mimetest::everything(m_root.path() / "b");
    // Moves each attachment's data into memory and deletes its file, so Render can use nothing but
    // `data`. savedPath keeps just the file name.
    for (MIMEAttachment& a : rendered.m_attachments) {
        a.data = readFile(a.savedPath);
        fs::remove(a.savedPath);
        a.savedPath = a.fileName;
    }
    std::string text;
    ASSERT_TRUE(rendered.Render(&text));
    EXPECT_EQ(text, readFile(m_eml));
    EXPECT_TRUE(fs::is_empty(m_root.path() / "b"));
    // Data files still work, and are deleted as WriteToFile deletes them.
    MIMEBody saved = mimetest::everything(m_root.path() / "c");
    std::string fromFiles;
    ASSERT_TRUE(saved.Render(&fromFiles));
    EXPECT_EQ(fromFiles, text);
    EXPECT_TRUE(fs::is_empty(m_root.path() / "c"));
}

TEST_F(MimeWriter, PlainTextOnlyIsOnePartWithTheRawBody) {
    MIMEBody body = mimetest::plainOnly();
    ASSERT_TRUE(body.WriteToFile(m_eml));
    // The single-part layout has no transfer encoding: the raw UTF-8 body follows the header,
    // whose Content-Type and parameter are joined on one line by a tab.
    EXPECT_EQ(readFile(m_eml), std::string(kHeader) +
                                   "Content-Type: text/plain;\tcharset=\"utf-8\"\r\n\r\n"
                                   "Hello, w\xC3\xB6rld\r\n");
}

TEST_F(MimeWriter, PlainHtmlAndAttachmentMakeMixedWithAlternativeInside) {
    MIMEBody body = mimetest::withAttachment(m_root.path());
    const fs::path saved = body.m_attachments[0].savedPath;
    ASSERT_TRUE(body.WriteToFile(m_eml));
    // The inner alternative boundary differs from the outer one only in its last character. The
    // alternative part header is followed by two empty lines before its first boundary.
    EXPECT_EQ(readFile(m_eml),
              std::string(kHeader) +
                  "Content-Type: multipart/mixed;\t\tboundary=\"----=_NextPart_000_0006_01C6C1F2.A945D410\"\r\n\r\n"
                  "------=_NextPart_000_0006_01C6C1F2.A945D410\r\n"
                  "Content-Type: multipart/alternative;\r\n\tboundary=\"----=_NextPart_000_0006_01C6C1F2.A945D412\""
                  "\r\n\r\n\r\n" +
                  kBodies +
                  "------=_NextPart_000_0006_01C6C1F2.A945D410\r\n"
                  "Content-Type: application/pdf;\r\n\tname=\"report.pdf\"\r\nContent-Transfer-Encoding: base64\r\n"
                  "Content-Disposition: attachment;\r\n\tfilename=\"report.pdf\"\r\n\r\n"
                  "UERGREFUQQ==\r\n\r\n"
                  "------=_NextPart_000_0006_01C6C1F2.A945D410--\r\n\r\n");
    EXPECT_FALSE(fs::exists(saved)) << "the saved data file is deleted after writing";
}

TEST_F(MimeWriter, InlineOnlyMakesRelated) {
    MIMEBody body = mimetest::inlineOnly(m_root.path());
    ASSERT_TRUE(body.WriteToFile(m_eml));
    // With only inline attachments the outer container is related. The inline part carries a
    // Content-ID in angle brackets and no Content-Disposition.
    EXPECT_EQ(readFile(m_eml),
              std::string(kHeader) +
                  "Content-Type: multipart/related;\t\tboundary=\"----=_NextPart_000_0006_01C6C1F2.A945D410\"\r\n\r\n"
                  "------=_NextPart_000_0006_01C6C1F2.A945D410\r\n"
                  "Content-Type: multipart/alternative;\r\n\tboundary=\"----=_NextPart_000_0006_01C6C1F2.A945D412\""
                  "\r\n\r\n\r\n" +
                  kBodies +
                  "------=_NextPart_000_0006_01C6C1F2.A945D410\r\n"
                  "Content-Type: image/png;\r\n\tname=\"logo.png\"\r\nContent-Transfer-Encoding: base64\r\n"
                  "Content-ID: <logo@1>\r\n\r\n"
                  "UE5HiURBVEE=\r\n\r\n"
                  "------=_NextPart_000_0006_01C6C1F2.A945D410--\r\n\r\n");
}

TEST_F(MimeWriter, ContentTypeFollowsBodiesAndAttachments) {
    struct Case {
        const char* name;
        const char* plain;
        const char* html;
        const char* contentId;  // null: no attachment
        const char* expected;
    };
    // A null contentId adds no attachment, an empty one an ordinary attachment, and a non-empty
    // one an inline attachment. The mixed and related headers carry two tabs before boundary, the
    // alternative header one.
    const Case cases[] = {
        {"plain only", "p", "", nullptr, "Content-Type: text/plain;\tcharset=\"utf-8\"\r\n\r\n"},
        {"nothing at all", "", "", nullptr, "Content-Type: text/plain;\tcharset=\"utf-8\"\r\n\r\n"},
        {"html only", "", "<b>h</b>", nullptr, "Content-Type: text/html;\tcharset=\"utf-8\"\r\n\r\n"},
        {"both", "p", "h", nullptr,
         "Content-Type: multipart/alternative;\tboundary=\"----=_NextPart_000_0006_01C6C1F2.A945D410\"\r\n\r\n"},
        {"ordinary attachment", "", "", "",
         "Content-Type: multipart/mixed;\t\tboundary=\"----=_NextPart_000_0006_01C6C1F2.A945D410\"\r\n\r\n"},
        {"inline attachment", "p", "", "id",
         "Content-Type: multipart/related;\t\tboundary=\"----=_NextPart_000_0006_01C6C1F2.A945D410\"\r\n\r\n"},
    };
    for (const Case& c : cases) {
        MIMEBody body;
        body.m_plainBody.assign(c.plain);
        body.m_htmlBody.assign(c.html);
        if (c.contentId != nullptr) {
            // The attachment's path does not exist; these cases rely only on the attachment being
            // present and on its content identifier.
            body.m_attachments.push_back({"a", "/nonexistent/a", "text/plain", c.contentId});
        }
        EXPECT_EQ(body.BuildHeader(), std::string("MIME-Version: 1.0\r\n") + c.expected) << c.name;
    }
}

// An HTML body without a plain one, with or without attachments, still reaches the phone whole.
TEST_F(MimeWriter, EmptyPlainBodyStillWritesTheMessage) {
    MIMEBody single;
    single.m_htmlBody.assign("<p>only html</p>");
    ASSERT_TRUE(single.WriteToFile(m_eml));
    // A single HTML part is written raw, with no line break added after the body.
    EXPECT_EQ(readFile(m_eml),
              "MIME-Version: 1.0\r\nContent-Type: text/html;\tcharset=\"utf-8\"\r\n\r\n<p>only html</p>");

    MIMEBody mixed;
    mixed.m_htmlBody.assign("<p>h</p>");
    mixed.m_attachments.push_back({"r.pdf", mimetest::saveData(m_root.path(), "r.pdf", "x"), "application/pdf", ""});
    ASSERT_TRUE(mixed.WriteToFile(m_eml));
    const std::string text = readFile(m_eml);
    // With the plain body empty, the alternative holds the HTML part alone, right after its two
    // empty lines.
    EXPECT_NE(text.find("boundary=\"----=_NextPart_000_0006_01C6C1F2.A945D412\"\r\n\r\n\r\n"
                        "------=_NextPart_000_0006_01C6C1F2.A945D412\r\nContent-Type: text/html"),
              std::string::npos)
        << "the HTML part is the alternative's only part:\n"
        << text;
    EXPECT_EQ(text.find("text/plain"), std::string::npos) << "an empty plain body is left out:\n" << text;
    EXPECT_NE(text.find("<p>h</p>"), std::string::npos);

    // Plain body and attachment, no HTML: no empty HTML alternative, which a client preferring
    // HTML would show as a blank message.
    MIMEBody plain;
    plain.m_plainBody.assign("text");
    plain.m_attachments.push_back({"r.pdf", mimetest::saveData(m_root.path(), "r.pdf", "x"), "application/pdf", ""});
    ASSERT_TRUE(plain.WriteToFile(m_eml));
    const std::string plainText = readFile(m_eml);
    EXPECT_EQ(plainText.find("text/html"), std::string::npos) << plainText;
    EXPECT_NE(plainText.find("Content-Type: text/plain"), std::string::npos) << plainText;
}

TEST_F(MimeWriter, UnreadableAttachmentIsLeftOut) {
    MIMEBody body = mimetest::withAttachment(m_root.path());
    // The unreadable attachment goes first, so the test also shows that the following one is still
    // written and that WriteToFile still succeeds.
    body.m_attachments.insert(body.m_attachments.begin(),
                              {"gone.doc", m_root.path() / "gone.doc", "application/msword", ""});
    ASSERT_TRUE(body.WriteToFile(m_eml));
    const std::string text = readFile(m_eml);
    EXPECT_EQ(text.find("gone.doc"), std::string::npos);
    EXPECT_NE(text.find("filename=\"report.pdf\""), std::string::npos);
}

TEST_F(MimeWriter, FailedStepRemovesTheFileAndSaysWhich) {
    using platform::testing::FsCall;
    struct Case {
        FsCall call;
        int nth;             // which such call of the file system fails (1 = first)
        const char* reason;  // the debugger text; %d stands for the system error code
    };
    // The write numbers count writes to the target file within the withAttachment layout, so each
    // entry fails a different step. A failed creation and a failed rename report the same reason.
    const Case cases[] = {
        {FsCall::kCreateFile, 1, "File creation failed."},
        {FsCall::kWrite, 1, "Failed to write a header part."},
        {FsCall::kWrite, 2, "Failed to write some data. %d WriteMultipartMixedBodyToFile"},
        {FsCall::kWrite, 5, "Failed to write text body. %d WriteBodiesToFile"},
        {FsCall::kWrite, 7, "Failed to write a boundary. %d WriteBodiesToFile"},
        {FsCall::kWrite, 8, "Failed to write html body. %d WriteBodiesToFile"},
        {FsCall::kWrite, 10, "Failed to write a boundary. %d WriteAttachmentsToFile"},
        {FsCall::kWrite, 12, "Failed to write an attachment. %d WriteAttachmentsToFile"},
        {FsCall::kRename, 1, "File creation failed."},
    };
    for (const Case& c : cases) {
        // A previous message is put at the path first, because after any failure the path must
        // hold no file at all, not even the old one.
        ASSERT_TRUE(platform::WriteFileAtomically(m_eml, "old message"));
        platform::testing::FaultFileSystem faults;
        // Only calls on the target file's name fail, and only the nth call of that kind.
        faults.addFault(platform::testing::FaultRule::Fail(c.call, EIO, m_eml.filename().string(), c.nth));
        platform::DebugCapture capture;
        MIMEBody body = mimetest::withAttachment(m_root.path());
        const fs::path saved = body.m_attachments[0].savedPath;
        const platform::Status status = body.WriteToFile(m_eml, faults);
        ASSERT_FALSE(status) << c.reason;
        const std::string reason = c.reason;
        // The reason is split at %d and matched by prefix and suffix, so the test does not depend
        // on how the error code is printed.
        const size_t code = reason.find("%d");
        const std::string prefix = reason.substr(0, code);
        const std::string suffix = code == std::string::npos ? "" : reason.substr(code + 2);
        EXPECT_EQ(status.reason().rfind(prefix, 0), 0u) << status.reason();
        EXPECT_TRUE(status.reason().ends_with(suffix)) << status.reason();
        EXPECT_TRUE(capture.contains(prefix)) << capture.text();
        EXPECT_FALSE(fs::exists(m_eml)) << c.reason;
        // The attachment's saved data file is removed on failure as well as on success.
        EXPECT_FALSE(fs::exists(saved)) << c.reason;
        // Any entry left in the root, such as a temporary file, counts as a failure.
        for (const auto& entry : fs::directory_iterator(m_root.path())) {
            ADD_FAILURE() << "left behind: " << entry.path() << " (" << c.reason << ")";
        }
    }
}

// Addresses, content identifiers and file names come from whatever mail the store holds.
TEST_F(MimeWriter, StoredTextsCannotAddHeaderLines) {
    MIMEBody body;
    // The address, the saved file's name and the content identifier each carry a CR LF followed by
    // a would-be header line.
    body.m_from = {"", "evil@example.com\r\nBcc: spy@example.com"};
    body.m_plainBody.assign("p");
    body.m_attachments.push_back(
        {"x", mimetest::saveData(m_root.path(), "a\"b\r\nX-Injected: 1", "data"), "text/plain", "id\r\nX-Cid: 2"});
    body.m_attachments.push_back({"y", mimetest::saveData(m_root.path(), "plain.txt", "data"), "text/plain", ""});
    ASSERT_TRUE(body.WriteToFile(m_eml));
    const std::string text = readFile(m_eml);
    // CR and LF are dropped from each text rather than replaced, and the double quote in the name
    // parameter becomes an underscore.
    EXPECT_NE(text.find("From: <evil@example.comBcc: spy@example.com>\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find("name=\"a_bX-Injected: 1\"\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find("Content-ID: <idX-Cid: 2>\r\n"), std::string::npos) << text;
    // No line of the file starts with one of the injected header names.
    EXPECT_EQ(text.find("\nBcc:"), std::string::npos);
    EXPECT_EQ(text.find("\nX-"), std::string::npos);
}

TEST(MimeWriterTexts, DateInLocalTimeWithZoneOffset) {
    // TZ is saved and restored so that later tests run in the zone they started with.
    const char* old = std::getenv("TZ");
    const std::string saved = old != nullptr ? old : "";
    const std::time_t submitted = 1167875656;  // 2007-01-04 01:54:16 UTC
    // POSIX TZ strings give the offset west of UTC, so JST-9 prints +0900 and EST5 prints -0500.
    // IST-5:30 checks a half-hour offset.
    const std::pair<const char*, const char*> cases[] = {
        {"JST-9", "Thu, 04 Jan 2007 10:54:16 +0900"},
        {"EST5", "Wed, 03 Jan 2007 20:54:16 -0500"},
        {"IST-5:30", "Thu, 04 Jan 2007 07:24:16 +0530"},
        {"UTC0", "Thu, 04 Jan 2007 01:54:16 +0000"},
    };
    for (const auto& [zone, expected] : cases) {
        ::setenv("TZ", zone, 1);
        ::tzset();
        EXPECT_EQ(MIMEBody::FormatDate(submitted), expected) << zone;
    }
    if (old != nullptr) {
        ::setenv("TZ", saved.c_str(), 1);
    } else {
        ::unsetenv("TZ");
    }
    ::tzset();
    EXPECT_EQ(MIMEBody::FormatDate(std::nullopt), "Thu, 04 Jan 2007 10:54:16 +0900");
}

TEST(MimeWriterTexts, EntriesAndBoundaries) {
    // FormatEntry puts a non-empty name in a utf-8 Base64 encoded-word and the address in angle
    // brackets, leaving out whichever part is empty.
    EXPECT_EQ(MIMEBody::FormatEntry({"Gr\xC3\xBC\xC3\x9F"
                                     "e",
                                     "g@x"}),
              "=?utf-8?b?R3LDvMOfZQ==?= <g@x>");
    EXPECT_EQ(MIMEBody::FormatEntry({"", "g@x"}), "<g@x>");
    EXPECT_EQ(MIMEBody::FormatEntry({"Bob", ""}), "=?utf-8?b?Qm9i?=");
    EXPECT_EQ(MIMEBody::FormatEntry({"", ""}), "");
    // NestedBoundary sets the boundary's last character to the given digit. When it already is
    // that digit, these cases expect a letter instead (2 gives B, 1 gives A).
    EXPECT_EQ(MIMEBody::NestedBoundary("abc0", '2'), "abc2");
    EXPECT_EQ(MIMEBody::NestedBoundary("abc0", '1'), "abc1");
    EXPECT_EQ(MIMEBody::NestedBoundary("abc2", '2'), "abcB");
    EXPECT_EQ(MIMEBody::NestedBoundary("abc1", '1'), "abcA");
}

}  // namespace
