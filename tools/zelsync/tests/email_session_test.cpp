// Whole e-mail sessions between the phone simulator and a real Maildir, through the engine, the
// coupler, the e-mail data source and the mail store, as `zelsync email` runs them. What arrives
// is read back with GMime (an independent MIME implementation) on both sides.
#include "tools/zelsync/email_session.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "mailstore/mail/testing/gmime_reader.h"
#include "mailstore/mail/testing/mail_fixture.h"
#include "platform/common/utility.h"
#include "platform/win/testing/scoped_root.h"
#include "tools/phonesim/phone_store.h"

namespace {

namespace fs = std::filesystem;
using phonesim::ItemKind;
using phonesim::PhoneStore;
using phonesim::StoreItem;

// Sizes the output from CUtility's required length plus four spare bytes, then shrinks the string
// to the length Base64Encode returns. kUnbroken writes one line; kMime writes the 76-column lines
// used in message bodies.
std::string Base64(const std::string& data, Base64Lines lines) {
    std::string out(CUtility::Base64EncodeGetRequiredLength(data.size()) + 4, '\0');
    size_t length = data.size();
    size_t total = 0;
    out.resize(CUtility::Base64Encode(out.data(), out.size(), reinterpret_cast<const uint8_t*>(data.data()), &length,
                                      &total, 1, nullptr, lines));
    return out;
}

// A subject as a real phone writes it: one UTF-8 Base64 encoded word.
std::string EncodedSubject(const std::string& utf8) {
    // Wraps the text as a UTF-8 Base64 encoded word, so GMime decodes it back and the tests can
    // look up subjects such as "Bericht für März" as plain UTF-8.
    return "=?utf-8?b?" + Base64(utf8, Base64Lines::kUnbroken) + "?=";
}

// Makes fixed bytes where byte i is (i*131 + seed) mod 256. Because 131 is odd, any 256 bytes in a
// row hold every byte value once, zero and those above 0x7F included. With seed 'r' (114), the
// first bytes are 114, 245 and 120. Different seeds keep the PC's data apart from the phone's.
std::string Attachment(size_t bytes, char seed) {
    std::string data(bytes, '\0');
    for (size_t i = 0; i < bytes; ++i)
        data[i] = static_cast<char>((i * 131 + static_cast<size_t>(seed)) & 0xFF);
    return data;
}

// A message with a binary attachment, Base64 in 76-column lines.
std::string MessageWithBinary(const std::string& subject, const std::string& fileName, const std::string& data) {
    // The attachment goes in as 76-column Base64 lines, as a mail client would send it.
    const std::string encoded = Base64(data, Base64Lines::kMime);
    // A multipart/mixed message with CRLF line ends: a short text part, then an octet-stream part
    // named fileName. The tests find that part by name with leafNamed and compare its decoded
    // bytes.
    return "From: Alice Example <alice@example.com>\r\n"
           "To: Bob <bob@example.com>\r\n"
           "Subject: " +
           subject +
           "\r\n"
           "Date: Mon, 14 Dec 2026 09:00:00 +0000\r\n"
           "MIME-Version: 1.0\r\n"
           "Content-Type: multipart/mixed; boundary=\"B-1\"\r\n"
           "\r\n"
           "--B-1\r\n"
           "Content-Type: text/plain; charset=\"utf-8\"\r\n"
           "\r\n"
           "See the file.\r\n"
           "--B-1\r\n"
           "Content-Type: application/octet-stream; name=\"" +
           fileName +
           "\"\r\n"
           "Content-Disposition: attachment; filename=\"" +
           fileName +
           "\"\r\n"
           "Content-Transfer-Encoding: base64\r\n"
           "\r\n" +
           encoded +
           "\r\n"
           "--B-1--\r\n";
}

// Each test gets a fresh root holding a Maildir and a phone store. The helpers reopen the stores
// and read every message back through GMime, so the checks compare decoded subjects and parts
// rather than raw files.
class EmailSession : public ::testing::Test {
protected:
    // Both stores exist before any session: the Maildir's top level has cur/new/tmp, and the phone
    // store has an Inbox folder. The mistyped-store test relies on m_phoneDir being a phone store
    // and m_maildir a Maildir.
    void SetUp() override {
        m_maildir = m_root.path() / "Maildir";
        m_phoneDir = m_root.path() / "phone";
        makeFolder("");
        std::unique_ptr<PhoneStore> store;
        ASSERT_TRUE(PhoneStore::Open(m_phoneDir, &store).ok());
        ASSERT_TRUE(store->EnsureFolderPath("Inbox", nullptr).ok());
    }

    // An empty name means the Maildir's top level, the Inbox. Other folders are dotted directories
    // directly under the root, so ".Work.Deep" lies beside ".Work", not inside it. Creating
    // folders that already exist is harmless.
    void makeFolder(const std::string& dir) {
        for (const char* sub : {"cur", "new", "tmp"})
            fs::create_directories((dir.empty() ? m_maildir : m_maildir / dir) / sub);
    }

    // Drops a message file into the Maildir folder `dir` ("" = Inbox, ".Work", ...).
    fs::path drop(const std::string& dir, const std::string& unique, const std::string& text,
                  const std::string& flags = "S") {
        // The folder is made first, so a message can be dropped into a folder that does not exist
        // yet.
        makeFolder(dir);
        // The file is named unique + ":2," + flags. The default "S" marks it seen; an empty flags
        // string leaves it unread, and the phone's read flag then stays false. Dropping the same
        // unique name with the same flags overwrites the file, which is how the tests rewrite a
        // message.
        const fs::path file = (dir.empty() ? m_maildir : m_maildir / dir) / "cur" / (unique + ":2," + flags);
        // Binary mode keeps the CRLF line ends as written.
        std::ofstream(file, std::ios::binary) << text;
        return file;
    }

    // Subject → GMime reading of every message in the Maildir folder `dir`.
    std::map<std::string, mailtest::PeerMessage> pcMessages(const std::string& dir) const {
        // Reads cur and new but not tmp. A folder that does not exist gives an empty map because
        // the error_code overload does not throw. Two messages with the same subject would share
        // one entry, so the tests give every message a distinct subject.
        std::map<std::string, mailtest::PeerMessage> out;
        const fs::path base = dir.empty() ? m_maildir : m_maildir / dir;
        for (const char* sub : {"cur", "new"}) {
            std::error_code ec;
            for (const auto& entry : fs::directory_iterator(base / sub, ec)) {
                std::ifstream in(entry.path(), std::ios::binary);
                const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
                mailtest::PeerMessage peer = mailtest::ReadWithGMime(text);
                const std::string subject = peer.subject;  // the right side is evaluated first
                out[subject] = std::move(peer);
            }
        }
        return out;
    }

    // Opens the store again on each call, so it sees what the last session wrote. If opening
    // fails, the failed expectation is recorded and the result is empty.
    std::vector<StoreItem> phoneItems() const {
        std::unique_ptr<PhoneStore> store;
        EXPECT_TRUE(PhoneStore::Open(m_phoneDir, &store).ok());
        return store ? store->Items() : std::vector<StoreItem>{};
    }

    // Subject → (item, GMime reading) of every phone message whose folder path is `folder`.
    std::map<std::string, std::pair<StoreItem, mailtest::PeerMessage>> phoneMessages(const std::string& folder) const {
        // Keeps only messages whose parent is exactly this folder, so "Inbox" leaves out
        // everything under Inbox/Work. A folder that is not there gives an empty map, which the
        // Inbox/Old check relies on.
        std::unique_ptr<PhoneStore> store;
        EXPECT_TRUE(PhoneStore::Open(m_phoneDir, &store).ok());
        std::map<std::string, std::pair<StoreItem, mailtest::PeerMessage>> out;
        if (!store)
            return out;
        const StoreItem* parent = store->FindFolder(folder);
        if (parent == nullptr)
            return out;
        const std::string parentLuid = parent->luid;
        for (const StoreItem& item : store->Items()) {
            if (item.kind != ItemKind::kMessage || item.parentLuid != parentLuid)
                continue;
            std::string mime;
            EXPECT_TRUE(store->ReadMessage(item.luid, &mime).ok());
            mailtest::PeerMessage peer = mailtest::ReadWithGMime(mime);
            const std::string subject = peer.subject;  // the right side is evaluated first
            out[subject] = {item, std::move(peer)};
        }
        return out;
    }

    // Opens the phone store, applies the change, and releases the store object before returning,
    // so the next session opens the store on its own. An ASSERT inside change returns only from
    // the change, not from the test.
    template <typename Change>
    void onPhone(Change change) {
        std::unique_ptr<PhoneStore> store;
        ASSERT_TRUE(PhoneStore::Open(m_phoneDir, &store).ok());
        change(*store);
    }

    // Builds options from scratch with one Inbox-to-Inbox pairing and WBXML on unless asked
    // otherwise. The fixture's message size limit and delivery hook carry each test's settings.
    // The error must be empty even when the hook breaks the session.
    zelsync::EmailSessionReport run(SYNC_SYNC_TYPE type = SYNC_TWO_WAY, bool wbxml = true) {
        zelsync::EmailSessionOptions options;
        options.phoneDir = m_phoneDir;
        options.maildir = m_maildir;
        options.pairings = {{"Inbox", "Inbox"}};
        options.wbxml = wbxml;
        options.syncType = type;
        options.phone.maxMsgSize = m_phoneMaxMsgSize;
        options.beforeDelivery = m_beforeDelivery;
        zelsync::EmailSessionReport report = zelsync::RunEmailSession(options);
        EXPECT_TRUE(report.error.empty()) << report.error;
        return report;
    }

    platform::testing::ScopedZelRoot m_root;
    fs::path m_maildir;
    fs::path m_phoneDir;
    // The limit on the phone's message size; tests lower it to force objects into several
    // messages.
    uint32_t m_phoneMaxMsgSize = 65536;
    // Empty means no delivery hook.
    std::function<bool(int)> m_beforeDelivery;
};

TEST_F(EmailSession, FirstSlowSyncCarriesNestedFoldersAttachmentsAndNonAsciiSubjectsBothWays) {
    // 3000 bytes for the PDF attachment, compared byte for byte on the phone afterwards.
    const std::string report = Attachment(3000, 'r');
    drop("", "1700000001.M1P1.pc", mailtest::PlainMessage("plain in the inbox"));
    drop(".Work", "1700000002.M2P1.pc", MessageWithBinary(EncodedSubject("Bericht für März"), "bericht.pdf", report));
    // Empty flags leave this message unread, which the check on the phone's read flag expects.
    drop(".Work.Deep", "1700000003.M3P1.pc", mailtest::PlainMessage(EncodedSubject("Ünïcödé deep down")), "");
    const std::string photo = Attachment(2000, 'p');
    onPhone([&](PhoneStore& store) {
        std::string inbox;
        ASSERT_TRUE(store.EnsureFolderPath("Inbox", &inbox).ok());
        ASSERT_TRUE(
            store.AddMessage(inbox, MessageWithBinary(EncodedSubject("Foto aus Köln"), "köln.jpg", photo), {}, nullptr)
                .ok());
    });

    // The first session between these stores is a slow sync, alert 201.
    const zelsync::EmailSessionReport first = run();
    ASSERT_EQ(first.syncResult, 1) << first.phone.error;
    ASSERT_EQ(first.pairings.size(), 1u);
    EXPECT_EQ(first.pairings[0].alert, 201);
    EXPECT_EQ(first.pairings[0].toPhone.done.added, 5);  // Work, Deep, three messages
    EXPECT_EQ(first.pairings[0].toPc.done.added, 1);
    EXPECT_EQ(first.pairings[0].toPhone.failed + first.pairings[0].toPc.failed, 0);

    // The phone applied folders before messages and parents before children: its LUIDs count up.
    std::map<std::string, long> luidOf;
    // Messages, like folders, have paths and decimal LUIDs, so each path maps to its LUID as a
    // number.
    for (const StoreItem& item : phoneItems())
        luidOf[item.path] = std::stol(item.luid);
    ASSERT_TRUE(luidOf.count("Inbox/Work") && luidOf.count("Inbox/Work/Deep"));
    EXPECT_LT(luidOf["Inbox/Work"], luidOf["Inbox/Work/Deep"]);
    for (const auto& [path, luid] : luidOf) {
        // The photo message was added right after Inbox was made, so it holds Inbox's LUID plus
        // one and is skipped. Every message the session added must come after Inbox/Work/Deep.
        if (path.size() > 4 && path.compare(path.size() - 4, 4, ".eml") == 0 && luid > luidOf["Inbox"] + 1) {
            EXPECT_GT(luid, luidOf["Inbox/Work/Deep"]) << path;
        }
    }

    const auto work = phoneMessages("Inbox/Work");
    ASSERT_EQ(work.count("Bericht für März"), 1u);
    const mailtest::PeerLeaf* pdf = work.at("Bericht für März").second.leafNamed("bericht.pdf");
    ASSERT_NE(pdf, nullptr);
    EXPECT_EQ(pdf->data, report);
    // The "S" flag given on the PC becomes the read flag on the phone.
    EXPECT_TRUE(work.at("Bericht für März").first.flags.read);
    const auto deep = phoneMessages("Inbox/Work/Deep");
    ASSERT_EQ(deep.count("Ünïcödé deep down"), 1u);
    EXPECT_FALSE(deep.at("Ünïcödé deep down").first.flags.read);
    EXPECT_EQ(phoneMessages("Inbox").count("plain in the inbox"), 1u);

    const auto pcInbox = pcMessages("");
    ASSERT_EQ(pcInbox.count("Foto aus Köln"), 1u);
    const mailtest::PeerLeaf* jpg = pcInbox.at("Foto aus Köln").leafNamed("köln.jpg");
    ASSERT_NE(jpg, nullptr);
    EXPECT_EQ(jpg->data, photo);

    // Nothing changed: the next session is two-way and sends nothing either way.
    const zelsync::EmailSessionReport second = run(SYNC_TWO_WAY, false);
    ASSERT_EQ(second.syncResult, 1) << second.phone.error;
    EXPECT_EQ(second.pairings[0].alert, 200);
    EXPECT_EQ(second.pairings[0].toPhone.done.total(), 0);
    EXPECT_EQ(second.pairings[0].toPc.done.total(), 0);
}

TEST_F(EmailSession, TwoWayCarriesEveryChangeTypeEachWay) {
    drop("", "1700000001.M1P1.pc", mailtest::PlainMessage("to be moved on the PC"));
    drop("", "1700000002.M2P1.pc", mailtest::PlainMessage("to be rewritten on the PC"));
    drop(".Work", "1700000003.M3P1.pc", mailtest::PlainMessage("work stays"));
    drop(".Old", "1700000004.M4P1.pc", mailtest::PlainMessage("old one"));
    drop(".Old", "1700000005.M5P1.pc", mailtest::PlainMessage("old two"));
    // This first session puts every PC folder and message on the phone, so the phone has
    // Inbox/Work later on.
    ASSERT_EQ(run().syncResult, 1);

    // On the PC: a move between folders, a rewrite, a folder deleted with its contents, an add.
    fs::rename(m_maildir / "cur" / "1700000001.M1P1.pc:2,S", m_maildir / ".Work" / "cur" / "1700000001.M1P1.pc:2,S");
    drop("", "1700000002.M2P1.pc", mailtest::PlainMessage("to be rewritten on the PC", "Rewritten.\r\n"));
    // Pushes the file's time an hour ahead, so the rewrite does not keep the time the first
    // session saw, even when both writes fall within the same clock tick.
    fs::last_write_time(m_maildir / "cur" / "1700000002.M2P1.pc:2,S",
                        fs::file_time_type::clock::now() + std::chrono::hours(1));
    // Deletes the folder together with its two messages.
    fs::remove_all(m_maildir / ".Old");
    drop("", "1700000006.M6P1.pc", mailtest::PlainMessage("new on the PC"));
    // On the phone: an add, a flag change, a delete and a move.
    onPhone([&](PhoneStore& store) {
        const std::string inbox = store.FindFolder("Inbox")->luid;
        const std::string work = store.FindFolder("Inbox/Work")->luid;
        ASSERT_TRUE(store.AddMessage(inbox, mailtest::PlainMessage("new on the phone"), {}, nullptr).ok());
        for (const StoreItem& item : store.Items()) {
            if (item.kind != ItemKind::kMessage)
                continue;
            std::string mime;
            ASSERT_TRUE(store.ReadMessage(item.luid, &mime).ok());
            const std::string subject = mailtest::ReadWithGMime(mime).subject;
            // Only the flag changes; the MIME is written back unchanged.
            if (subject == "work stays") {
                phonesim::MessageFlags flags = item.flags;
                flags.flagged = true;
                ASSERT_TRUE(store.ReplaceMessage(item.luid, mime, flags).ok());
            } else if (subject == "new on the phone") {
                ASSERT_TRUE(store.Move(item.luid, work).ok());
            }
        }
    });
    const zelsync::EmailSessionReport report = run();
    ASSERT_EQ(report.syncResult, 1) << report.phone.error;
    const zelsync::PairingReport& p = report.pairings[0];
    EXPECT_EQ(p.alert, 200);
    EXPECT_EQ(p.toPhone.done.added, 1);
    EXPECT_EQ(p.toPhone.done.replaced, 1);
    EXPECT_EQ(p.toPhone.done.deleted, 1);  // the folder, with its two messages
    EXPECT_EQ(p.toPhone.done.moved, 1);
    EXPECT_EQ(p.toPc.done.added, 1);
    // The flag change on "work stays" crosses to the PC as a replace.
    EXPECT_EQ(p.toPc.done.replaced, 1);
    EXPECT_EQ(p.toPhone.failed + p.toPc.failed, 0);

    // The phone mirrors the PC.
    EXPECT_EQ(phoneMessages("Inbox/Old").size(), 0u);
    // Neither the folder nor anything under it may stay on the phone.
    bool oldGone = true;
    for (const StoreItem& item : phoneItems())
        oldGone = oldGone && item.path.rfind("Inbox/Old", 0) != 0;
    EXPECT_TRUE(oldGone);
    const auto phoneWork = phoneMessages("Inbox/Work");
    EXPECT_EQ(phoneWork.count("to be moved on the PC"), 1u);
    EXPECT_EQ(phoneMessages("Inbox").count("to be moved on the PC"), 0u);
    EXPECT_EQ(phoneMessages("Inbox").count("new on the PC"), 1u);
    // The rewritten body must reach the phone in place of the first one.
    const auto rewritten = phoneMessages("Inbox").at("to be rewritten on the PC").second;
    ASSERT_NE(rewritten.leafOfType("text/plain"), nullptr);
    EXPECT_EQ(rewritten.leafOfType("text/plain")->data, "Rewritten.\r\n");
    // The PC has the phone's message.
    EXPECT_EQ(pcMessages("").count("new on the phone") + pcMessages(".Work").count("new on the phone"), 1u);
}

TEST_F(EmailSession, AMessageReadOnThePcIsReadOnThePhone) {
    // Dropped unread, so the first session leaves the phone's copy unread.
    drop("", "1700000001.M1P1.pc", mailtest::PlainMessage("read me"), "");
    ASSERT_EQ(run().syncResult, 1);
    ASSERT_FALSE(phoneMessages("Inbox").at("read me").first.flags.read);

    // Another mail client marks it read: Maildir renames the file, the content stays.
    fs::rename(m_maildir / "cur" / "1700000001.M1P1.pc:2,", m_maildir / "cur" / "1700000001.M1P1.pc:2,S");
    const zelsync::EmailSessionReport report = run();
    ASSERT_EQ(report.syncResult, 1) << report.phone.error;
    // A change to the flags alone crosses as a replace.
    EXPECT_EQ(report.pairings[0].toPhone.done.replaced, 1);
    EXPECT_TRUE(phoneMessages("Inbox").at("read me").first.flags.read);

    // The phone's own change reaches the PC (which stores what the phone writes as read) and
    // does not echo back out again.
    onPhone([&](PhoneStore& store) {
        for (const StoreItem& item : store.Items()) {
            if (item.kind == ItemKind::kMessage) {
                std::string mime;
                ASSERT_TRUE(store.ReadMessage(item.luid, &mime).ok());
                phonesim::MessageFlags flags = item.flags;
                // Only the read flag is cleared; the content stays the same.
                flags.read = false;
                ASSERT_TRUE(store.ReplaceMessage(item.luid, mime, flags).ok());
            }
        }
    });
    const zelsync::EmailSessionReport back = run();
    ASSERT_EQ(back.syncResult, 1) << back.phone.error;
    EXPECT_EQ(back.pairings[0].toPc.done.replaced, 1);
    // The quiet session must send nothing either way, so the phone's change has not echoed back
    // out.
    const zelsync::EmailSessionReport quiet = run();
    ASSERT_EQ(quiet.syncResult, 1);
    EXPECT_EQ(quiet.pairings[0].toPhone.done.total(), 0);
    EXPECT_EQ(quiet.pairings[0].toPc.done.total(), 0);
}

TEST_F(EmailSession, LargeMessagesCrossInChunksBothWays) {
    // With 8192-byte messages, the PC's 40000 bytes become about 53336 Base64 characters plus line
    // breaks, which needs at least seven SyncML messages.
    m_phoneMaxMsgSize = 8192;
    const std::string pcData = Attachment(40000, 'c');
    const std::string phoneData = Attachment(30000, 'f');
    int round = 0;
    // Both rounds use the same stores: round 0 is the first session and slow (201), round 1 is
    // two-way (200).
    for (bool wbxml : {true, false}) {
        SCOPED_TRACE(wbxml ? "WBXML" : "XML");
        const std::string pcSubject = "large from the PC " + std::to_string(round);
        const std::string phoneSubject = "large from the phone " + std::to_string(round);
        // Each round drops its own file, named 1700000000... and then 1700000001..., so round 1
        // adds a message instead of rewriting one.
        drop("", "170000000" + std::to_string(round) + ".M1P1.pc", MessageWithBinary(pcSubject, "pc.bin", pcData));
        onPhone([&](PhoneStore& store) {
            ASSERT_TRUE(store
                            .AddMessage(store.FindFolder("Inbox")->luid,
                                        MessageWithBinary(phoneSubject, "phone.bin", phoneData), {}, nullptr)
                            .ok());
        });
        const zelsync::EmailSessionReport report = run(SYNC_TWO_WAY, wbxml);
        ASSERT_EQ(report.syncResult, 1) << report.phone.error;
        EXPECT_EQ(report.pairings[0].alert, round == 0 ? 201 : 200);
        EXPECT_GT(report.phone.messagesIn, 6);   // the PC's object took several messages
        EXPECT_GT(report.phone.messagesOut, 5);  // and so did the phone's
        const auto onPhone = phoneMessages("Inbox");
        ASSERT_EQ(onPhone.count(pcSubject), 1u);
        ASSERT_NE(onPhone.at(pcSubject).second.leafNamed("pc.bin"), nullptr);
        EXPECT_EQ(onPhone.at(pcSubject).second.leafNamed("pc.bin")->data, pcData);
        const auto onPc = pcMessages("");
        ASSERT_EQ(onPc.count(phoneSubject), 1u);
        ASSERT_NE(onPc.at(phoneSubject).leafNamed("phone.bin"), nullptr);
        EXPECT_EQ(onPc.at(phoneSubject).leafNamed("phone.bin")->data, phoneData);
        ++round;
        // Each round adds one message from each side, so after round r (counted from 1) each side
        // holds 2r.
        EXPECT_EQ(onPhone.size(), 2u * static_cast<size_t>(round));
        EXPECT_EQ(onPc.size(), 2u * static_cast<size_t>(round));
    }
}

TEST_F(EmailSession, AStoppedSessionLeavesTheNextOneSlowAndLosesNothing) {
    // Unique names 1700000010 to 1700000015, one per message.
    for (int i = 0; i < 6; ++i)
        drop("", "17000000" + std::to_string(10 + i) + ".M1P1.pc", mailtest::PlainMessage("pc " + std::to_string(i)));
    onPhone([&](PhoneStore& store) {
        for (int i = 0; i < 4; ++i)
            ASSERT_TRUE(store
                            .AddMessage(store.FindFolder("Inbox")->luid,
                                        mailtest::PlainMessage("phone " + std::to_string(i)), {}, nullptr)
                            .ok());
    });
    m_phoneMaxMsgSize = 4096;  // several messages each way, so the cable can break in the middle
    // Delivery stops at the third message, partway through the exchange.
    m_beforeDelivery = [](int message) { return message < 3; };
    const zelsync::EmailSessionReport broken = run();
    // The broken session must not report success.
    EXPECT_EQ(broken.syncResult, 0);

    // The next session runs without the hook.
    m_beforeDelivery = nullptr;
    const zelsync::EmailSessionReport next = run();
    ASSERT_EQ(next.syncResult, 1) << next.phone.error;
    // The interrupted session leaves the next one a slow sync.
    EXPECT_EQ(next.pairings[0].alert, 201);
    const auto onPhone = phoneMessages("Inbox");
    const auto onPc = pcMessages("");
    // Six PC messages and four phone messages make ten distinct subjects on each side.
    EXPECT_EQ(onPhone.size(), 10u);
    EXPECT_EQ(onPc.size(), 10u);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(onPhone.count("pc " + std::to_string(i)), 1u) << i;
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(onPc.count("phone " + std::to_string(i)), 1u) << i;
}

TEST_F(EmailSession, AMessageChangedOnBothSidesEndsAsThePcHasIt) {
    drop("", "1700000001.M1P1.pc", mailtest::PlainMessage("both change it", "Original.\r\n"));
    ASSERT_EQ(run().syncResult, 1);

    drop("", "1700000001.M1P1.pc", mailtest::PlainMessage("both change it", "The PC's version.\r\n"));
    // Pushed an hour ahead so the PC's rewrite has a later time than the first session saw.
    fs::last_write_time(m_maildir / "cur" / "1700000001.M1P1.pc:2,S",
                        fs::file_time_type::clock::now() + std::chrono::hours(1));
    onPhone([&](PhoneStore& store) {
        for (const StoreItem& item : store.Items()) {
            if (item.kind == ItemKind::kMessage) {
                phonesim::MessageFlags flags = item.flags;
                flags.flagged = true;
                // The phone changes both the body and the flagged flag of the same message.
                ASSERT_TRUE(
                    store.ReplaceMessage(item.luid, mailtest::PlainMessage("both change it", "The phone's.\r\n"), flags)
                        .ok());
            }
        }
    });
    const zelsync::EmailSessionReport report = run();
    ASSERT_EQ(report.syncResult, 1) << report.phone.error;

    // The mail store is the reference copy: the PC's change wins on both sides.
    const auto phone = phoneMessages("Inbox");
    ASSERT_EQ(phone.count("both change it"), 1u);
    ASSERT_NE(phone.at("both change it").second.leafOfType("text/plain"), nullptr);
    EXPECT_EQ(phone.at("both change it").second.leafOfType("text/plain")->data, "The PC's version.\r\n");
    const auto pc = pcMessages("");
    // One message remains on the PC: the phone's version did not arrive as a second copy.
    ASSERT_EQ(pc.size(), 1u);
    EXPECT_EQ(pc.at("both change it").leafOfType("text/plain")->data, "The PC's version.\r\n");
}

// A mistyped path or folder changes nothing: no store is made where none was, and the error
// names what is missing.
TEST_F(EmailSession, AMistypedStoreOrFolderIsAnErrorThatNamesItAndChangesNothing) {
    drop("", "1700000001.M1P1.pc", mailtest::PlainMessage("stays where it is"));
    // A pairing is {phone folder, PC folder}; each case expects its error text somewhere in
    // report.error and a syncResult other than 1.
    struct Case {
        const char* name;
        fs::path phone;
        fs::path maildir;
        zelsync::FolderPairing pairing;
        const char* error;
    };
    // Cases pass the two directories swapped or missing; for example, when the phone path is the
    // Maildir, no phone store is found there.
    const Case cases[] = {
        {"phone store missing", m_root.path() / "no-such-phone", m_maildir, {"Inbox", "Inbox"}, "no phone store in"},
        {"maildir is a phone store", m_maildir, m_phoneDir, {"Inbox", "Inbox"}, "no phone store in"},
        {"maildir is not one", m_phoneDir, m_phoneDir, {"Inbox", "Inbox"}, "is not a Maildir (it has no cur/"},
        {"maildir missing", m_phoneDir, m_root.path() / "no-such-maildir", {"Inbox", "Inbox"}, "does not exist"},
        {"phone folder missing", m_phoneDir, m_maildir, {"Nope", "Inbox"}, "the phone has no folder \"Nope\""},
        {"PC folder missing", m_phoneDir, m_maildir, {"Inbox", "Inbox/Nope"}, "has no folder \"Inbox/Nope\""},
    };
    // The phone's item count is taken before the cases, so any item a case added would show in the
    // count afterwards.
    const auto phoneBefore = phoneItems().size();
    for (const Case& c : cases) {
        zelsync::EmailSessionOptions options;
        options.phoneDir = c.phone;
        options.maildir = c.maildir;
        options.pairings = {c.pairing};
        const zelsync::EmailSessionReport report = zelsync::RunEmailSession(options);
        EXPECT_NE(report.error.find(c.error), std::string::npos) << c.name << ": " << report.error;
        EXPECT_NE(report.syncResult, 1) << c.name;
    }
    EXPECT_FALSE(fs::exists(m_root.path() / "no-such-phone"));
    EXPECT_FALSE(fs::exists(m_root.path() / "no-such-maildir"));
    // No Maildir folders were created inside the phone store's directory.
    EXPECT_FALSE(fs::exists(m_phoneDir / "cur"));
    // No .phonesim directory was created in the Maildir.
    EXPECT_FALSE(fs::exists(m_maildir / ".phonesim"));
    // The missing PC folder was not created.
    EXPECT_FALSE(fs::exists(m_maildir / ".Nope"));
    EXPECT_EQ(phoneItems().size(), phoneBefore);
    // The single message dropped at the start is still the only one in the Maildir's top level.
    EXPECT_EQ(pcMessages("").size(), 1u);
}

}  // namespace
