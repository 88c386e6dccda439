// The phone's e-mail and folder objects: what it writes reads back, what the PC may send
// (base64, quoted-printable, plain, CDATA) is understood, and broken objects are refused.
#include "tools/phonesim/email_objects.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tools/phonesim/message_subject.h"

namespace {

using phonesim::DecodeEmailObject;
using phonesim::DecodeFolderObject;
using phonesim::EmailObject;

// Round-trips an e-mail object and a folder object through their encoders and decoders. The MIME
// carries an encoded-word subject, a 500-byte body and a line with XML-special characters, all of
// which must come back byte for byte.
TEST(EmailObjects, WhatThePhoneWritesReadsBack) {
    phonesim::MessageFlags flags;
    flags.read = true;
    flags.flagged = true;
    flags.received = "20070104T015416Z";
    const std::string mime = "Subject: =?UTF-8?B?w5xiZXI=?=\r\n\r\n" + std::string(500, 'x') + "\r\n<&>\r\n";
    const std::string xml = phonesim::EncodeEmailObject(mime, flags);
    // rfind(prefix, 0) == 0 is a starts-with test. The encoder must write the flag elements in
    // this fixed order, spell booleans TRUE/FALSE, and write unset flags as FALSE rather than
    // leave them out, before announcing base64 content.
    EXPECT_EQ(xml.rfind("<Email><deleted>FALSE</deleted><flagged>TRUE</flagged><forwarded>FALSE</forwarded>"
                        "<read>TRUE</read><received>20070104T015416Z</received><replied>FALSE</replied>"
                        "<emailitem enc='base64'>",
                        0),
              0u)
        << xml;
    EmailObject back;
    // ASSERT rather than EXPECT, since `back` means nothing if decoding failed.
    ASSERT_TRUE(DecodeEmailObject(xml, &back).ok());
    EXPECT_EQ(back.mime, mime);
    EXPECT_EQ(back.flags, flags);

    std::string name;
    ASSERT_TRUE(DecodeFolderObject(phonesim::EncodeFolderObject("R&D <2024>"), &name).ok());
    EXPECT_EQ(name, "R&D <2024>");
    // Pins the escaping itself: "&" must become "&amp;", not just survive a round trip.
    EXPECT_EQ(phonesim::EncodeFolderObject("R&D"), "<Folder><name>R&amp;D</name></Folder>");
}

// Each case names an input the decoder must accept or refuse. The MIME and the read flag are
// compared only for accepted ones.
TEST(EmailObjects, ReadsWhatThePcMaySend) {
    struct Case {
        const char* label;
        std::string xml;
        bool ok;
        std::string mime;
        bool read;
    };
    // Accepted inputs: base64 split by CRLF, quoted-printable with "=3D" and a soft break "=\r\n"
    // that joins "b=" and "1", CDATA whose "<tag>" stays literal, and unknown or Ext elements that
    // are skipped. Refused inputs: no emailitem, a Folder root, an unclosed element, and empty
    // input.
    const std::vector<Case> cases = {
        {"base64 with line breaks",
         "<Email><read>TRUE</read><emailitem enc='base64'>U3ViamVj\r\ndDogYQ0KDQpi</emailitem></Email>", true,
         "Subject: a\r\n\r\nb", true},
        {"quoted-printable",
         "<Email><read>false</read><emailitem enc=\"quoted-printable\">Subject: "
         "=C3=9C\r\n\r\nb=3D=\r\n1</emailitem></Email>",
         true, "Subject: \xC3\x9C\r\n\r\nb=1", false},
        {"plain CDATA", "<Email><emailitem><![CDATA[Subject: x\r\n\r\n<tag>]]></emailitem></Email>", true,
         "Subject: x\r\n\r\n<tag>", false},
        {"unknown elements and Ext are skipped",
         "<Email><Ext><XNam>a</XNam><XVal>b</XVal></Ext><zzz>1</zzz><emailitem>m</emailitem></Email>", true, "m",
         false},
        {"no content", "<Email><read>TRUE</read></Email>", false, "", false},
        {"not an e-mail", "<Folder><name>x</name></Folder>", false, "", false},
        {"malformed", "<Email><emailitem>abc</Email>", false, "", false},
        {"empty", "", false, "", false},
    };
    for (const Case& c : cases) {
        EmailObject object;
        EXPECT_EQ(DecodeEmailObject(c.xml, &object).ok(), c.ok) << c.label;
        if (c.ok) {
            EXPECT_EQ(object.mime, c.mime) << c.label;
            EXPECT_EQ(object.flags.read, c.read) << c.label;
        }
    }
    std::string name;
    // An extra role element is tolerated. An empty name and a missing name are both refused.
    EXPECT_TRUE(DecodeFolderObject("<Folder><name>Inbox</name><role>Application</role></Folder>", &name).ok());
    EXPECT_EQ(name, "Inbox");
    EXPECT_FALSE(DecodeFolderObject("<Folder><name></name></Folder>", &name).ok());
    EXPECT_FALSE(DecodeFolderObject("<Folder><role>x</role></Folder>", &name).ok());
}

// Cases: the header name in any case and with extra spaces, encoded words in two charsets joined
// into one subject, a folded line unfolded but keeping its tab, an unknown encoding left verbatim,
// a Subject line after the blank line ignored, and each invalid byte replaced by U+FFFD.
TEST(MessageSubject, DecodesEncodedWordsAndUnfolds) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"Subject: plain\r\n\r\nbody", "plain"},
        {"From: a\r\nSUBJECT:  =?utf-8?q?caf=C3=A9?=\r\n\r\n", "café"},
        {"Subject: =?ISO-8859-1?Q?Caf=E9?= =?UTF-8?B?IOKCrA==?=\r\n\r\n", "Café €"},
        {"Subject: a\r\n\tb\r\nX: y\r\n\r\n", "a\tb"},
        {"Subject: =?UTF-8?X?bad?=\r\n\r\n", "=?UTF-8?X?bad?="},
        {"From: a\r\n\r\nSubject: in the body\r\n", ""},
        {"Subject: \xff\xfe\r\n\r\n", "\xEF\xBF\xBD\xEF\xBF\xBD"},
    };
    for (const auto& [mime, subject] : cases) {
        EXPECT_EQ(phonesim::MessageSubject(mime), subject) << mime;
    }
}

}  // namespace
