// Whole sessions through the engine, the coupler and the e-mail data source over a temporary
// Maildir, with the scripted phone: a first slow sync (folders first, parents before children;
// the phone's messages stored; a duplicate recognised), then a two-way session after a move and
// a delete on the PC.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "mailstore/coupler/db_coupler.h"
#include "mailstore/email/email_interface.h"
#include "mailstore/folders/email_filter.h"
#include "mailstore/mail/testing/gmime_reader.h"
#include "mailstore/mail/testing/mail_fixture.h"
#include "mailstore/objects/email_object.h"
#include "mailstore/objects/text_helpers.h"
#include "syncml/engine/device_profile.h"
#include "syncml/engine/keelson12.h"
#include "syncml/testing/phone_message.h"
#include "syncml/testing/scripted_phone.h"

namespace {

using keelson::testing::PhoneMessage;
using keelson::testing::PhoneReply;
using keelson::testing::ScriptedPhone;
using mailtest::MailFixture;
using mailtest::PlainMessage;

// The same URI pair names the database in the engine's registration and in every Alert, Sync and
// Map the scripted phone sends.
constexpr const char* kLocalUri = "./Email";
constexpr const char* kRemoteUri = "Email";
// Its date is the same instant as EmailObject's default received value 20070104T015416Z, so the
// phone's copy of the root note in the first test carries the stored note's time.
constexpr const char* kReceivedHeader = "Received: x; Thu, 04 Jan 2007 01:54:16 +0000\r\n";

// Wraps MIME text in the e-mail object the phone sends: unread, with the given received stamp in
// UTC (the Z suffix) and the message base64-encoded.
std::string EmailObject(const std::string& mime, const std::string& received = "20070104T015416Z") {
    return "<Email><read>FALSE</read><received>" + received + "</received><emailitem enc='base64'>" +
           EmailItemBase64(mime) + "</emailitem></Email>";
}

// One item command the PC sent: kind, source GUID, target LUID and data.
struct PcCommand {
    std::string kind;
    std::string guid;
    std::string luid;
    std::string data;
};

// Gathers every item command the PC sent over the current phone's whole exchange. The result is
// ordered by message, then by kind in the order ADD, REPLACE, DELETE, MOVE, then by position, not
// in the order the commands appear in a message. Only each command's first item is read; a missing
// source, target or data leaves that field empty.
std::vector<PcCommand> pcCommands(const ScriptedPhone& phone) {
    const std::vector<std::pair<SmlProtoElement_t, const char*>> kinds = {
        {SML_PE_ADD, "ADD"}, {SML_PE_REPLACE, "REPLACE"}, {SML_PE_DELETE, "DELETE"}, {SML_PE_MOVE, "MOVE"}};
    std::vector<PcCommand> out;
    for (const SmlMessage& message : phone.sent()) {
        for (const auto& [type, name] : kinds) {
            for (const SmlCommand* command : keelson::testing::commandsOf(message, type)) {
                const SmlItem_t* item = keelson::testing::firstItem(*command);
                PcCommand c{name, {}, {}, {}};
                if (item != nullptr && item->source != nullptr)
                    c.guid = keelson::testing::text(item->source->locURI);
                if (item != nullptr && item->target != nullptr)
                    c.luid = keelson::testing::text(item->target->locURI);
                if (item != nullptr && item->data != nullptr && item->data->content != nullptr)
                    c.data.assign(static_cast<const char*>(item->data->content), item->data->length);
                out.push_back(std::move(c));
            }
        }
    }
    return out;
}

// The MIME text inside an e-mail object.
std::string mimeOf(const std::string& object) {
    dataobj_email_s* email = nullptr;
    // An object that does not parse yields an empty string.
    if (EmailobjParse(object.data(), object.size(), &email) != 0 || email == nullptr)
        return {};
    std::string mime;
    if (email->emailitem != nullptr)
        (void)EmailItemBase64Decode(std::string(email->emailitem->content, email->emailitem->length), mime);
    EmailobjFree(email);
    return mime;
}

class EmailSession : public MailFixture {
protected:
    // Runs one whole session through a fresh engine, coupler and data source against a new
    // scripted phone, and returns SyncProcess's result, which the tests expect to be 1. alertCode
    // and the two anchors go into the phone's Alert; fill adds the phone's own items to its Sync.
    int runSession(int alertCode, const std::string& last, const std::string& next,
                   std::function<void(PhoneMessage&)> fill = {}) {
        CDeviceProfile profile;
        profile.m_strOwnCredential = "pc:secret";
        CEMailFilter filter;
        // With the size and date rules off only the attachment rule applies; 1 << 20 admits
        // attachments of up to 1048576 bytes.
        filter.m_nSizeRuleOn = 0;
        filter.m_nDateRuleOn = 0;
        filter.m_nAttachRuleOn = 1;
        filter.m_nAttachLimit = 1 << 20;
        CEmailInterface source;
        source.m_pFilterInterface = &filter;
        source.SetLocURI("Mailbox/Inbox/Work", 0);
        CDbCoupler coupler;
        coupler.SetDeviceProfile(&profile, "Mail");
        coupler.SetDbAction(&source);

        // Each session replaces the phone, so phone->sent() afterwards holds only the last
        // session's messages, and onSend must be set before the call to reach the new phone.
        phone = std::make_unique<ScriptedPhone>();
        phone->onSend = onSend;
        // First reply: status for what the PC sent, then the Alert with the sync type and the
        // anchors last and next, closing the package.
        phone->then([=](ScriptedPhone& p) {
            PhoneMessage m = p.message();
            keelson::testing::acknowledgeAll(p.lastSent(), m);
            m.alert(alertCode, kLocalUri, kRemoteUri, last, next).final();
            return PhoneReply::of(m);
        });
        // Second reply: the phone's Sync, holding whatever fill adds.
        phone->then([=](ScriptedPhone& p) {
            PhoneMessage m = p.message();
            keelson::testing::acknowledgeAll(p.lastSent(), m);
            m.sync(kLocalUri, kRemoteUri);
            if (fill)
                fill(m);
            m.endSync().final();
            return PhoneReply::of(m);
        });
        // Up to eight further replies; each maps every string acknowledgeAll returns to the LUID
        // "L" plus that string, which is the LUID the second session's Delete must name.
        for (int i = 0; i < 8; ++i) {
            phone->then([](ScriptedPhone& p) {
                PhoneMessage m = p.message();
                std::vector<std::pair<std::string, std::string>> pairs;
                for (const std::string& guid : keelson::testing::acknowledgeAll(p.lastSent(), m))
                    pairs.emplace_back("L" + guid, guid);
                if (!pairs.empty())
                    m.map(kLocalUri, kRemoteUri, pairs);
                // While the PC's message is not final the phone asks for more with alert 222,
                // SyncML's next-message request, and leaves its own message open.
                const bool pcDone = p.lastSent().final;
                if (!pcDone)
                    m.alertCode(222);
                m.final(pcDone);
                return PhoneReply::of(m);
            });
        }

        CKeelson12 engine;
        engine.SetDeviceProfile(&profile);
        engine.RegisterCommunicaton(phone.get());
        engine.RegisterSyncItem(&coupler, nullptr, kLocalUri, kRemoteUri);
        engine.SetSyncType(SYNC_TWO_WAY);
        return engine.SyncProcess();
    }

    // The codes the PC answered to the phone's Adds, by the phone's LUID.
    std::map<std::string, int> addStatuses() const {
        std::map<std::string, int> out;
        for (const SmlMessage& message : phone->sent()) {
            for (const SmlStatus_t* status : keelson::testing::statusesOf(message, "Add")) {
                // A later Status for the same LUID overwrites an earlier one; std::stoi throws if
                // a status text is not a number.
                if (status->sourceRefList != nullptr)
                    out[keelson::testing::text(status->sourceRefList->sourceRef)] =
                        std::stoi(keelson::testing::text(status->data));
            }
        }
        return out;
    }

    std::unique_ptr<ScriptedPhone> phone;
    std::function<void(int)> onSend;  // handed to the phone of the next session
};

TEST_F(EmailSession, SlowSyncThenTwoWayAfterAMoveAndADelete) {
    // Three folder levels under .Work: the root note, two messages in Alpha and one in Beta.
    drop(".Work", "root1", PlainMessage("root note", "In the root.\r\n", kReceivedHeader));
    drop(".Work.Alpha", "a1", PlainMessage("alpha one"));
    drop(".Work.Alpha", "a2", PlainMessage("alpha two"));
    drop(".Work.Alpha.Beta", "b1", PlainMessage("beta one"));

    // Once stored, its attachment must read back as 300 'x' bytes.
    const std::string phoneMime = mailtest::MessageWithAttachment("from the phone", "trip.jpg", 300);
    // Byte for byte the root note; sent with the default received time, it matches the stored
    // note's date.
    const std::string duplicate = PlainMessage("root note", "In the root.\r\n", kReceivedHeader);
    // 201 asks for a slow sync, with "00000000T000000Z" as the last anchor and "A1" as the next,
    // which the second session gives back as its last.
    ASSERT_EQ(runSession(201, "00000000T000000Z", "A1",
                         [&](PhoneMessage& m) {
                             m.add("P1", EmailObject(phoneMime, "20070110T101010Z"));
                             m.add("P2", EmailObject(duplicate));
                         }),
              1);
    EXPECT_EQ(phone->undecodable(), 0);

    // Folders first, the parent before its child; then the messages, except the one the phone
    // already has (its duplicate pairs the two).
    const auto sent = pcCommands(*phone);
    // Two folders plus four messages, less the root note the phone already holds.
    ASSERT_EQ(sent.size(), 5u);
    EXPECT_EQ(sent[0].data, "<Folder><name>Alpha</name><role>Application</role></Folder>");
    EXPECT_EQ(sent[1].data, "<Folder><name>Beta</name><role>Application</role></Folder>");
    std::set<std::string> subjects;
    std::map<std::string, std::string> guidOf;
    for (size_t i = 2; i < sent.size(); ++i) {
        EXPECT_EQ(sent[i].kind, "ADD");
        const std::string subject = mailtest::ReadWithGMime(mimeOf(sent[i].data)).subject;
        subjects.insert(subject);
        // The GUIDs are kept by subject so the second session's Move and Delete can be checked
        // against them.
        guidOf[subject] = sent[i].guid;
    }
    EXPECT_EQ(subjects, (std::set<std::string>{"alpha one", "alpha two", "beta one"}));

    // The phone's new message is stored; its duplicate is not stored again.
    const auto statuses = addStatuses();
    // Both Adds are answered 201, the duplicate too, although only one of them gives a new file.
    EXPECT_EQ(statuses.at("P1"), 201);
    EXPECT_EQ(statuses.at("P2"), 201);
    const auto rootFiles = messagesIn(".Work");
    // The root note plus the phone's message; storing the duplicate again would make three.
    ASSERT_EQ(rootFiles.size(), 2u);
    bool phoneStored = false;
    for (const std::string& file : rootFiles) {
        const auto peer = mailtest::ReadWithGMime(file);
        if (peer.subject != "from the phone")
            continue;
        phoneStored = true;
        ASSERT_NE(peer.leafOfType("text/plain"), nullptr);
        EXPECT_EQ(peer.leafOfType("text/plain")->data.rfind("See the file.", 0), 0u);
        ASSERT_NE(peer.leafNamed("trip.jpg"), nullptr);
        EXPECT_EQ(peer.leafNamed("trip.jpg")->data, std::string(300, 'x'));
    }
    EXPECT_TRUE(phoneStored);

    // On the PC: one message moved to the root, one deleted.
    const auto alpha = m_maildir / ".Work.Alpha" / "cur";
    // These paths require drop to have stored each message in cur/ under its name plus the suffix
    // :2,S.
    std::filesystem::rename(alpha / "a1:2,S", m_maildir / ".Work" / "cur" / "a1:2,S");
    std::filesystem::remove(alpha / "a2:2,S");

    // 200 asks for a two-way sync; its last anchor A1 is the first session's next.
    ASSERT_EQ(runSession(200, "A1", "A2"), 1);
    EXPECT_EQ(phone->undecodable(), 0);
    std::multiset<std::string> kinds;
    for (const PcCommand& c : pcCommands(*phone)) {
        kinds.insert(c.kind);
        if (c.kind == "MOVE") {
            // The moved message keeps the GUID it had in the first session.
            EXPECT_EQ(c.guid, guidOf["alpha one"]);
        }
        if (c.kind == "DELETE") {
            // The Delete targets the LUID the phone mapped in the first session: "L" plus the
            // GUID.
            EXPECT_EQ(c.luid, "L" + guidOf["alpha two"]);
        }
    }
    // No Add or Replace: the unchanged messages and folders are not sent again.
    EXPECT_EQ(kinds, (std::multiset<std::string>{"DELETE", "MOVE"}));
}

// The phone's items wait for one flush per message, but every one of them is in the Maildir
// (cur/, whole) before the message carrying its Status leaves.
TEST_F(EmailSession, ThePhonesItemsAreInTheMaildirBeforeTheirStatusesLeave) {
    drop(".Work", "root1", PlainMessage("root note", "In the root.\r\n", kReceivedHeader));
    std::vector<std::vector<std::string>> storedAtSend;
    // Called on each PC send, with its argument ignored, to take a snapshot of .Work's messages at
    // that moment.
    onSend = [&](int) { storedAtSend.push_back(messagesIn(".Work")); };
    ASSERT_EQ(runSession(201, "00000000T000000Z", "A1",
                         [&](PhoneMessage& m) {
                             m.add("P1", EmailObject(PlainMessage("first from the phone")));
                             m.add("P2", EmailObject(PlainMessage("second from the phone")));
                         }),
              1);
    // One snapshot per message the PC sent, so the indexes of the two lists line up.
    ASSERT_EQ(storedAtSend.size(), phone->sent().size());
    bool checked = false;
    // Only the first PC message carrying Add statuses is checked.
    for (size_t i = 0; i < phone->sent().size() && !checked; ++i) {
        if (keelson::testing::statusesOf(phone->sent()[i], "Add").empty())
            continue;
        checked = true;
        std::set<std::string> subjects;
        for (const std::string& text : storedAtSend[i])
            subjects.insert(mailtest::ReadWithGMime(text).subject);
        // At that send both phone items are already readable in .Work beside the root note.
        EXPECT_EQ(subjects, (std::set<std::string>{"root note", "first from the phone", "second from the phone"}));
    }
    EXPECT_TRUE(checked);
    EXPECT_EQ(addStatuses().at("P2"), 201);
    // Nothing is left behind in tmp/ once the session ends.
    EXPECT_TRUE(std::filesystem::is_empty(m_maildir / ".Work" / "tmp"));
}

}  // namespace
