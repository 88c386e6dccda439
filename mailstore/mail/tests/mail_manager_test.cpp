// CMailManager over temporary Maildirs: logon and the root path, listing through the filter,
// reading messages into MIME text, and writing what the phone sent.
#include "mailstore/mail/mail_manager.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>

#include "mailstore/folders/email_filter.h"
#include "mailstore/mail/mail_message_box.h"
#include "mailstore/mail/testing/gmime_reader.h"
#include "mailstore/mail/testing/mail_fixture.h"
#include "mailstore/mime/mime_headers.h"
#include "mailstore/mime/mime_message.h"
#include "platform/win/debug_out.h"

namespace {

using mailtest::MailFixture;
using mailtest::MessageWithAttachment;
using mailtest::PlainMessage;

// Records what the listing asks and keeps everything.
class RecordingFilter : public CFilterInterface {
public:
    // Returning 1 admits every item, so the listing is unaffected while each record it passes is
    // copied for inspection.
    int FilterApply(const DB_ITEM_INFO_* /*item*/, const EMailFilterRecord* record) override {
        records.push_back(*record);
        return 1;
    }
    std::vector<EMailFilterRecord> records;
};

// Size and date rules off, attachment rule on with a limit of 1 << 20 = 1048576 bytes. Tests
// switch single rules on from this base.
CEMailFilter openFilter() {
    CEMailFilter f;
    f.m_nSizeRuleOn = 0;
    f.m_nDateRuleOn = 0;
    f.m_nAttachRuleOn = 1;
    f.m_nAttachLimit = 1 << 20;
    return f;
}

class MailManagerTest : public MailFixture {
protected:
    // Logs on to "Inbox\Work" and returns the root's GUID.
    std::string logOn(CMailManager& manager, const std::string& path = "Inbox\\Work") {
        // LogOn returns 1 even for a path that matches no folder (see the first test), so this
        // checks the call only and returns whatever GUID was found.
        DB_ITEM_INFO_ root;
        EXPECT_EQ(manager.LogOn(&root, path), 1);
        return root.id;
    }
    // GetSubFolder returns 1 when the listing ran, filling `items` through the given filter.
    std::vector<DB_ITEM_INFO_> list(CMailManager& manager, const std::string& parent, CFilterInterface* filter) {
        std::vector<DB_ITEM_INFO_> items;
        EXPECT_EQ(manager.GetSubFolder(parent, &items, filter), 1);
        return items;
    }
};

// Paths are backslash-separated folder names from Inbox down, and the leading Inbox may be left
// out. A path that matches nothing still logs on, but with an empty root id and an empty listing.
TEST_F(MailManagerTest, LogOnFindsTheRootPathAndNothingWhenItMatchesNoFolder) {
    makeFolder(".Work");
    makeFolder(".Work.Deep");
    drop(".Work", "m1", PlainMessage("one"));
    CEMailFilter filter = openFilter();
    struct Case {
        const char* path;
        bool found;
        const char* name;
    };
    // Deep\Work fails because the names must follow the folder tree's order, and the empty path
    // matches nothing.
    for (const Case& c : {Case{"Inbox\\Work", true, "Work"}, Case{"Inbox\\Work\\Deep", true, "Deep"},
                          Case{"Inbox", true, "Inbox"}, Case{"Inbox\\Nope", false, ""}, Case{"Work", true, "Work"},
                          Case{"Deep\\Work", false, ""}, Case{"", false, ""}}) {
        // Each case uses a fresh manager, so no logon state carries over.
        CMailManager manager(&filter);
        DB_ITEM_INFO_ root;
        ASSERT_EQ(manager.LogOn(&root, c.path), 1) << c.path;
        EXPECT_EQ(!root.id.empty(), c.found) << c.path;
        EXPECT_EQ(root.value, c.name) << c.path;
        EXPECT_EQ(manager.GetRootEntryID(), root.id) << c.path;
        std::vector<DB_ITEM_INFO_> items;
        // Listing "/" lists the logged-on root, which is nothing at all when no folder matched.
        EXPECT_EQ(manager.GetSubFolder("/", &items, &filter), 1) << c.path;
        if (!c.found) {
            EXPECT_TRUE(items.empty()) << c.path;  // never the whole store
        }
    }
}

// Three messages: a small one, one with a 6000-byte attachment, and one whose Received header is
// years old. A 2000-byte size limit drops the big one, a 30-day date rule drops the old one, and
// both leave one message. The subfolder is always listed, and listed first.
TEST_F(MailManagerTest, ListingSendsFoldersFirstAndAppliesEachFilterLimit) {
    makeFolder(".Work.Sub");
    drop(".Work", "small", PlainMessage("small"));
    drop(".Work", "big", MessageWithAttachment("big", "data.bin", 6000));
    drop(".Work", "old", PlainMessage("old", "x\r\n", "Received: from a by b; Mon, 01 Jan 2001 10:00:00 +0000\r\n"));

    struct Case {
        const char* name;
        int sizeRule, sizeLimit, dateRule, days;
        size_t messages;
    };
    for (const Case& c : {Case{"no limits", 0, 0, 0, 0, 3}, Case{"size", 1, 2000, 0, 0, 2},
                          Case{"date", 0, 0, 1, 30, 2}, Case{"both", 1, 2000, 1, 30, 1}}) {
        CEMailFilter filter = openFilter();
        filter.m_nSizeRuleOn = c.sizeRule;
        filter.m_nSizeLimit = c.sizeLimit;
        filter.m_nDateRuleOn = c.dateRule;
        filter.m_nDays = c.days;
        CMailManager manager(&filter);
        const std::string root = logOn(manager);
        const auto items = list(manager, root, &filter);
        ASSERT_FALSE(items.empty()) << c.name;
        EXPECT_EQ(items.front().isFolder, 1) << c.name;
        EXPECT_EQ(items.front().value, "Sub") << c.name;
        EXPECT_EQ(static_cast<size_t>(std::count_if(items.begin(), items.end(),
                                                    [](const DB_ITEM_INFO_& i) { return i.isFolder == 0; })),
                  c.messages)
            << c.name;
        // KnownFolders holds only the subfolder met by the listing, with the root as its parent.
        ASSERT_EQ(manager.KnownFolders().size(), 1u);
        EXPECT_EQ(manager.KnownFolders()[0].parentGuid, root);
    }
}

// attachmentTotal counts only attachments the attach limit admits: 6000 under a 10000 limit, 0
// under 100. messageSize still counts the whole file.
TEST_F(MailManagerTest, FilterRecordCarriesTheAdmittedAttachmentTotal) {
    drop(".Work", "big", MessageWithAttachment("big", "data.bin", 6000));
    for (const auto& [limit, total] : {std::pair{10000, 6000u}, std::pair{100, 0u}}) {
        CEMailFilter filter = openFilter();
        filter.m_nAttachLimit = limit;
        RecordingFilter recorder;
        CMailManager manager(&filter);
        const std::string root = logOn(manager);
        list(manager, root, &recorder);
        ASSERT_EQ(recorder.records.size(), 1u);
        EXPECT_EQ(recorder.records[0].attachmentTotal, total) << limit;
        EXPECT_GT(recorder.records[0].messageSize, 6000);
        // The delivery time is valid even though this message has neither a Date nor a Received
        // header.
        EXPECT_EQ(recorder.records[0].deliveryTimeStatus, kOleDateValid);
    }
}

// Listing the root through "/" fills KnownMessages with what the duplicate check compares, and
// LogOff empties both lists.
TEST_F(MailManagerTest, ListingRemembersMessagesForTheDuplicateCheck) {
    drop(".Work", "m1", PlainMessage("hello", "x\r\n", "Received: from a by b; Thu, 04 Jan 2007 01:54:16 +0000\r\n"));
    CEMailFilter filter = openFilter();
    CMailManager manager(&filter);
    const std::string root = logOn(manager);
    const auto items = list(manager, "/", &filter);
    ASSERT_EQ(manager.KnownMessages().size(), 1u);
    const INBOX& known = manager.KnownMessages()[0];
    EXPECT_EQ(known.guid, items[0].id);
    EXPECT_EQ(known.parentGuid, root);
    EXPECT_EQ(known.subject, "hello");
    EXPECT_EQ(known.senderAddress, "alice@example.com");
    EXPECT_EQ(known.senderName, "Alice Example");
    // The received time comes as a 16-character UTC text of the form yyyymmddThhmmssZ.
    EXPECT_EQ(known.received.size(), 16u);
    EXPECT_EQ(known.received.back(), 'Z');
    manager.LogOff();
    EXPECT_TRUE(manager.KnownMessages().empty());
    EXPECT_TRUE(manager.KnownFolders().empty());
}

// 25 recipients are stored but only 20 are rendered. The message has no Date header, yet the
// rendering carries the Date line checked below.
TEST_F(MailManagerTest, ReadingKeepsTwentyRecipientsAndTheFixedDate) {
    std::string to;
    for (int i = 0; i < 25; ++i)
        to += (i ? ", " : "") + std::string("r") + std::to_string(i) + "@example.com";
    drop(".Work", "many",
         "From: Alice <alice@example.com>\r\nTo: " + to +
             "\r\nSubject: many\r\nMIME-Version: 1.0\r\nContent-Type: text/plain\r\n\r\nBody text\r\n");
    CEMailFilter filter = openFilter();
    CMailManager manager(&filter);
    const std::string root = logOn(manager);
    const auto items = list(manager, root, &filter);
    ASSERT_EQ(items.size(), 1u);
    const auto inbox = manager.GetMailDataFromID(items[0].id);
    ASSERT_NE(inbox, nullptr);
    const auto parsed = MimeMessage::Parse(inbox->mimeText);
    ASSERT_TRUE(parsed.has_value());
    EXPECT_EQ(MimeAddressList(*parsed, "To").size(), 20u);
    EXPECT_NE(inbox->mimeText.find("Date: Thu, 04 Jan 2007 10:54:16 +0900\r\n"), std::string::npos);
    EXPECT_EQ(MimeSubject(*parsed), "many");
    // read is 1 because drop writes the file with the S flag by default.
    EXPECT_EQ(inbox->read, 1);
    EXPECT_EQ(inbox->guid, items[0].id);
    // The rendering is not kept: only whether the phone holds it (written at LogOff).
    EXPECT_FALSE(std::filesystem::exists(dataDir() / (items[0].id + ".eml")));
    // The same GUID in lower case names the same message.
    std::string lower = items[0].id;
    // GUID lookup ignores case, and malformed or empty ids give null.
    std::transform(lower.begin(), lower.end(), lower.begin(), ::tolower);
    EXPECT_NE(manager.GetMailDataFromID(lower), nullptr);
    EXPECT_EQ(manager.GetMailDataFromID("ZZ"), nullptr);
    EXPECT_EQ(manager.GetMailDataFromID(""), nullptr);
}

// GMime checks the rendering as an independent parser: both alternative bodies, the sender address
// and the Date converted to UTC. The encoded-word sender name arrives decoded in senderName.
TEST_F(MailManagerTest, ReadingKeepsBothBodiesTheSenderAndTheSubmitDate) {
    drop(".Work", "alt",
         "From: =?utf-8?b?SsO8cmdlbg==?= <j@example.com>\r\nTo: Bob <bob@example.com>\r\nCc: Carol <c@example.com>\r\n"
         "Subject: both\r\nDate: Sun, 07 Jan 2007 09:05:03 +0100\r\nMIME-Version: 1.0\r\n"
         "Content-Type: multipart/alternative; boundary=\"B\"\r\n\r\n"
         "--B\r\nContent-Type: text/plain; charset=utf-8\r\n\r\nPlain \xc3\xa9t\xc3\xa9\r\n"
         "--B\r\nContent-Type: text/html; charset=utf-8\r\n\r\n<p>Html</p>\r\n--B--\r\n");
    CEMailFilter filter = openFilter();
    CMailManager manager(&filter);
    const std::string root = logOn(manager);
    const auto items = list(manager, root, &filter);
    ASSERT_EQ(items.size(), 1u);
    const auto inbox = manager.GetMailDataFromID(items[0].id);
    ASSERT_NE(inbox, nullptr);
    const auto peer = mailtest::ReadWithGMime(inbox->mimeText);
    ASSERT_TRUE(peer.parsed);
    EXPECT_EQ(peer.subject, "both");
    EXPECT_EQ(peer.fromAddress, "j@example.com");
    EXPECT_EQ(peer.date, 1168157103);  // 2007-01-07 08:05:03 UTC
    ASSERT_NE(peer.leafOfType("text/plain"), nullptr);
    // rfind at position 0 is a starts-with test, which allows a line end after the body text.
    EXPECT_EQ(peer.leafOfType("text/plain")->data.rfind("Plain \xc3\xa9t\xc3\xa9", 0), 0u);
    ASSERT_NE(peer.leafOfType("text/html"), nullptr);
    EXPECT_NE(peer.leafOfType("text/html")->data.find("<p>Html</p>"), std::string::npos);
    EXPECT_EQ(inbox->senderName, "J\xc3\xbcrgen");
    const auto parsed = MimeMessage::Parse(inbox->mimeText);
    ASSERT_TRUE(parsed.has_value());
    EXPECT_EQ(MimeAddressList(*parsed, "Cc"), (std::vector<MIMEAddress>{{"Carol", "c@example.com"}}));
}

// The 3000-byte attachment is rendered only with the rule on and a limit above its size. With the
// rule off it is left out even under a 5000-byte limit.
TEST_F(MailManagerTest, AttachmentsAreSentOnlyWithinTheRule) {
    drop(".Work", "att", MessageWithAttachment("att", "Photo.PNG", 3000));
    struct Case {
        const char* name;
        int rule, limit;
        bool sent;
    };
    for (const Case& c : {Case{"within", 1, 5000, true}, Case{"over", 1, 1000, false}, Case{"off", 0, 5000, false}}) {
        CEMailFilter filter = openFilter();
        filter.m_nAttachRuleOn = c.rule;
        filter.m_nAttachLimit = c.limit;
        CMailManager manager(&filter);
        const std::string root = logOn(manager);
        const auto items = list(manager, root, &filter);
        ASSERT_EQ(items.size(), 1u);
        const auto inbox = manager.GetMailDataFromID(items[0].id);
        ASSERT_NE(inbox, nullptr) << c.name;
        const auto parsed = MimeMessage::Parse(inbox->mimeText);
        ASSERT_TRUE(parsed.has_value());
        bool found = false;
        for (const CEmailContent& part : parsed->parts()) {
            if (part.m_strName == "Photo.PNG") {
                found = true;
                // The file's part says application/octet-stream, so the rendered type comes from
                // the .PNG extension, matched whatever its case.
                EXPECT_EQ(part.m_strContentType, "image/png");
                EXPECT_EQ(part.m_data, std::string(3000, 'x'));
            }
        }
        EXPECT_EQ(found, c.sent) << c.name;
        // Neither the rendering nor the attachments' data files stay behind; only the record
        // of what the phone holds.
        for (const auto& e : std::filesystem::directory_iterator(dataDir()))
            EXPECT_TRUE(e.path().filename().string().starts_with("sent_")) << e.path();
    }
}

// A message added from the phone is stored as read whatever inbox.read says, and keeps its time
// zone. It is refused when the filter's date rule excludes it.
TEST_F(MailManagerTest, PhoneMessageIsStoredAsReadWithItsPartsAndTheDateRuleHolds) {
    makeFolder(".Work");
    CEMailFilter filter = openFilter();
    CMailManager manager(&filter);
    const std::string root = logOn(manager);
    INBOX inbox;
    inbox.read = 0;
    inbox.received = "20070104T015416Z";
    inbox.mimeText = MessageWithAttachment("from phone", "notes.txt", 10);
    // Prepending a Date header gives the stored file a date the test can check in UTC.
    inbox.mimeText.insert(0, "Date: Thu, 04 Jan 2007 10:54:16 +0900\r\n");
    std::string guid, value;
    ASSERT_EQ(manager.AddMailItem(&inbox, "/", &guid, &value), 1);
    EXPECT_FALSE(guid.empty());
    // value is the stored file's yyyymmdd:hhmmss stamp plus "+S": 15 + 2 = 17 characters.
    EXPECT_EQ(value.size(), 17u);  // "yyyymmdd:hhmmss+S": stored as read
    EXPECT_EQ(value.substr(15), "+S");
    const auto names = fileNamesIn(".Work");
    ASSERT_EQ(names.size(), 1u);
    EXPECT_NE(names[0].find(":2,S"), std::string::npos);  // read whatever the phone said
    const auto stored = mailtest::ReadWithGMime(messagesIn(".Work").at(0));
    ASSERT_TRUE(stored.parsed);
    EXPECT_EQ(stored.subject, "from phone");
    EXPECT_EQ(stored.fromAddress, "alice@example.com");
    EXPECT_EQ(stored.date, 1167875656);  // 2007-01-04 01:54:16 UTC: the zone was kept
    ASSERT_NE(stored.leafOfType("text/plain"), nullptr);
    EXPECT_EQ(stored.leafOfType("text/plain")->data, "See the file.");
    ASSERT_NE(stored.leafNamed("notes.txt"), nullptr);
    EXPECT_EQ(stored.leafNamed("notes.txt")->data, std::string(10, 'x'));

    // Listed again, the message gives back the phone's received text (the duplicate check
    // compares it).
    list(manager, root, &filter);
    ASSERT_EQ(manager.KnownMessages().size(), 1u);
    EXPECT_EQ(manager.KnownMessages()[0].received, "20070104T015416Z");
    EXPECT_EQ(manager.KnownMessages()[0].guid, guid);
    EXPECT_EQ(manager.KnownMessages()[0].value, value);

    // Replacing with the same content keeps one copy of the attachment.
    std::string value2;
    // Replacing with identical content leaves one file with a single copy of notes.txt, not the
    // attachment twice.
    ASSERT_EQ(manager.ReplaceMailItem(&inbox, "/", guid, &value2), 1);
    ASSERT_EQ(messagesIn(".Work").size(), 1u);
    const auto again = mailtest::ReadWithGMime(messagesIn(".Work").at(0));
    EXPECT_EQ(std::count_if(again.leaves.begin(), again.leaves.end(),
                            [](const mailtest::PeerLeaf& l) { return l.fileName == "notes.txt"; }),
              1);

    // A message older than the date rule is not written.
    CEMailFilter dated = openFilter();
    dated.m_nDateRuleOn = 1;
    dated.m_nDays = 30;
    // A second manager with a 30-day date rule rejects the same message, whose received time is
    // years past. AddMailItem returns 0 and no file is written.
    CMailManager second(&dated);
    logOn(second);
    std::string none;
    EXPECT_EQ(second.AddMailItem(&inbox, "/", &none, &value), 0);
    EXPECT_EQ(messagesIn(".Work").size(), 1u);
}

// A message a phone cannot hold whole: 25 recipients (the phone gets 20) and an HTML body
// with an inline picture in multipart/related.
std::string RichMessage() {
    // Recipients are separated by a comma, CRLF and a space, so the To header is folded over 25
    // lines.
    std::string to;
    for (int i = 0; i < 25; ++i)
        to += (i ? ",\r\n " : "") + std::string("r") + std::to_string(i) + "@example.com";
    return "Return-Path: <alice@example.com>\r\nFrom: Alice <alice@example.com>\r\nTo: " + to +
           "\r\nSubject: rich\r\nDate: Sun, 07 Jan 2007 09:05:03 +0100\r\nX-Mailer: mutt\r\n"
           "MIME-Version: 1.0\r\nContent-Type: multipart/related; boundary=\"R\"; type=\"text/html\"\r\n\r\n"
           "--R\r\nContent-Type: text/html; charset=utf-8\r\n\r\n<p>logo <img src=\"cid:logo@x\"></p>\r\n"
           "--R\r\nContent-Type: image/png\r\nContent-ID: <logo@x>\r\nContent-Disposition: inline; "
           "filename=\"logo.png\"\r\n"
           "Content-Transfer-Encoding: base64\r\n\r\niVBORw0KGgo=\r\n--R--\r\n";
}

// Removes every CR, turning each CRLF into LF, to mimic a phone that stores LF line ends.
std::string lfOnly(std::string text) {
    text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
    return text;
}

// The first session only renders the message and keeps that rendering as the phone's copy. Each
// case then opens a new session and sends the copy back with other flags.
TEST_F(MailManagerTest, FlagChangeOnThePhoneChangesOnlyTheFlags) {
    const std::string original = RichMessage();
    drop(".Work", "rich", original, "");  // unread
    CEMailFilter filter = openFilter();
    std::string guid;
    std::string phoneCopy;
    {
        // This session ends at the closing brace, before any case runs.
        CMailManager manager(&filter);
        const std::string root = logOn(manager);
        const auto items = list(manager, root, &filter);
        ASSERT_EQ(items.size(), 1u);
        guid = items[0].id;
        const auto sent = manager.GetMailDataFromID(guid);
        ASSERT_NE(sent, nullptr);
        phoneCopy = sent->mimeText;
    }
    struct Case {
        const char* name;
        bool forgetRecord;  // the record of what the phone holds is lost
        bool lineFeeds;     // the phone stored the text with LF line ends
        int flagged, replied, forwarded;
        const char* flags;  // the file's Maildir flags afterwards
    };
    // The cases run in order on the same file, so each sets the whole flag state. The second case
    // clears the F and R of the first and adds P for forwarded, and the flags appear in
    // alphabetical order.
    const Case cases[] = {
        {"flagged and replied", false, false, 1, 1, 0, "FRS"},
        {"line ends changed", false, true, 0, 0, 1, "PS"},
        {"record lost: compared with a fresh rendering", true, false, 1, 0, 0, "FS"},
    };
    for (const Case& c : cases) {
        // Deleting every file in the data directory removes the record, leaving only a comparison
        // with a fresh rendering to show that nothing changed.
        if (c.forgetRecord) {
            for (const auto& e : std::filesystem::directory_iterator(dataDir()))
                std::filesystem::remove(e.path());
        }
        CMailManager manager(&filter);
        const std::string root = logOn(manager);
        list(manager, root, &filter);
        INBOX inbox;
        inbox.read = 0;  // a message from the phone is stored as read all the same
        inbox.flagged = c.flagged;
        inbox.replied = c.replied;
        inbox.forwarded = c.forwarded;
        // LF line ends still match, because the record's digests treat every line end as LF.
        inbox.mimeText = c.lineFeeds ? lfOnly(phoneCopy) : phoneCopy;
        std::string value;
        ASSERT_EQ(manager.ReplaceMailItem(&inbox, root, guid, &value), 1) << c.name;
        EXPECT_EQ(value.substr(15), "+S") << c.name;
        // The file must stay byte for byte the dropped original, with only its name's flag suffix
        // changed.
        ASSERT_EQ(messagesIn(".Work"), std::vector<std::string>{original}) << c.name << ": the content was rewritten";
        EXPECT_EQ(fileNamesIn(".Work"), std::vector<std::string>{"rich:2," + std::string(c.flags)}) << c.name;
        // Sent again, the message carries the flags the store now has.
        const auto again = manager.GetMailDataFromID(guid);
        ASSERT_NE(again, nullptr);
        EXPECT_EQ(again->flagged, c.flagged) << c.name;
        EXPECT_EQ(again->replied, c.replied) << c.name;
        EXPECT_EQ(again->forwarded, c.forwarded) << c.name;
    }
}

// Editing the subject makes the copy differ, so it is stored. What the phone never received is
// merged back: all 25 recipients, bare addresses without a name, and the inline picture in
// multipart/related.
TEST_F(MailManagerTest, ContentChangedOnThePhoneKeepsWhatThePhoneNeverHad) {
    drop(".Work", "rich", RichMessage());
    CEMailFilter filter = openFilter();
    CMailManager manager(&filter);
    const std::string root = logOn(manager);
    const auto items = list(manager, root, &filter);
    ASSERT_EQ(items.size(), 1u);
    const auto sent = manager.GetMailDataFromID(items[0].id);
    ASSERT_NE(sent, nullptr);
    INBOX inbox;
    inbox.mimeText = sent->mimeText;
    const size_t subject = inbox.mimeText.find("Subject: ");
    ASSERT_NE(subject, std::string::npos);
    // Replaces everything from "Subject: " up to the line's CRLF, so the whole subject line is
    // swapped.
    inbox.mimeText.replace(subject, inbox.mimeText.find("\r\n", subject) - subject, "Subject: edited on the phone");
    std::string value;
    ASSERT_EQ(manager.ReplaceMailItem(&inbox, root, items[0].id, &value), 1);

    const auto files = messagesIn(".Work");
    ASSERT_EQ(files.size(), 1u);
    const auto stored = MimeMessage::Parse(files[0]);
    ASSERT_TRUE(stored.has_value());
    EXPECT_EQ(MimeSubject(*stored), "edited on the phone");
    const auto to = MimeAddressList(*stored, "To");
    ASSERT_EQ(to.size(), 25u) << files[0];
    EXPECT_EQ(to[24].address, "r24@example.com");
    EXPECT_EQ(to[0].name, "") << "a bare address stays bare";
    // The inline picture is still an inline part of multipart/related beside the HTML.
    EXPECT_NE(files[0].find("multipart/related"), std::string::npos) << files[0];
    EXPECT_NE(files[0].find("Content-Disposition: inline"), std::string::npos) << files[0];
    // The stored file spells the header Content-Id, and that exact spelling is searched for.
    EXPECT_NE(files[0].find("Content-Id: <logo@x>"), std::string::npos) << files[0];
}

// With a 1000-byte limit the 3000-byte attachment is never sent, yet after an edit the stored file
// still carries it in full.
TEST_F(MailManagerTest, ContentChangedOnThePhoneKeepsTheAttachmentTheFilterHeldBack) {
    drop(".Work", "big", MessageWithAttachment("held back", "big.bin", 3000));
    CEMailFilter filter = openFilter();
    filter.m_nAttachLimit = 1000;
    CMailManager manager(&filter);
    const std::string root = logOn(manager);
    const auto items = list(manager, root, &filter);
    ASSERT_EQ(items.size(), 1u);
    const auto sent = manager.GetMailDataFromID(items[0].id);
    ASSERT_NE(sent, nullptr);
    ASSERT_EQ(sent->mimeText.find("big.bin"), std::string::npos);
    INBOX inbox;
    inbox.mimeText = sent->mimeText;
    // Replacing the 9 characters of "Subject: " turns the subject into "edited held back".
    inbox.mimeText.replace(inbox.mimeText.find("Subject: "), 9, "Subject: edited ");
    // A null value pointer is accepted when the caller needs no new value.
    ASSERT_EQ(manager.ReplaceMailItem(&inbox, root, items[0].id, nullptr), 1);
    const auto stored = mailtest::ReadWithGMime(messagesIn(".Work").at(0));
    ASSERT_NE(stored.leafNamed("big.bin"), nullptr) << messagesIn(".Work").at(0);
    EXPECT_EQ(stored.leafNamed("big.bin")->data, std::string(3000, 'x'));
}

// Logon clears leftovers in the data directory: the rendering file and the attachment directory
// go, the filter settings file stays, and the phone copies are cut from 60 to 50.
TEST_F(MailManagerTest, TheDataDirectoryKeepsOnlyWhatALaterSessionNeeds) {
    makeFolder(".Work");
    std::filesystem::create_directories(dataDir() / "0A1B.attach" / "0");
    std::ofstream(dataDir() / "0A1B.eml") << "a rendering left by a crash";
    std::ofstream(dataDir() / "EmailSyncFilter.dat") << "settings";
    for (int i = 0; i < 60; ++i) {
        char name[64];
        // The first 29 characters are "emailFromPhone_" and a 14-digit timestamp whose day cycles
        // through 28 values. Appending i keeps all 60 names distinct.
        std::snprintf(name, sizeof name, "emailFromPhone_202612%02d120000.eml", i % 28 + 1);
        std::ofstream(dataDir() / (std::string(name, 29) + std::to_string(i) + ".eml")) << "copy";
    }
    CEMailFilter filter = openFilter();
    CMailManager manager(&filter);
    logOn(manager);
    EXPECT_FALSE(std::filesystem::exists(dataDir() / "0A1B.eml"));
    EXPECT_FALSE(std::filesystem::exists(dataDir() / "0A1B.attach"));
    EXPECT_TRUE(std::filesystem::exists(dataDir() / "EmailSyncFilter.dat"));
    size_t copies = 0;
    for (const auto& e : std::filesystem::directory_iterator(dataDir()))
        copies += e.path().filename().string().starts_with("emailFromPhone_") ? 1 : 0;
    EXPECT_EQ(copies, 50u);  // the newest ones, for diagnosis
}

// Sets a file's modification (and access) time `age` before now.
void ageFile(const std::filesystem::path& path, std::chrono::seconds age) {
    // utimensat sets the access and modification times to the same instant, and
    // AT_SYMLINK_NOFOLLOW changes a link itself rather than its target. A failed ASSERT here ends
    // only this helper, not the calling test.
    const auto when = std::chrono::system_clock::now() - age;
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(when.time_since_epoch()).count();
    const timespec t{static_cast<time_t>(ns / 1000000000), static_cast<long>(ns % 1000000000)};
    const timespec times[2] = {t, t};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
}

// Each Maildir folder's tmp/ is cleared when that folder is listed. Files older than 36 hours go;
// younger files, directories and cur/ messages of any age stay.
TEST_F(MailManagerTest, ListingAFolderRemovesItsTmpFilesUntouchedFor36Hours) {
    using std::chrono::hours;
    using std::chrono::minutes;
    drop(".Work", "kept", PlainMessage("an old message"));
    // 400 days is far past the tmp age, and the message must still stay.
    ageFile(folderDir(".Work") / "cur" / "kept:2,S", hours(24 * 400));  // age alone never removes a message
    struct Case {
        const char* dir;
        const char* name;
        std::chrono::seconds age;
        bool removed;
    };
    const Case cases[] = {
        {"", "crashed-delivery", hours(37), true},
        {"", "just-past", hours(36) + minutes(1), true},
        {"", "almost", hours(36) - minutes(1), false},  // another delivery may still be writing it
        {"", "writing-now", std::chrono::seconds(0), false},
        {".Work", "crashed-delivery", hours(24 * 30), true},
        {".Work", "young", hours(2), false},
    };
    for (const Case& c : cases) {
        // Every file gets the same content, so only its modification time decides.
        std::ofstream(folderDir(c.dir) / "tmp" / c.name) << "part of a message";
        ageFile(folderDir(c.dir) / "tmp" / c.name, c.age);
    }
    // A directory aged 100 hours must survive, because only regular files are removed.
    std::filesystem::create_directories(folderDir(".Work") / "tmp" / "a-directory");  // not a delivery's file
    ageFile(folderDir(".Work") / "tmp" / "a-directory", hours(100));

    CEMailFilter filter = openFilter();
    CMailManager manager(&filter);
    logOn(manager, "Inbox");
    // Listing the Inbox root clears the Inbox's tmp/, and listing Work clears Work's. The one
    // folder item here is Work.
    const auto top = list(manager, "/", &filter);
    const auto work = std::find_if(top.begin(), top.end(), [](const DB_ITEM_INFO_& i) { return i.isFolder != 0; });
    ASSERT_NE(work, top.end());
    const auto inWork = list(manager, work->id, &filter);
    for (const Case& c : cases)
        EXPECT_EQ(std::filesystem::exists(folderDir(c.dir) / "tmp" / c.name), !c.removed) << c.dir << "/" << c.name;
    EXPECT_TRUE(std::filesystem::is_directory(folderDir(".Work") / "tmp" / "a-directory"));
    // The tmp files never appear as messages: Work lists its one message only.
    EXPECT_EQ(inWork.size(), 1u);
    EXPECT_EQ(messagesIn(".Work").size(), 1u);
}

// With a hook set, ShowMailMessageBox passes the text to the hook. After the hook is reset with
// nullptr, the text goes to debug output instead.
TEST_F(MailManagerTest, MessageBoxesGoThroughTheHookOrTheDebugger) {
    std::vector<std::string> shown;
    SetMailMessageBoxHook([&](const std::string& text) { shown.push_back(text); });
    ShowMailMessageBox("ERROR: IMessage::OpenAttach.");
    SetMailMessageBoxHook(nullptr);
    EXPECT_EQ(shown, std::vector<std::string>{"ERROR: IMessage::OpenAttach."});
    platform::DebugCapture capture;
    ShowMailMessageBox("failed [GetMsgStoresTable]");
    EXPECT_TRUE(capture.contains("failed [GetMsgStoresTable]"));
}

}  // namespace
