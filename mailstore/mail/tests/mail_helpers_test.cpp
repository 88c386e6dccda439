// The small pieces of the mail manager: GUID text, the extension table, the MAPIERR line.
#include <gtest/gtest.h>

#include <tuple>

#include "mailstore/mail/attachment_file_name.h"
#include "mailstore/mail/entry_id_hex.h"
#include "mailstore/mail/mail_time.h"
#include "mailstore/mail/mapi_error_log.h"
#include "mailstore/mail/mime_type_table.h"
#include "platform/win/debug_out.h"

namespace {

// Hex output is upper case and input may be either case. An odd length or a non-hex digit gives
// nullopt, while empty text gives an empty string, not nullopt.
TEST(EntryIdHex, UpperCaseOutAndEitherCaseIn) {
    // The explicit length keeps the leading NUL byte in the string.
    const std::string bytes("\x00\xAB\x7F\xff", 4);
    EXPECT_EQ(HexFromEntryId(bytes), "00AB7FFF");
    EXPECT_EQ(EntryIdFromHex("00ab7FfF"), bytes);
    EXPECT_EQ(EntryIdFromHex("0"), std::nullopt);
    EXPECT_EQ(EntryIdFromHex("0G"), std::nullopt);
    EXPECT_EQ(EntryIdFromHex(""), std::string());
}

// Each pair fixes the table's answer for one name. The extension is matched whatever its case, and
// no extension, an unknown one or a bare trailing dot all give the default.
TEST(MimeTypeTable, ExtensionsCaseInsensitiveAndTheDefault) {
    const std::pair<const char*, const char*> cases[] = {
        {"a.ogg", "application/ogg"},
        {"a.SWF", "application/x-shockwave-flash"},
        {"a.mp3", "audio/mpeg"},
        {"a.wmv", "audio/x-wav"},
        {"a.wma", "audio/x-ms-wma"},
        {"a.ra", "audio/vnd.rn-realaudio"},
        {"a.gif", "image/gif"},
        {"a.jpeg", "image/jpeg"},
        {"a.JPG", "image/jpeg"},
        {"a.png", "image/png"},
        {"a.tiff", "image/tiff"},
        {"a.avi", "video/mpeg"},
        {"a.mpeg", "video/mpeg"},
        {"a.mpg", "video/mpeg"},
        {"a.mp4", "video/mp4"},
        {"a.doc", "application/msword"},
        {"a.txt", "text/plain"},
        {"a.htm", "text/html"},
        {"a.html", "text/html"},
        {"a.pdf", "application/pdf"},
        {"noext", "application/octet-stream"},
        {"a.zip", "application/octet-stream"},
        {"a.", "application/octet-stream"},
    };
    for (const auto& [name, type] : cases)
        EXPECT_EQ(MimeTypeFromFileName(name), type) << name;
}

TEST(MimeTypeTable, StoredTypeWinsOverTheExtension) {
    // A well-formed stored type is used lower-cased whatever the extension. An empty, malformed or
    // octet-stream stored type lets the extension decide. Example: "/" has neither type nor
    // subtype, so the name decides, and "noext" has no extension, so the default follows.
    const std::tuple<const char*, const char*, const char*> cases[] = {
        {"message/rfc822", "attachment-1.eml", "message/rfc822"},
        {"Image/PNG", "logo.bin", "image/png"},
        {"application/octet-stream", "a.pdf", "application/pdf"},  // says nothing: the name decides
        {"", "a.jpg", "image/jpeg"},
        {"not a type", "a.gif", "image/gif"},
        {"text/plain\r\nX-Evil: 1", "a.txt", "text/plain"},  // never a header line of its own
        {"/", "noext", "application/octet-stream"},
    };
    // For the stored type with an embedded CRLF, only the part before the line break survives, so
    // no second header line can come out.
    for (const auto& [stored, name, type] : cases)
        EXPECT_EQ(AttachmentMimeType(stored, name), type) << stored << " " << name;
}

// LogMapiError returns its argument unchanged. It writes a tab-indented MAPIERR line ending in
// CRLF only for codes it has a name for, so S_OK and 0x1234 write nothing.
TEST(MapiErrorLog, NamedCodesOnly) {
    platform::DebugCapture capture;
    EXPECT_EQ(LogMapiError(mapi::MAPI_E_NOT_FOUND), mapi::MAPI_E_NOT_FOUND);
    (void)LogMapiError(mapi::S_OK);
    (void)LogMapiError(0x1234);
    (void)LogMapiError(mapi::MAPI_W_PARTIAL_COMPLETION);
    EXPECT_EQ(capture.text(), "\tMAPIERR: MAPI_E_NOT_FOUND\r\n\tMAPIERR: MAPI_W_PARTIAL_COMPLETION\r\n");
}

// Only the last path component survives, with either kind of slash. '.', '..', an empty name and a
// trailing separator give "attachment", and a NUL byte is dropped.
TEST(AttachmentFileName, OnlyOneComponentEverLeaves) {
    const std::pair<std::string, const char*> cases[] = {
        {"photo.jpg", "photo.jpg"}, {"../../.bashrc", ".bashrc"}, {"C:\\dir\\evil.doc", "evil.doc"},
        {"/etc/passwd", "passwd"},  {"..", "attachment"},         {".", "attachment"},
        {"", "attachment"},         {"dir/", "attachment"},       {std::string("a\0b", 3), "ab"},
    };
    for (const auto& [name, safe] : cases)
        EXPECT_EQ(SafeAttachmentFileName(name), safe) << name;
}

TEST(MailTime, HeaderZonesAndUtcTexts) {
    // +0900 is 9 × 3600 = 32400 seconds and -0130 is -5400. A named zone or empty text gives 0,
    // and a trailing CRLF does not stop the parse.
    EXPECT_EQ(HeaderZoneSeconds("Thu, 04 Jan 2007 10:54:16 +0900"), 9 * 3600);
    EXPECT_EQ(HeaderZoneSeconds("Thu, 04 Jan 2007 10:54:16 -0130\r\n"), -(3600 + 1800));
    EXPECT_EQ(HeaderZoneSeconds("Thu, 04 Jan 2007 10:54:16 GMT"), 0);
    EXPECT_EQ(HeaderZoneSeconds(""), 0);
    // 10:54:16 at +0900 is 01:54:16 UTC, which the Zulu text shows.
    const auto t = FileTimeFromUtc(MimeDateTime{2007, 1, 4, 10, 54, 16}, 9 * 3600);
    ASSERT_TRUE(t.has_value());
    EXPECT_EQ(ZuluTextFromFileTime(*t), "20070104T015416Z");
    // An impossible month and an out-of-range year both yield no time at all.
    EXPECT_FALSE(FileTimeFromUtc(MimeDateTime{2007, 13, 4, 10, 54, 16}).has_value());
    EXPECT_FALSE(FileTimeFromUtc(MimeDateTime{1200, 1, 4, 10, 54, 16}).has_value());
}

}  // namespace
