// CEmailInterface over a temporary Maildir: every slot the coupler calls, checked against the
// files on disk, the objects it writes and the duplicate check of a slow sync.
#include "mailstore/email/email_interface.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "mailstore/folders/email_filter.h"
#include "mailstore/mail/testing/gmime_reader.h"
#include "mailstore/mail/testing/mail_fixture.h"
#include "mailstore/objects/email_object.h"
#include "mailstore/objects/folder_object.h"
#include "mailstore/objects/text_helpers.h"

namespace {

using mailtest::MailFixture;
using mailtest::PlainMessage;

// Builds an e-mail object whose content is the base64 of the given MIME text. read and received
// can be varied, which the duplicate cases use.
std::string EmailObject(const std::string& mime, const std::string& read = "FALSE",
                        const std::string& received = "20070104T015416Z") {
    return "<Email><read>" + read + "</read><received>" + received + "</received><emailitem enc='base64'>" +
           EmailItemBase64(mime) + "</emailitem></Email>";
}

std::string FolderObject(const std::string& name) {
    return "<Folder><name>" + name + "</name><role>Application</role></Folder>";
}

// Points into the string's own bytes, so the string must outlive the call that reads them.
const uint8_t* bytes(const std::string& s) {
    return reinterpret_cast<const uint8_t*>(s.data());
}

class EmailInterfaceTest : public MailFixture {
protected:
    // .Work holds the root messages. Only the attachment rule is on, with a 1 MiB limit (1 << 20 =
    // 1048576 bytes), so size and date never refuse a message unless a test turns them on.
    void SetUp() override {
        makeFolder(".Work");
        filter.m_nSizeRuleOn = 0;
        filter.m_nDateRuleOn = 0;
        filter.m_nAttachRuleOn = 1;
        filter.m_nAttachLimit = 1 << 20;
        // Set before SetItemConfig, which casts this filter and gives it to the manager it
        // creates.
        source.m_pFilterInterface = &filter;
        source.SetLocURI("Mailbox/Inbox/Work", 0);
        // Creates the mail manager. Without it every slot returns its failure value.
        source.SetItemConfig(nullptr);
    }
    std::string root() {
        // GetRootItemInfo logs the manager on, so each test calls root() before listing or
        // writing.
        DB_ITEM_INFO_ info;
        EXPECT_EQ(source.GetRootItemInfo(&info), 1);
        return info.id;
    }
    std::vector<DB_ITEM_INFO_> children(const std::string& parent) {
        std::vector<DB_ITEM_INFO_> items;
        EXPECT_EQ(source.GetSubItemInfo(parent, &items, &filter), 1);
        return items;
    }
    // The diagnosis copies of the phone's messages in the data directory.
    size_t phoneCopies() const {
        size_t n = 0;
        std::error_code ec;
        // The error_code overload yields no entries instead of throwing when the directory is
        // missing. rfind with position 0 is a prefix test.
        for (const auto& e : std::filesystem::directory_iterator(dataDir(), ec))
            n += e.path().filename().string().rfind("emailFromPhone_", 0) == 0 ? 1 : 0;
        return n;
    }

    CEMailFilter filter;
    CEmailInterface source;
};

TEST_F(EmailInterfaceTest, RootFromTheLocationAndTheObjectsGetItemWrites) {
    makeFolder(".Work.Sub&Co");
    drop(".Work", "m1", PlainMessage("hello", "Body\r\n", "Received: x; Thu, 04 Jan 2007 01:54:16 +0000\r\n"));
    const std::string rootId = root();
    ASSERT_FALSE(rootId.empty());
    const auto items = children(rootId);
    // One subfolder and one message; the folder is listed first, which items[0] and items[1] rely
    // on.
    ASSERT_EQ(items.size(), 2u);
    ASSERT_EQ(items[0].isFolder, 1);

    std::vector<uint8_t> data;
    ASSERT_EQ(source.GetItem(items[0].id, &data, 1), 1);
    EXPECT_EQ(std::string(data.begin(), data.end()),
              "<Folder><name>Sub&amp;Co</name><role>Application</role></Folder>");

    ASSERT_EQ(source.GetItem(items[1].id, &data, 0), 1);
    const std::string doc(data.begin(), data.end());
    dataobj_email_s* email = nullptr;
    ASSERT_EQ(EmailobjParse(doc.data(), doc.size(), &email), 0);
    EXPECT_STREQ(email->read->content, "TRUE");
    EXPECT_STREQ(email->flagged->content, "FALSE");
    EXPECT_STREQ(email->received->content, "20070104T015416Z");
    // enc reads back as 1, the value GetItem writes as DATAOBJ_ENC_BASE64.
    EXPECT_EQ(email->enc, 1);
    std::string mime;
    ASSERT_TRUE(EmailItemBase64Decode(std::string(email->emailitem->content, email->emailitem->length), mime));
    EmailobjFree(email);
    // The decoded MIME text is checked with an independent reader, not with the store's own
    // parser.
    const auto peer = mailtest::ReadWithGMime(mime);
    EXPECT_EQ(peer.subject, "hello");
    // The written object starts with the created element.
    EXPECT_EQ(doc.rfind("<Email><created>", 0), 0u);

    // An id the store does not know gives 0 for a message and for a folder alike.
    EXPECT_EQ(source.GetItem("00", &data, 0), 0);
    EXPECT_EQ(source.GetItem("00", &data, 1), 0);
    EXPECT_EQ(source.GetMimeType(), "application/vnd.omads-email+xml");
    std::vector<CFilterCheckFieldData> values;
    EXPECT_EQ(source.GetFilteringValue(items[1].id, &values), 0);
}

TEST_F(EmailInterfaceTest, AMessageTheStoreRefusesIsKeptForDiagnosis) {
    ASSERT_FALSE(root().empty());
    filter.m_nDateRuleOn = 1;  // the message's 2007 date is outside the rule: the add is refused
    filter.m_nDays = 30;
    const std::string object = EmailObject(PlainMessage("too old", "From long ago.\r\n"));
    std::string guid, value;
    // The refused add answers 500, writes nothing to .Work, and leaves exactly one diagnosis copy
    // behind.
    EXPECT_EQ(source.Add(CEmailInterface::kEmailType, "/", bytes(object), object.size(), &guid, &value), 500);
    EXPECT_TRUE(fileNamesIn(".Work").empty());
    EXPECT_EQ(phoneCopies(), 1u);
}

TEST_F(EmailInterfaceTest, MessagesAddReplaceMoveDeleteOnDisk) {
    makeFolder(".Work.Archive");
    const std::string rootId = root();
    const auto items = children(rootId);
    ASSERT_EQ(items.size(), 1u);
    const std::string archive = items[0].id;

    const std::string object = EmailObject(PlainMessage("phone note", "Written on the phone.\r\n"));
    std::string guid, value;
    // A message add answers 201; the folder adds below answer 200.
    ASSERT_EQ(source.Add(CEmailInterface::kEmailType, "/", bytes(object), object.size(), &guid, &value), 201);
    ASSERT_EQ(fileNamesIn(".Work").size(), 1u);
    EXPECT_NE(fileNamesIn(".Work")[0].find(":2,S"), std::string::npos);
    auto peer = mailtest::ReadWithGMime(messagesIn(".Work")[0]);
    EXPECT_EQ(peer.subject, "phone note");
    ASSERT_NE(peer.leafOfType("text/plain"), nullptr);
    EXPECT_EQ(peer.leafOfType("text/plain")->data.rfind("Written on the phone.", 0), 0u);  // line ends as stored
    // Stored, the phone's MIME text needs no diagnosis copy in the data directory.
    EXPECT_EQ(phoneCopies(), 0u);

    const std::string edited = EmailObject(PlainMessage("phone note v2", "Edited.\r\n"));
    // Replace rewrites the one stored message in place: still a single file, now with the new
    // subject.
    ASSERT_EQ(source.Replace("/", CEmailInterface::kEmailType, guid, bytes(edited), edited.size(), &value), 200);
    ASSERT_EQ(messagesIn(".Work").size(), 1u);
    EXPECT_EQ(mailtest::ReadWithGMime(messagesIn(".Work")[0]).subject, "phone note v2");

    std::string movedGuid, movedValue;
    // A moved message keeps its guid; the new value is checked as non-empty only.
    ASSERT_EQ(source.Move(rootId, archive, 0, guid, &movedGuid, &movedValue), 200);
    EXPECT_EQ(movedGuid, guid);
    EXPECT_FALSE(movedValue.empty());
    EXPECT_TRUE(messagesIn(".Work").empty());
    ASSERT_EQ(messagesIn(".Work.Archive").size(), 1u);

    ASSERT_EQ(source.Delete(archive, 0, guid), 200);
    EXPECT_TRUE(messagesIn(".Work.Archive").empty());
    // Deleting the same message again finds nothing and answers 500.
    EXPECT_EQ(source.Delete(archive, 0, guid), 500);

    // Objects that cannot be stored.
    const std::string empty = "<Email><read>TRUE</read></Email>";
    // No emailitem element, so no content: 500.
    EXPECT_EQ(source.Add(CEmailInterface::kEmailType, "/", bytes(empty), empty.size(), &guid, &value), 500);
    // A MIME type with no record falls through to failure.
    EXPECT_EQ(source.Add("text/plain", "/", bytes(object), object.size(), &guid, &value), 500);
    // A truncated object fails to parse.
    EXPECT_EQ(source.Add(CEmailInterface::kEmailType, "/", bytes("<Email"), 6, &guid, &value), 500);
}

TEST_F(EmailInterfaceTest, FoldersAddRenameMoveDeleteOnDisk) {
    const std::string rootId = root();
    std::string guid, value;
    const std::string folder = FolderObject("Trips");
    ASSERT_EQ(source.Add(CEmailInterface::kFolderType, "/", bytes(folder), folder.size(), &guid, &value), 200);
    // A folder's value is its name, as Add reports it.
    EXPECT_EQ(value, "Trips");
    EXPECT_TRUE(std::filesystem::is_directory(m_maildir / ".Work.Trips" / "cur"));

    // A name from the phone never leaves its folder.
    const std::string hostile = FolderObject("../../escape");
    std::string hostileGuid;
    ASSERT_EQ(source.Add(CEmailInterface::kFolderType, "/", bytes(hostile), hostile.size(), &hostileGuid, &value), 200);
    for (const auto& e : std::filesystem::recursive_directory_iterator(m_root.path())) {
        if (e.path().filename().string().find("escape") != std::string::npos) {
            // Every path named after the hostile folder must sit directly in the Maildir.
            EXPECT_EQ(e.path().parent_path(), m_maildir) << e.path();  // a Maildir++ folder, nothing else
        }
    }
    EXPECT_EQ(source.Delete("/", 1, hostileGuid), 200);

    const std::string renamed = FolderObject("Travel");
    ASSERT_EQ(source.Replace("/", CEmailInterface::kFolderType, guid, bytes(renamed), renamed.size(), &value), 200);
    EXPECT_EQ(value, "Travel");
    // The rename is seen on disk as the new Maildir++ folder name.
    EXPECT_TRUE(std::filesystem::is_directory(m_maildir / ".Work.Travel"));

    std::string other;
    const std::string second = FolderObject("Other");
    ASSERT_EQ(source.Add(CEmailInterface::kFolderType, "/", bytes(second), second.size(), &other, &value), 200);
    std::string newGuid, newValue;
    ASSERT_EQ(source.Move(rootId, other, 1, guid, &newGuid, &newValue), 200);
    EXPECT_EQ(newGuid, guid);
    EXPECT_EQ(newValue, "Travel");
    // A moved folder's directory takes its new parent's name as prefix: .Work.Other.Travel.
    EXPECT_TRUE(std::filesystem::is_directory(m_maildir / ".Work.Other.Travel"));

    drop(".Work.Other.Travel", "m1", PlainMessage("inside"));
    // Deleting a folder removes its subfolders along with their messages.
    ASSERT_EQ(source.Delete(rootId, 1, other), 200);
    EXPECT_FALSE(std::filesystem::exists(m_maildir / ".Work.Other"));
    EXPECT_FALSE(std::filesystem::exists(m_maildir / ".Work.Other.Travel"));
}

TEST_F(EmailInterfaceTest, DuplicatesOfASlowSyncAreFoundInTheSameFolderOnly) {
    makeFolder(".Work.Sub");
    const std::string mime = PlainMessage("same", "x\r\n", "Received: x; Thu, 04 Jan 2007 01:54:16 +0000\r\n");
    drop(".Work", "m1", mime);
    const std::string rootId = root();
    // Set before the listings, which GetSubItemInfo then passes on to the manager.
    source.m_nSlowSync = 1;
    const auto items = children(rootId);
    ASSERT_EQ(items.size(), 2u);
    // Sub is listed too, so both folders named in the cases have been listed before any check.
    children(items[0].id);

    struct Case {
        const char* name;
        std::string type, parent, object;
        bool duplicate;
    };
    // received must match but read is not compared, so "other received" differs only through its
    // received date. "folder elsewhere" differs only by parent.
    const Case cases[] = {
        {"same message", CEmailInterface::kEmailType, "/", EmailObject(mime), true},
        {"same by root id", CEmailInterface::kEmailType, rootId, EmailObject(mime), true},
        {"other folder", CEmailInterface::kEmailType, items[0].id, EmailObject(mime), false},
        {"other received", CEmailInterface::kEmailType, "/", EmailObject(mime, "TRUE", "20070105T015416Z"), false},
        {"other subject", CEmailInterface::kEmailType, "/", EmailObject(PlainMessage("different")), false},
        {"same folder", CEmailInterface::kFolderType, "/", FolderObject("Sub"), true},
        {"folder elsewhere", CEmailInterface::kFolderType, items[0].id, FolderObject("Sub"), false},
        {"broken", CEmailInterface::kEmailType, "/", "<Email>", false},
    };
    for (const Case& c : cases) {
        std::string guid, value;
        EXPECT_EQ(source.IsDuplicatedItem(c.type, c.parent, bytes(c.object), c.object.size(), &guid, &value) != 0,
                  c.duplicate)
            << c.name;
        if (c.duplicate) {
            // A message duplicate names the stored message, items[1]; a folder duplicate names
            // Sub, items[0].
            EXPECT_EQ(guid, c.type == CEmailInterface::kEmailType ? items[1].id : items[0].id) << c.name;
            EXPECT_EQ(value, c.type == CEmailInterface::kEmailType ? items[1].value : "Sub") << c.name;
        }
    }
}

TEST_F(EmailInterfaceTest, ParseDataToPimsFlagsAndEncodings) {
    PimsRecord record;
    // The quoted-printable "a=3Db" decodes to "a=b". flagged is "FALSE", five characters, so it
    // reads as clear. replied is absent and reads as clear too.
    const std::string qp =
        "<Email><read>TRUE</read><flagged>FALSE</flagged><emailitem "
        "enc='quoted-printable'>Subject: a=3Db</emailitem></Email>";
    ASSERT_EQ(source.ParseDataToPims(CEmailInterface::kEmailType, qp, &record), 1);
    ASSERT_NE(record.inbox, nullptr);
    EXPECT_EQ(record.inbox->read, 1);
    EXPECT_EQ(record.inbox->flagged, 0);
    EXPECT_EQ(record.inbox->replied, 0);
    EXPECT_EQ(record.inbox->mimeText, "Subject: a=b");

    PimsRecord plain;
    // With no enc attribute the content is taken as it stands.
    ASSERT_EQ(source.ParseDataToPims(CEmailInterface::kEmailType, "<Email><emailitem>raw</emailitem></Email>", &plain),
              1);
    EXPECT_EQ(plain.inbox->mimeText, "raw");

    PimsRecord broken;
    // "!!!!" decodes to nothing, and an empty message is refused with no record set.
    EXPECT_EQ(source.ParseDataToPims(CEmailInterface::kEmailType,
                                     "<Email><emailitem enc='base64'>!!!!</emailitem></Email>", &broken),
              500);
    EXPECT_EQ(broken.inbox, nullptr);

    PimsRecord folder;
    // An empty folder name is refused.
    EXPECT_EQ(source.ParseDataToPims(CEmailInterface::kFolderType, "<Folder><name></name></Folder>", &folder), 500);
    PimsRecord other;
    // A type that is neither e-mail nor folder succeeds but sets no record.
    EXPECT_EQ(source.ParseDataToPims("text/x-vcard", "x", &other), 1);
    EXPECT_EQ(other.inbox, nullptr);
    EXPECT_EQ(other.folder, nullptr);
}

TEST_F(EmailInterfaceTest, DeleteAllEmptiesTheRoot) {
    makeFolder(".Work.Sub");
    drop(".Work", "m1", PlainMessage("a"));
    drop(".Work", "m2", PlainMessage("b"));
    root();
    // Removes every message and subfolder under the root; the root folder .Work itself stays.
    source.DeleteAllItem();
    EXPECT_TRUE(messagesIn(".Work").empty());
    EXPECT_FALSE(std::filesystem::exists(m_maildir / ".Work.Sub"));
    EXPECT_TRUE(std::filesystem::exists(m_maildir / ".Work"));
}

}  // namespace
