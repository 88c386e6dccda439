/*
 * Tests messages end to end through the store. It reads a Maildir file into properties, recipient
 * and attachment tables and streams, and writes what the mail manager sends back out as a Maildir
 * file. It also covers replacing, group commit, copying, moving, deleting, and listing from the
 * metadata cache. addFromPhone replays the calls the mail manager makes to add a message. The
 * other tests start from it or from a file dropped into the Maildir, and check the files on disk
 * as well as what the store reports.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "platform/mapi/maildir_store.h"
#include "platform/mapi/mapi_attach.h"
#include "platform/mapi/mime_message.h"
#include "platform/mapi/tests/store_fixture.h"
#include "platform/win/atomic_file.h"

namespace mapi {
namespace {

using testing::StoreFixture;

// The attachment's filename carries a path; the store keeps only its last part, "report.pdf". Its
// base64 body is 12 characters, so 9 bytes.
const char kStored[] =
    "Received: from relay by mx; Thu, 04 Jan 2007 02:00:00 +0000\n"
    "From: Ann Example <ann@example.org>\n"
    "To: Bob <bob@example.org>\n"
    "Cc: carl@example.org\n"
    "Subject: Report\n"
    "Date: Thu, 04 Jan 2007 10:54:16 +0900\n"
    "MIME-Version: 1.0\n"
    "Content-Type: multipart/mixed; boundary=\"b\"\n"
    "\n"
    "--b\n"
    "Content-Type: text/plain; charset=utf-8\n"
    "\n"
    "Body text\n"
    "--b\n"
    "Content-Type: application/pdf\n"
    "Content-Disposition: attachment; filename=\"/tmp/../report.pdf\"\n"
    "Content-Transfer-Encoding: base64\n"
    "\n"
    "JVBERi0xLjQK\n"
    "--b--\n";

// The Date header's 10:54:16 at +0900 is this instant. The Received line's 02:00:00 UTC is 5 min
// 44 s later, which the delivery time check below expects.
constexpr int64_t kSubmit = 1167875656;  // 2007-01-04 01:54:16 UTC

// Reads until a read returns 0 bytes, in chunks of `piece`. Example: the 22-byte phone body read
// with piece 7 takes reads of 7, 7, 7 and 1, then the empty read that ends the loop.
std::string readStream(MapiProp& object, PropTag tag, uint32_t piece) {
    std::unique_ptr<Stream> stream;
    EXPECT_EQ(object.OpenProperty(tag, STGM_READ, 0, stream), S_OK);
    if (!stream)
        return {};
    std::string out;
    std::vector<char> buffer(piece);
    for (;;) {
        uint32_t n = 0;
        EXPECT_EQ(stream->Read(buffer.data(), piece, &n), S_OK);
        if (n == 0)
            break;
        out.append(buffer.data(), n);
    }
    return out;
}

class MapiMessage : public StoreFixture {
protected:
    // Expects exactly one message in the folder and opens it for changes. With none, it returns
    // null after the failed expectation.
    std::unique_ptr<Message> openOnly(Folder& folder) {
        const auto ids = contents(folder);
        EXPECT_EQ(ids.size(), 1u);
        std::unique_ptr<Message> message;
        if (!ids.empty()) {
            EXPECT_EQ(m_store->OpenMessage(ids[0], MAPI_MODIFY | MAPI_BEST_ACCESS, message), S_OK);
        }
        return message;
    }

    // What the mail manager does when the phone adds a message.
    std::string addFromPhone(Folder& folder, bool read = true) {
        std::unique_ptr<Message> m;
        EXPECT_EQ(folder.CreateMessage(0, m), S_OK);
        // The read argument changes only PR_MESSAGE_FLAGS here; SetReadFlag further down marks the
        // message read either way.
        EXPECT_EQ(m->SetProps(
                      {PropValue::Long(PR_MESSAGE_FLAGS, read ? 0x11 : 0x10), PropValue::Long(PR_INTERNET_CPID, 65001),
                       PropValue::String(PR_SUBJECT, "From the phone \xE2\x82\xAC"),
                       PropValue::String(PR_SENDER_NAME, "Phone User"),
                       PropValue::String(PR_SENDER_EMAIL_ADDRESS, "me@example.org"),
                       PropValue::String(PR_SENDER_ADDRTYPE, "SMTP"), PropValue::String(PR_MESSAGE_CLASS, "IPM.Note"),
                       PropValue::Time(PR_CLIENT_SUBMIT_TIME, FileTimeFromUnix(kSubmit)),
                       PropValue::Time(PR_MESSAGE_DELIVERY_TIME, FileTimeFromUnix(kSubmit + 30))}),
                  S_OK);
        std::unique_ptr<AddrBook> book;
        EXPECT_EQ(m_session->OpenAddressBook(0, 0, book), S_OK);
        // The Cc row has only a display name; after ResolveName the stored address equals it, as
        // WritesWhatThePhoneSentAsAMaildirFile checks.
        AdrList list = {
            {PropValue::String(PR_DISPLAY_NAME, "Bob"), PropValue::String(PR_EMAIL_ADDRESS, "bob@example.org"),
             PropValue::Long(PR_RECIPIENT_TYPE, MAPI_TO)},
            {PropValue::String(PR_DISPLAY_NAME, "cc@example.org"), PropValue::Long(PR_RECIPIENT_TYPE, MAPI_CC)},
            {PropValue::String(PR_DISPLAY_NAME, "Hidden"), PropValue::String(PR_EMAIL_ADDRESS, "h@example.org"),
             PropValue::Long(PR_RECIPIENT_TYPE, MAPI_BCC)}};
        EXPECT_EQ(book->ResolveName(0, 0, "", list), S_OK);
        EXPECT_EQ(m->ModifyRecipients(0, list), S_OK);
        // The HTML body is set as a value and the plain body is written through a stream, so both
        // paths into a large property are used.
        EXPECT_EQ(m->SetProps({PropValue::String(PR_BODY_HTML, "<p>Hello</p>")}), S_OK);
        std::unique_ptr<Stream> body;
        EXPECT_EQ(m->OpenProperty(PR_BODY, STGM_WRITE, MAPI_CREATE | MAPI_MODIFY, body), S_OK);
        const std::string text = "Hello from the phone.\n";
        EXPECT_EQ(body->Write(text.data(), static_cast<uint32_t>(text.size()), nullptr), S_OK);
        int32_t num = -1;
        std::unique_ptr<Attach> attach;
        EXPECT_EQ(m->CreateAttach(0, num, attach), S_OK);
        // The data holds a NUL byte, so its length of 6 is given explicitly.
        const std::string data("\x89PNG\0\1", 6);
        EXPECT_EQ(attach->SetProps({PropValue::String(PR_ATTACH_LONG_FILENAME, "photo.png"),
                                    PropValue::String(PR_ATTACH_MIME_TAG, "image/png"),
                                    PropValue::Long(PR_ATTACH_METHOD, ATTACH_BY_VALUE),
                                    PropValue::Long(PR_ATTACH_SIZE, 6), PropValue::String(PR_ATTACH_CONTENT_ID, "p1")}),
                  S_OK);
        std::unique_ptr<Stream> stream;
        EXPECT_EQ(attach->OpenProperty(PR_ATTACH_DATA_BIN, STGM_WRITE, MAPI_CREATE | MAPI_MODIFY, stream), S_OK);
        EXPECT_EQ(stream->Write(data.data(), 6, nullptr), S_OK);
        // The attachment is saved into the message before the message itself is saved.
        EXPECT_EQ(attach->SaveChanges(FORCE_SAVE), S_OK);
        EXPECT_EQ(m->SetReadFlag(SUPPRESS_RECEIPT), S_OK);
        EXPECT_EQ(m->SaveChanges(FORCE_SAVE), S_OK);
        return prop(*m, PR_ENTRYID);
    }
};

TEST_F(MapiMessage, ReadsAStoredMessage) {
    const auto path = drop("", "1000.M1P1.host:2,S", kStored);
    auto inbox = openPath("Inbox");
    auto m = openOnly(*inbox);
    ASSERT_TRUE(m);
    PropValues v;
    ASSERT_EQ(m->GetProps({PR_SUBJECT, PR_SENDER_NAME, PR_SENDER_EMAIL_ADDRESS, PR_SENDER_ADDRTYPE, PR_MESSAGE_FLAGS,
                           PR_MESSAGE_SIZE, PR_CLIENT_SUBMIT_TIME, PR_MESSAGE_DELIVERY_TIME, PR_INTERNET_CPID,
                           PR_MESSAGE_CLASS, PR_LAST_MODIFICATION_TIME},
                          0, v),
              S_OK);
    EXPECT_EQ(v[0].asString(), "Report");
    EXPECT_EQ(v[1].asString(), "Ann Example");
    EXPECT_EQ(v[2].asString(), "ann@example.org");
    EXPECT_EQ(v[3].asString(), "SMTP");
    // Read comes from the "S" in the file name, and has-attachment from the attachment part.
    EXPECT_EQ(v[4].asLong(), MSGFLAG_READ | MSGFLAG_HASATTACH);
    // The message size is the stored file's size in bytes.
    EXPECT_EQ(v[5].asLong(), static_cast<int32_t>(std::filesystem::file_size(path)));
    EXPECT_EQ(UnixFromFileTime(v[6].asTime()), kSubmit);
    // The delivery time comes from the Received line: 02:00:00 UTC minus kSubmit is 5 min 44 s.
    EXPECT_EQ(UnixFromFileTime(v[7].asTime()), kSubmit + 5 * 60 + 44);
    EXPECT_EQ(v[8].asLong(), 65001);
    EXPECT_EQ(v[9].asString(), "IPM.Note");
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    // The last modification time is the file's modification time, to the second.
    EXPECT_EQ(UnixFromFileTime(v[10].asTime()), st.st_mtim.tv_sec);

    EXPECT_EQ(readStream(*m, PR_BODY, 2046), "Body text");
    std::unique_ptr<Stream> html;
    // The stored message has only a text/plain part, so no HTML body exists to open.
    EXPECT_EQ(m->OpenProperty(PR_BODY_HTML, STGM_READ, 0, html), MAPI_E_NOT_FOUND);

    std::unique_ptr<Table> recipients;
    ASSERT_EQ(m->GetRecipientTable(0, recipients), S_OK);
    RowSet rows;
    ASSERT_EQ(HrQueryAllRows(*recipients, {PR_RECIPIENT_TYPE, PR_DISPLAY_NAME, PR_EMAIL_ADDRESS}, 0, rows), S_OK);
    // Two rows, To and Cc, each taken from its header.
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0][0].asLong(), MAPI_TO);
    EXPECT_EQ(rows[0][1].asString(), "Bob");
    EXPECT_EQ(rows[1][0].asLong(), MAPI_CC);
    EXPECT_EQ(rows[1][2].asString(), "carl@example.org");

    std::unique_ptr<Table> attachments;
    ASSERT_EQ(m->GetAttachmentTable(0, attachments), S_OK);
    ASSERT_EQ(HrQueryAllRows(*attachments, {PR_ATTACH_NUM, PR_ATTACH_METHOD, PR_ATTACH_SIZE}, 0, rows), S_OK);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0][1].asLong(), ATTACH_BY_VALUE);
    // The attachment size is the decoded size: 12 base64 characters give 9 bytes.
    EXPECT_EQ(rows[0][2].asLong(), 9);
    std::unique_ptr<Attach> attach;
    ASSERT_EQ(m->OpenAttach(rows[0][0].asLong(), MAPI_BEST_ACCESS, attach), S_OK);
    EXPECT_EQ(prop(*attach, PR_ATTACH_LONG_FILENAME), "report.pdf");
    EXPECT_EQ(prop(*attach, PR_ATTACH_MIME_TAG), "application/pdf");
    PropValue position;
    ASSERT_EQ(HrGetOneProp(*attach, PR_RENDERING_POSITION, position), S_OK);
    // An attachment not placed in the body reports rendering position -1.
    EXPECT_EQ(position.asLong(), -1);
    EXPECT_EQ(readStream(*attach, PR_ATTACH_DATA_BIN, 1024), "%PDF-1.4\n");
    PropValue cid;
    // A part without a Content-ID header has no content id property.
    EXPECT_EQ(HrGetOneProp(*attach, PR_ATTACH_CONTENT_ID, cid), MAPI_E_NOT_FOUND);
}

TEST_F(MapiMessage, MissingValuesAndManyRecipients) {
    std::string many = "From: a@example.org\nTo: ";
    for (int i = 0; i < 25; ++i)
        many += (i ? ", r" : "r") + std::to_string(i) + "@example.org";
    many += "\n\nbody\n";
    // The file sits in new/ with no ":2," flag part, so it counts as unread.
    const auto path = drop("", "2000.M1P1.host", many, "new");  // unread, still in new/
    auto inbox = openPath("Inbox");
    auto m = openOnly(*inbox);
    ASSERT_TRUE(m);
    PropValues v;
    // The missing Date and Subject make the call return a warning, with per-property
    // MAPI_E_NOT_FOUND values in their places.
    EXPECT_EQ(m->GetProps({PR_CLIENT_SUBMIT_TIME, PR_SUBJECT, PR_MESSAGE_FLAGS, PR_MESSAGE_DELIVERY_TIME}, 0, v),
              MAPI_W_ERRORS_RETURNED);
    EXPECT_EQ(v[0].error(), MAPI_E_NOT_FOUND);
    EXPECT_EQ(v[1].error(), MAPI_E_NOT_FOUND);
    EXPECT_EQ(v[2].asLong() & MSGFLAG_READ, 0);
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    // With no Received line, the delivery time falls back to the file's modification time.
    EXPECT_EQ(UnixFromFileTime(v[3].asTime()), st.st_mtim.tv_sec);  // no Received: the file's time
    std::unique_ptr<Table> recipients;
    ASSERT_EQ(m->GetRecipientTable(0, recipients), S_OK);
    uint32_t count = 0;
    ASSERT_EQ(recipients->GetRowCount(0, count), S_OK);
    EXPECT_EQ(count, 25u);
    RowSet rows;
    // Asking for 20 of 25 rows returns exactly 20.
    ASSERT_EQ(recipients->QueryRows(20, 0, rows), S_OK);
    EXPECT_EQ(rows.size(), 20u);

    // Marking read moves it from new/ to cur/ with "S", keeping its identifier.
    const std::string id = prop(*m, PR_ENTRYID);
    ASSERT_EQ(m->SetReadFlag(SUPPRESS_RECEIPT), S_OK);
    EXPECT_TRUE(filesIn(m_maildir / "new").empty());
    EXPECT_EQ(filesIn(m_maildir / "cur"), std::vector<std::string>{"2000.M1P1.host:2,S"});
    std::unique_ptr<Message> again;
    ASSERT_EQ(m_store->OpenMessage(id, 0, again), S_OK);
    PropValue flags;
    ASSERT_EQ(HrGetOneProp(*again, PR_MESSAGE_FLAGS, flags), S_OK);
    EXPECT_EQ(flags.asLong() & MSGFLAG_READ, MSGFLAG_READ);
}

TEST_F(MapiMessage, WritesWhatThePhoneSentAsAMaildirFile) {
    auto inbox = openPath("Inbox");
    const std::string id = addFromPhone(*inbox, false);  // stored read all the same
    // Without group commit the write goes straight to cur/, and nothing stays in tmp/ or new/.
    EXPECT_TRUE(filesIn(m_maildir / "tmp").empty());
    EXPECT_TRUE(filesIn(m_maildir / "new").empty());
    const auto files = filesIn(m_maildir / "cur");
    ASSERT_EQ(files.size(), 1u);
    // The file is stored read (":2,S") even though addFromPhone was told read is false, because of
    // its SetReadFlag call.
    EXPECT_EQ(files[0].substr(files[0].size() - 4), ":2,S");

    std::string bytes;
    ASSERT_TRUE(platform::ReadWholeFile(m_maildir / "cur" / files[0], bytes).ok());
    detail::Envelope e;
    detail::MessageContent c;
    detail::ParseStoredMessage(bytes, e, &c);
    EXPECT_EQ(e.subject, "From the phone \xE2\x82\xAC");
    EXPECT_EQ(e.fromAddress, "me@example.org");
    ASSERT_EQ(e.recipients.size(), 3u);
    EXPECT_EQ(e.recipients[1].address, "cc@example.org");
    EXPECT_EQ(e.recipients[2].type, MAPI_BCC);
    EXPECT_EQ(c.plain, "Hello from the phone.\n");
    EXPECT_EQ(c.html, "<p>Hello</p>");
    ASSERT_EQ(e.attachments.size(), 1u);
    EXPECT_EQ(c.attachmentData[0], std::string("\x89PNG\0\1", 6));

    // After logging on again, the times come back from the file alone, to the second.
    relogOn();
    std::unique_ptr<Message> m;
    ASSERT_EQ(m_store->OpenMessage(id, 0, m), S_OK);
    PropValues v;
    ASSERT_EQ(m->GetProps({PR_CLIENT_SUBMIT_TIME, PR_MESSAGE_DELIVERY_TIME, PR_SUBJECT}, 0, v), S_OK);
    EXPECT_EQ(UnixFromFileTime(v[0].asTime()), kSubmit);
    EXPECT_EQ(UnixFromFileTime(v[1].asTime()), kSubmit + 30);
}

TEST_F(MapiMessage, ReplacingKeepsTheIdentifierAndNeverLosesTheMessage) {
    auto inbox = openPath("Inbox");
    const std::string id = addFromPhone(*inbox);
    const auto before = filesIn(m_maildir / "cur");

    std::unique_ptr<Message> m;
    ASSERT_EQ(m_store->OpenMessage(id, MAPI_MODIFY, m), S_OK);
    ASSERT_EQ(m->SetProps({PropValue::String(PR_SUBJECT, "Changed")}), S_OK);
    // The write fails at the rename: the old file stays as it was, nothing half-written shows.
    m_files.addFault(platform::testing::FaultRule::Fail(platform::testing::FsCall::kRename, ENOSPC, "/tmp/"));
    EXPECT_NE(m->SaveChanges(0), S_OK);
    m_files.clearFaults();
    // The old file is exactly as before, and the failed temporary file was removed.
    EXPECT_EQ(filesIn(m_maildir / "cur"), before);
    EXPECT_TRUE(filesIn(m_maildir / "tmp").empty());

    // The open message keeps its unsaved subject after the failed save, so the next save carries
    // both that change and the new attachment.
    int32_t num = 0;
    std::unique_ptr<Attach> attach;
    ASSERT_EQ(m->CreateAttach(0, num, attach), S_OK);
    ASSERT_EQ(attach->SetProps({PropValue::String(PR_ATTACH_LONG_FILENAME, "note.txt"),
                                PropValue::String(PR_ATTACH_MIME_TAG, "text/plain"),
                                PropValue::Binary(PR_ATTACH_DATA_BIN, "second")}),
              S_OK);
    ASSERT_EQ(attach->SaveChanges(0), S_OK);
    ASSERT_EQ(m->SaveChanges(FORCE_SAVE), S_OK);
    EXPECT_EQ(prop(*m, PR_ENTRYID), id);
    // The replacement took the old file's place instead of adding a second one, and the entry id
    // stayed the same.
    EXPECT_EQ(filesIn(m_maildir / "cur").size(), 1u);

    relogOn();
    std::unique_ptr<Message> again;
    ASSERT_EQ(m_store->OpenMessage(id, 0, again), S_OK);
    EXPECT_EQ(prop(*again, PR_SUBJECT), "Changed");
    // A chunk size of 7 makes the body come back in several reads.
    EXPECT_EQ(readStream(*again, PR_BODY, 7), "Hello from the phone.\n");
    std::unique_ptr<Table> attachments;
    ASSERT_EQ(again->GetAttachmentTable(0, attachments), S_OK);
    RowSet rows;
    ASSERT_EQ(HrQueryAllRows(*attachments, {PR_ATTACH_LONG_FILENAME}, 0, rows), S_OK);
    ASSERT_EQ(rows.size(), 2u);  // new attachments join the ones the message had
    EXPECT_EQ(rows[0][0].asString(), "photo.png");
    EXPECT_EQ(rows[1][0].asString(), "note.txt");
}

// Group commit: saved messages wait, whole and readable through the store, outside cur/ until
// the store's SaveChanges flushes them all; then they survive a power loss, and the change key
// read before the commit is still the message's.
TEST_F(MapiMessage, GroupedWritesReachTheMaildirAtTheStoresSaveChanges) {
    // Writes from now on wait in tmp/ until the store's SaveChanges.
    m_store->GroupWrites();
    auto inbox = openPath("Inbox");
    // Marks the current state as on disk, so loseUnsynced later removes only what the commit
    // failed to flush.
    m_files.markAllSynced();  // the empty Maildir is on the disk
    const std::string id = addFromPhone(*inbox);
    std::unique_ptr<Message> m;
    ASSERT_EQ(m_store->OpenMessage(id, MAPI_MODIFY, m), S_OK);
    ASSERT_EQ(m->SetProps({PropValue::String(PR_SUBJECT, "Saved twice")}), S_OK);
    // A second save of a message that is already waiting; the store's SaveChanges must still leave
    // exactly one file.
    ASSERT_EQ(m->SaveChanges(KEEP_OPEN_READWRITE), S_OK);
    PropValue modified;
    ASSERT_EQ(HrGetOneProp(*m, PR_LAST_MODIFICATION_TIME, modified), S_OK);
    EXPECT_TRUE(filesIn(m_maildir / "cur").empty()) << "nothing in the Maildir before the commit";
    EXPECT_EQ(contents(*inbox), std::vector<std::string>{id}) << "but the store lists it";

    // The commit moves the waiting file into cur/ and leaves tmp/ empty.
    ASSERT_EQ(m_store->SaveChanges(0), S_OK);
    EXPECT_TRUE(filesIn(m_maildir / "tmp").empty());
    const auto files = filesIn(m_maildir / "cur");
    ASSERT_EQ(files.size(), 1u);
    // Simulates a power loss right after the commit; the file must still hold the last save.
    m_files.loseUnsynced();  // a power loss right after the commit
    std::string bytes;
    ASSERT_TRUE(platform::ReadWholeFile(m_maildir / "cur" / files[0], bytes).ok());
    detail::Envelope e;
    detail::ParseStoredMessage(bytes, e, nullptr);
    EXPECT_EQ(e.subject, "Saved twice");

    relogOn();
    std::unique_ptr<Message> again;
    ASSERT_EQ(m_store->OpenMessage(id, 0, again), S_OK);
    PropValue after;
    ASSERT_EQ(HrGetOneProp(*again, PR_LAST_MODIFICATION_TIME, after), S_OK);
    // The modification time read before the commit matches the one read after it, to the second.
    EXPECT_EQ(UnixFromFileTime(after.asTime()), UnixFromFileTime(modified.asTime()));
    EXPECT_EQ(prop(*again, PR_SUBJECT), "Saved twice");
}

// A grouped write nobody committed, or whose flush failed, leaves nothing: no Status ever
// said it was stored.
TEST_F(MapiMessage, GroupedWritesNeverCommittedLeaveNothing) {
    // First case: the store lets go without a commit.
    m_store->GroupWrites();
    auto inbox = openPath("Inbox");
    (void)addFromPhone(*inbox);
    inbox.reset();
    relogOn();  // the store let go without a commit
    // The waiting file was removed and the index dropped it, so the message is neither on disk nor
    // listed.
    EXPECT_TRUE(filesIn(m_maildir / "cur").empty());
    EXPECT_TRUE(filesIn(m_maildir / "tmp").empty());
    EXPECT_TRUE(contents(*openPath("Inbox")).empty());

    m_store->GroupWrites();
    inbox = openPath("Inbox");
    (void)addFromPhone(*inbox);
    // The flush of the waiting tmp/ files fails, so the commit fails and removes everything that
    // waited.
    m_files.addFault(platform::testing::FaultRule::Fail(platform::testing::FsCall::kSync, EIO, "Maildir/tmp/"));
    EXPECT_NE(m_store->SaveChanges(0), S_OK);
    m_files.clearFaults();
    EXPECT_TRUE(filesIn(m_maildir / "cur").empty());
    EXPECT_TRUE(filesIn(m_maildir / "tmp").empty());
    EXPECT_TRUE(contents(*inbox).empty());
}

TEST_F(MapiMessage, CopyMoveAndDelete) {
    auto inbox = openPath("Inbox");
    std::unique_ptr<Folder> work;
    ASSERT_EQ(inbox->CreateFolder(FOLDER_GENERIC, "Work", "", 0, work), S_OK);
    const std::string id = addFromPhone(*inbox);

    // A copy gets a new entry id, while a move keeps the message's id and changes its parent.
    ASSERT_EQ(inbox->CopyMessages({id}, *work, 0), S_OK);
    const auto copies = contents(*work);
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_NE(copies[0], id);

    ASSERT_EQ(inbox->CopyMessages({id}, *work, MESSAGE_MOVE), S_OK);
    EXPECT_TRUE(contents(*inbox).empty());
    EXPECT_EQ(contents(*work).size(), 2u);
    std::unique_ptr<Message> moved;
    ASSERT_EQ(m_store->OpenMessage(id, 0, moved), S_OK);  // same identifier after the move
    EXPECT_EQ(prop(*moved, PR_PARENT_ENTRYID), prop(*work, PR_ENTRYID));

    // Not in this folder any more: nothing happens.
    EXPECT_EQ(inbox->DeleteMessages({id}, 0), MAPI_E_NOT_FOUND);
    // One id is deleted and "junk" is not found, which gives partial completion.
    EXPECT_EQ(work->DeleteMessages({id, "junk"}, 0), MAPI_W_PARTIAL_COMPLETION);
    EXPECT_EQ(work->DeleteMessages({copies[0]}, 0), S_OK);
    EXPECT_TRUE(contents(*work).empty());
    // The moved message was deleted at 996, so its id no longer opens.
    EXPECT_EQ(m_store->OpenMessage(id, 0, moved), MAPI_E_NOT_FOUND);
}

TEST_F(MapiMessage, IdentifiersFollowRenamesByOtherPrograms) {
    drop("", "3000.M1P1.host:2,", kStored);
    auto inbox = openPath("Inbox");
    const std::string id = contents(*inbox).at(0);
    // Another program adds the "F" flag by renaming the file; the entry id still finds it.
    std::filesystem::rename(m_maildir / "cur" / "3000.M1P1.host:2,", m_maildir / "cur" / "3000.M1P1.host:2,FS");
    std::unique_ptr<Message> m;
    ASSERT_EQ(m_store->OpenMessage(id, 0, m), S_OK);
    PropValue flags;
    ASSERT_EQ(HrGetOneProp(*m, PR_MESSAGE_FLAGS, flags), S_OK);
    EXPECT_TRUE(flags.asLong() & MSGFLAG_READ);
    // Clearing read removes "S" and keeps "F".
    ASSERT_EQ(m->SetReadFlag(CLEAR_READ_FLAG), S_OK);
    EXPECT_EQ(filesIn(m_maildir / "cur"), std::vector<std::string>{"3000.M1P1.host:2,F"});  // other flags kept
}

TEST_F(MapiMessage, UnchangedFoldersAreListedFromTheCacheAndChangesAreNeverMissed) {
    for (int i = 0; i < 5; ++i) {
        drop("", std::to_string(4000 + i) + ".M1P1.host:2,S", kStored);
    }
    auto listing = [&] {
        auto inbox = openPath("Inbox");
        return contents(*inbox, PR_MESSAGE_SIZE).size() + contents(*inbox, PR_SUBJECT).size();
    };
    // Counts message parses across two listings of 5 files (10 rows): each file is parsed once,
    // not once per listing.
    uint64_t start = detail::StoredMessageParseCount();
    EXPECT_EQ(listing(), 10u);
    EXPECT_EQ(detail::StoredMessageParseCount() - start, 5u);
    relogOn();
    // After logging on again, the saved cache serves both listings with no parse.
    EXPECT_TRUE(std::filesystem::exists(m_maildir / "zelwork-meta.cache"));
    start = detail::StoredMessageParseCount();
    EXPECT_EQ(listing(), 10u);
    EXPECT_EQ(detail::StoredMessageParseCount() - start, 0u);

    // Rewritten in place with the same size and the old modification time put back: the
    // status-change time still tells, so the new subject shows.
    relogOn();
    const auto path = m_maildir / "cur" / "4000.M1P1.host:2,S";
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    std::string changed = kStored;
    // The replacement is the same length, so the file size stays unchanged.
    changed.replace(changed.find("Report"), 6, "Rxport");
    std::ofstream(path, std::ios::binary | std::ios::trunc) << changed;
    const timespec times[2] = {st.st_atim, st.st_mtim};
    // The old access and modification times are put back; only the status-change time differs, and
    // that is enough to make the file be parsed again.
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
    auto inbox = openPath("Inbox");
    const auto subjects = contents(*inbox, PR_SUBJECT);
    EXPECT_EQ(std::count(subjects.begin(), subjects.end(), "Rxport"), 1);
}

}  // namespace
}  // namespace mapi

