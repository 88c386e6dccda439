/*
 * Checks the header helpers on messages parsed by MimeMessage: subject decoding, address lists,
 * and the Date, Received and received-text date formats, including the inputs each one rejects.
 */
#include "mailstore/mime/mime_headers.h"

#include <gtest/gtest.h>

namespace {

// Wraps one header line, or several joined by CR LF, into a minimal message with an empty line and
// a body.
MimeMessage withHeader(const std::string& line) {
    std::optional<MimeMessage> m = MimeMessage::Parse(line + "\r\n\r\nbody");
    EXPECT_TRUE(m.has_value()) << line;
    return std::move(*m);
}

TEST(MimeHeaders, Subject) {
    // The lower-case utf-8 Base64 form is decoded. The upper-case and iso-8859-1 words here lose
    // their =? and ?= markers but keep their inner text as is. Text around a decoded word is
    // dropped, and a lone =? is left alone.
    const std::pair<std::string, std::string> cases[] = {
        {"Subject: =?utf-8?b?R3LDvMOfZQ==?=",
         "Gr\xC3\xBC\xC3\x9F"
         "e"},
        {"Subject: =?UTF-8?B?R3LDvMOfZQ==?=", "UTF-8?B?R3LDvMOfZQ=="},
        {"Subject: =?iso-8859-1?q?caf=E9?=", "iso-8859-1?q?caf=E9"},
        {"Subject: plain words", "plain words"},
        {"Subject: Re: =?utf-8?b?SGk=?= and more", "Hi"},
        {"Subject: half =? open", "half =? open"},
    };
    for (const auto& [header, subject] : cases) {
        EXPECT_EQ(MimeSubject(withHeader(header)), subject) << header;
    }
}

TEST(MimeHeaders, AddressLists) {
    using List = std::vector<MIMEAddress>;
    // Quotes around a display name are removed. Empty entries and an empty <> are skipped, so the
    // last case yields no addresses.
    const std::pair<std::string, List> cases[] = {
        {"=?utf-8?b?QW5u?= <ann@example.com>,<carl@example.com>",
         {{"Ann", "ann@example.com"}, {"", "carl@example.com"}}},
        {"Bob Smith <bob@x.org>, \"Eve\" <eve@x.org>", {{"Bob Smith", "bob@x.org"}, {"Eve", "eve@x.org"}}},
        {"plain@x.org", {{"", "plain@x.org"}}},
        {"Only A Name", {{"Only A Name", ""}}},
        {" , ,<>", {}},
    };
    for (const auto& [value, expected] : cases) {
        EXPECT_EQ(MimeParseAddressList(value), expected) << value;
    }
    // Header names match in any case, both in the stored header and in the lookup name.
    const MimeMessage m = withHeader("FROM: =?utf-8?b?QW5u?= <ann@example.com>\r\nbcc: z@x");
    EXPECT_EQ(MimeAddressList(m, "from"), (List{{"Ann", "ann@example.com"}}));
    EXPECT_EQ(MimeAddressList(m, "bcc"), (List{{"", "z@x"}}));
    EXPECT_TRUE(MimeAddressList(m, "Cc").empty());
}

TEST(MimeHeaders, Dates) {
    const MimeDateTime expected{2007, 1, 4, 10, 54, 16};
    // The weekday must be present but is not checked. A zone offset is accepted but not applied,
    // since MimeDateTime has no zone field.
    EXPECT_EQ(MimeParseDate("Thu, 04 Jan 2007 10:54:16 +0900"), expected);
    EXPECT_EQ(MimeParseDate("tHU, 4 jan 2007 10:54:16"), expected) << "names in any case, zone optional";
    EXPECT_EQ(MimeParseDate("Mon, 04 Jan 2007 10:54:16 +0900"), expected) << "the weekday is not checked";
    EXPECT_EQ(MimeParseDate("04 Jan 2007 10:54:16 +0900"), std::nullopt) << "no weekday";
    EXPECT_EQ(MimeParseDate("Thu, 04 Foo 2007 10:54:16"), std::nullopt);
    EXPECT_EQ(MimeParseDate("Thu, 04 Jan 2007 10:54"), std::nullopt);

    const MimeMessage m = withHeader(
        "Date: Thu, 04 Jan 2007 10:54:16 +0900\r\n"
        "Received: from phone by pc;\t Fri, 05 Jan 2007 01:02:03 +0000");
    EXPECT_EQ(MimeDate(m), expected);
    EXPECT_EQ(MimeReceivedDate(m), (MimeDateTime{2007, 1, 5, 1, 2, 3}));
    EXPECT_EQ(MimeReceivedDate(withHeader("Received: no semicolon")), std::nullopt);

    EXPECT_EQ(MimeParseReceivedText("20070104T015416Z"), (MimeDateTime{2007, 1, 4, 1, 54, 16}));
    // Received text is read at fixed positions with no range check on its fields. A string too
    // short for them gives nullopt.
    EXPECT_EQ(MimeParseReceivedText("20071399X999999"), (MimeDateTime{2007, 13, 99, 99, 99, 99})) << "as it stands";
    EXPECT_EQ(MimeParseReceivedText("20070104T0154"), std::nullopt);
}

}  // namespace
