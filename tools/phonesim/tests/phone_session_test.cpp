// Whole sessions between the real engine (CKeelson12 + CDbCoupler over an in-memory data
// source) and the phone client over its store on disk, wired by the in-process transport.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "mailstore/coupler/db_coupler.h"
#include "mailstore/coupler/testing/memory_db_action.h"
#include "platform/win/testing/scoped_root.h"
#include "syncml/engine/device_profile.h"
#include "syncml/engine/keelson12.h"
#include "tools/phonesim/email_objects.h"
#include "tools/phonesim/in_process_transport.h"
#include "tools/phonesim/phone_client.h"
#include "tools/phonesim/phone_store.h"

namespace {

namespace fs = std::filesystem;
using phonesim::ItemKind;
using phonesim::PhoneClient;
using phonesim::PhoneClientOptions;
using phonesim::PhoneStore;
using phonesim::SessionOutcome;
using phonesim::StoreItem;

// The engine registers the PC data source under this URI, and kPhoneFolder names the phone
// datastore whose items every helper below reads back from the store.
constexpr const char* kPcUri = "./Email";
constexpr const char* kPhoneFolder = "Inbox";

// Headers end in CRLF and the subject line is followed by "\r\n", which phoneTree, phoneLuid and
// pcGuid rely on when they cut or match "Subject: <subject>\r\n"; a subject containing CRLF would
// break those lookups.
std::string mime(const std::string& subject, const std::string& body) {
    return "From: a@example.org\r\nTo: b@example.org\r\nSubject: " + subject + "\r\n\r\n" + body + "\r\n";
}

// The wire object the PC's data source holds for a message.
std::string pcMessage(const std::string& subject, const std::string& body = "hello") {
    // Both flags are set so that FirstSlowSyncFillsAnEmptyPhoneParentsFirst can check they come
    // through on the phone's stored flags unchanged.
    phonesim::MessageFlags flags;
    flags.read = true;
    flags.received = "20240102T030405Z";
    return phonesim::EncodeEmailObject(mime(subject, body), flags);
}

// The message text inside a PC item's e-mail object.
std::string pcMime(const MemoryDbAction& source, const std::string& guid) {
    phonesim::EmailObject object;
    // EXPECT rather than ASSERT, so a failed decode still returns the empty mime of a default
    // object; the caller's comparison then fails as well, and the GUID is printed.
    EXPECT_TRUE(phonesim::DecodeEmailObject(source.ContentOf(guid), &object).ok()) << guid;
    return object.mime;
}

// Records the size and first byte of every phone answer the engine receives.
class RecordingTransport : public phonesim::InProcessTransport {
public:
    using InProcessTransport::InProcessTransport;
    // The base transport does the work, and only a nonzero result (a delivered answer) is
    // recorded; a zero-length answer records 0 as its first byte. The encoding test reads
    // firstBytes and the chunking test bounds every entry of sizes.
    int Receive(uint8_t* buffer, uint32_t bufferSize, uint32_t* length) override {
        const int ok = InProcessTransport::Receive(buffer, bufferSize, length);
        if (ok != 0) {
            sizes.push_back(*length);
            firstBytes.push_back(*length > 0 ? buffer[0] : 0);
        }
        return ok;
    }
    std::vector<uint32_t> sizes;
    std::vector<uint8_t> firstBytes;
};

// The store and the PC source outlive each runSession call, while the client and transport are
// rebuilt per session. Only what the store and source hold, plus whatever the engine persists
// itself, carries from one session to the next.
class PhoneSession : public ::testing::Test {
protected:
    void SetUp() override {
        std::random_device rd;
        // A random suffix gives each test its own phone directory under the scoped root.
        phoneDir = root.path() / ("phone-" + std::to_string(rd()));
        reopen();
        // The Inbox folder must exist before any session, and inboxLuid is the parent that
        // phone-side additions to the top folder use.
        ASSERT_TRUE(store->EnsureFolderPath(kPhoneFolder, &inboxLuid).ok());
    }

    // The old store is destroyed before the same directory is opened again. Tests call this after
    // hand edits or a stopped session so the state is read back from disk.
    void reopen() {
        store.reset();
        ASSERT_TRUE(PhoneStore::Open(phoneDir, &store).ok());
    }

    // One session; `hook` may stop the engine or drop a message (see InProcessTransport).
    int runSession(std::function<bool(CKeelson12&, int)> hook = {}) {
        // The profile is rebuilt each session, so the wbxml member decides the encoding of the
        // next run only.
        CDeviceProfile profile;
        profile.m_strOwnCredential = "pc:secret";
        profile.m_bWBXML = wbxml ? 1 : 0;
        CDbCoupler coupler;
        coupler.SetDeviceProfile(&profile, "Mail");
        coupler.SetDbAction(&source);
        // The client is built from options at this point, so a change to options.maxMsgSize or
        // options.syncTypes made before a call takes effect in that session.
        client = std::make_unique<PhoneClient>(*store, options);
        transport = std::make_unique<RecordingTransport>(*client);
        CKeelson12 engine;
        // The hook receives the engine and the delivery number n, and its boolean is returned to
        // the transport as the result of beforeDelivery.
        if (hook) {
            transport->beforeDelivery = [&](int n) { return hook(engine, n); };
        }
        engine.SetDeviceProfile(&profile);
        engine.RegisterCommunicaton(transport.get());
        engine.RegisterSyncItem(&coupler, nullptr, kPcUri, remoteUri);
        engine.SetSyncType(SYNC_TWO_WAY);
        // Tests treat 1 as a finished session and 0 as one that failed or was stopped.
        return engine.SyncProcess();
    }

    // This is the first datastore result of the most recent client; at(0) throws if the session
    // produced none.
    const phonesim::DatastoreResult& inbox() const { return client->result().datastores.at(0); }

    // Phone items by path, messages as "path=subject-line".
    std::set<std::string> phoneTree() const {
        // Folders appear as "path/"; a message appears as its parent path, "=", and its subject.
        // For example, a message at "Inbox/Work/Deep/<luid>" with subject "deep" gives
        // "Inbox/Work/Deep=deep". Being a set, equal entries collapse into one.
        std::set<std::string> out;
        for (const StoreItem& item : store->DatastoreItems(kPhoneFolder)) {
            if (item.kind == ItemKind::kFolder) {
                out.insert(item.path + "/");
            } else {
                std::string text;
                EXPECT_TRUE(store->ReadMessage(item.luid, &text).ok());
                // The offset 9 is the length of "Subject: ", so the substring runs from just after
                // it up to the next CRLF.
                const size_t s = text.find("Subject: ");
                out.insert(item.path.substr(0, item.path.rfind('/')) + "=" +
                           text.substr(s + 9, text.find("\r\n", s) - s - 9));
            }
        }
        return out;
    }

    // The phone's message in `folderPath` whose subject is `subject`.
    std::string phoneLuid(const std::string& subject) const {
        // The match includes the trailing CRLF, so "deep" does not match "deep two". The first
        // match wins, and an empty result is what the tests read as "not on the phone".
        for (const StoreItem& item : store->DatastoreItems(kPhoneFolder)) {
            std::string text;
            if (item.kind == ItemKind::kMessage && store->ReadMessage(item.luid, &text).ok() &&
                text.find("Subject: " + subject + "\r\n") != std::string::npos) {
                return item.luid;
            }
        }
        return {};
    }

    // The PC item whose message has `subject`, searched below `parent`.
    std::string pcGuid(const std::string& subject, const std::string& parent = "ROOT") const {
        // The search is depth-first; a child whose content starts with "<Folder>" is a folder and
        // is searched recursively. It returns the first message whose MIME holds the subject line,
        // or empty.
        for (const std::string& child : source.ChildrenOf(parent)) {
            if (source.ContentOf(child).find("<Folder>") == 0) {
                if (std::string found = pcGuid(subject, child); !found.empty()) {
                    return found;
                }
                continue;
            }
            phonesim::EmailObject object;
            if (phonesim::DecodeEmailObject(source.ContentOf(child), &object).ok() &&
                object.mime.find("Subject: " + subject + "\r\n") != std::string::npos) {
                return child;
            }
        }
        return {};
    }

    // Two nested folders and four messages, six items in all: ROOT has m1 and Work, Work has m2
    // and Deep, and Deep has m3 and m4.
    void fillPc() {
        source.AddFolder("ROOT", "Work");
        source.AddFolder("Work", "Deep");
        source.AddMessage("ROOT", "m1", pcMessage("top"));
        source.AddMessage("Work", "m2", pcMessage("work"));
        source.AddMessage("Deep", "m3", pcMessage("deep"));
        source.AddMessage("Deep", "m4", pcMessage("deep two"));
    }

    platform::testing::ScopedZelRoot root;
    fs::path phoneDir;
    std::unique_ptr<PhoneStore> store;
    std::string inboxLuid;
    MemoryDbAction source{"ROOT"};
    PhoneClientOptions options;
    // FirstSlowSyncFillsAnEmptyPhoneParentsFirst overrides this with "/Inbox" to show that the
    // leading-slash form reaches the same folder.
    std::string remoteUri = kPhoneFolder;  // how the PC names the phone's folder
    bool wbxml = false;
    std::unique_ptr<PhoneClient> client;
    std::unique_ptr<RecordingTransport> transport;
};

// Six adds is the two folders plus the four messages from fillPc; the nested folders can only
// exist if each parent was created before its content.
TEST_F(PhoneSession, FirstSlowSyncFillsAnEmptyPhoneParentsFirst) {
    remoteUri = "/Inbox";  // the folder description's form of the path
    fillPc();
    ASSERT_EQ(runSession(), 1) << client->result().error;
    EXPECT_EQ(client->result().outcome, SessionOutcome::kCompleted);
    EXPECT_EQ(inbox().alert, 201);
    EXPECT_EQ(inbox().fromPc.added, 6);
    EXPECT_EQ(inbox().failedFromPc, 0);
    EXPECT_EQ(phoneTree(), (std::set<std::string>{"Inbox/Work/", "Inbox/Work/Deep/", "Inbox=top", "Inbox/Work=work",
                                                  "Inbox/Work/Deep=deep", "Inbox/Work/Deep=deep two"}));
    // On disk: one directory per folder, one .eml per message.
    EXPECT_TRUE(fs::is_directory(phoneDir / "Inbox/Work/Deep"));
    const std::string luid = phoneLuid("deep");
    EXPECT_TRUE(fs::is_regular_file(phoneDir / "Inbox/Work/Deep" / (luid + ".eml")));
    EXPECT_TRUE(store->Find(luid)->flags.read);
    EXPECT_EQ(store->Find(luid)->flags.received, "20240102T030405Z");
    // The PC learnt every LUID through the Map.
    CDbCoupler files;
    files.SetDeviceProfile(nullptr, "Mail");
    files.SetDeviceID(phonesim::PhoneClientOptions{}.deviceId);
    files.LoadChangelog();
    EXPECT_EQ(files.GetLuidFromGuid("m3"), luid);
    // A completed session leaves both anchors set; the stopped-session test relies on these values
    // not moving.
    EXPECT_FALSE(store->Anchors(kPhoneFolder).phoneLast.empty());
    EXPECT_FALSE(store->Anchors(kPhoneFolder).pcLast.empty());
}

// The parameter selects the encoding: false runs XML and true runs WBXML.
class PhoneSessionEncodings : public PhoneSession, public ::testing::WithParamInterface<bool> {};

TEST_P(PhoneSessionEncodings, TwoWayCarriesEveryChangeTypeBothWays) {
    wbxml = GetParam();
    fillPc();
    // Doomed, d1 and m6 exist before the first session, so both sides hold them when the second
    // session deletes them.
    source.AddFolder("ROOT", "Doomed");
    source.AddMessage("Doomed", "d1", pcMessage("doomed"));
    source.AddMessage("Work", "m6", pcMessage("phone deletes"));
    // The first session is a slow sync (201); the second should be a normal two-way sync (200)
    // because the anchors now match.
    ASSERT_EQ(runSession(), 1) << client->result().error;

    // The PC: replace, move, delete a message, add one, delete a folder with its content.
    source.Touch("m1", pcMessage("top edited"));
    source.Relocate("m2", "Deep");
    source.Remove("m3");
    source.AddMessage("Work", "m5", pcMessage("new on pc"));
    source.Remove("Doomed");
    // The phone: add, replace, move, delete messages, add a folder.
    std::string workLuid = store->FindFolder("Inbox/Work")->luid;
    std::string newFolder;
    ASSERT_TRUE(store->AddFolder(workLuid, "Phone made", &newFolder).ok());
    std::string added;
    ASSERT_TRUE(store->AddMessage(newFolder, mime("new on phone", "x"), {}, &added).ok());
    phonesim::MessageFlags flags;
    flags.read = true;
    flags.flagged = true;
    ASSERT_TRUE(store->ReplaceMessage(phoneLuid("deep two"), mime("deep two edited", "y"), flags).ok());
    ASSERT_TRUE(store->Move(phoneLuid("top"), workLuid).ok());
    ASSERT_TRUE(store->Delete(phoneLuid("phone deletes")).ok());

    ASSERT_EQ(runSession(), 1) << client->result().error;
    EXPECT_EQ(client->result().outcome, SessionOutcome::kCompleted);
    EXPECT_EQ(inbox().alert, 200);
    // An XML answer starts with '<' and a WBXML answer does not, so each first byte shows which
    // encoding the phone used.
    for (uint8_t first : transport->firstBytes) {
        EXPECT_EQ(first == '<', !wbxml) << "the phone answers in the PC's encoding";
    }
    // The phone's changes on the PC.
    EXPECT_EQ(inbox().toPc.added, 2);
    EXPECT_EQ(inbox().toPc.replaced, 1);
    EXPECT_EQ(inbox().toPc.moved, 1);
    EXPECT_EQ(inbox().toPc.deleted, 1);
    EXPECT_EQ(inbox().failedToPc, 0);
    const std::string fromPhone = pcGuid("new on phone");
    ASSERT_FALSE(fromPhone.empty());
    // The folder item's content carries its name, and its parent is Work, the phone folder's
    // parent.
    EXPECT_EQ(source.ContentOf(source.ParentOf(fromPhone)).find("Phone made") != std::string::npos, true);
    EXPECT_EQ(source.ParentOf(source.ParentOf(fromPhone)), "Work");
    EXPECT_EQ(pcMime(source, "m4"), mime("deep two edited", "y"));
    EXPECT_EQ(source.ParentOf("m1"), "Work");
    EXPECT_FALSE(source.Has("m6"));
    // The PC's changes on the phone.
    EXPECT_EQ(inbox().fromPc.added, 1);
    EXPECT_EQ(inbox().fromPc.replaced, 1);
    EXPECT_EQ(inbox().fromPc.moved, 1);
    // Removing Doomed counts as one deletion; d1 inside it is not counted on its own. Added is m5,
    // replaced is m1 and moved is m2.
    EXPECT_EQ(inbox().fromPc.deleted, 2);  // a message, and a folder with its content
    EXPECT_EQ(inbox().failedFromPc, 0);
    // The message "top" was moved on the phone and edited on the PC; both changes survive as
    // "Inbox/Work=top edited".
    EXPECT_EQ(phoneTree(),
              (std::set<std::string>{"Inbox/Work/", "Inbox/Work/Deep/", "Inbox/Work/Phone made/",
                                     "Inbox/Work=top edited", "Inbox/Work/Deep=work", "Inbox/Work/Deep=deep two edited",
                                     "Inbox/Work=new on pc", "Inbox/Work/Phone made=new on phone"}));
    EXPECT_FALSE(fs::exists(phoneDir / "Inbox/Doomed"));

    // In step: the next session moves nothing either way.
    ASSERT_EQ(runSession(), 1) << client->result().error;
    // With both sides in step, a third two-way session moves nothing.
    EXPECT_EQ(inbox().toPc.total() + inbox().fromPc.total(), 0);
    EXPECT_EQ(inbox().alert, 200);
}

// The lambda gives the instances readable names, Xml and Wbxml.
INSTANTIATE_TEST_SUITE_P(XmlAndWbxml, PhoneSessionEncodings, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Wbxml" : "Xml"; });

TEST_F(PhoneSession, LargeMessagesCrossInChunksBothWays) {
    // 6000 bytes per phone message is far below the 40000-byte body, so each big object must be
    // split into chunks.
    options.maxMsgSize = 6000;
    std::string bigBody;
    // Lines are added until the body reaches at least 40000 bytes, each line being roughly 27
    // characters.
    for (int i = 0; bigBody.size() < 40000; ++i) {
        bigBody += "line " + std::to_string(i) + " of a long message\r\n";
    }
    source.AddFolder("ROOT", "Work");
    source.AddMessage("Work", "big", pcMessage("big from pc", bigBody));
    source.AddMessage("Work", "small", pcMessage("small from pc"));
    ASSERT_EQ(runSession(), 1) << client->result().error;
    // Three adds: the Work folder and both messages.
    EXPECT_EQ(inbox().fromPc.added, 3);
    std::string text;
    ASSERT_TRUE(store->ReadMessage(phoneLuid("big from pc"), &text).ok());
    EXPECT_EQ(text, mime("big from pc", bigBody));

    std::string luid;
    ASSERT_TRUE(
        store->AddMessage(store->FindFolder("Inbox/Work")->luid, mime("big from phone", bigBody + "!"), {}, &luid)
            .ok());
    ASSERT_TRUE(store->AddMessage(inboxLuid, mime("small from phone", "s"), {}, &luid).ok());
    ASSERT_EQ(runSession(), 1) << client->result().error;
    // Work already exists from the first session, so only the two messages count as adds.
    EXPECT_EQ(inbox().toPc.added, 2);
    const std::string guid = pcGuid("big from phone");
    ASSERT_FALSE(guid.empty());
    EXPECT_EQ(pcMime(source, guid), mime("big from phone", bigBody + "!"));
    EXPECT_EQ(source.ParentOf(guid), "Work");
    // The transport is rebuilt per session, so sizes holds only the second session's phone
    // answers, and each must respect the 6000-byte limit.
    EXPECT_GT(transport->sizes.size(), 8u) << "the object needed several messages";
    for (uint32_t size : transport->sizes) {
        EXPECT_LE(size, options.maxMsgSize);
    }
}

TEST_F(PhoneSession, AStoppedSessionKeepsAnchorsAndTheNextOneIsSlowAndLosesNothing) {
    fillPc();
    ASSERT_EQ(runSession(), 1) << client->result().error;
    // The anchors of the completed session are kept to show that the stopped session leaves them
    // untouched.
    const phonesim::DatastoreAnchors before = store->Anchors(kPhoneFolder);

    source.AddMessage("ROOT", "late", pcMessage("late from pc"));
    std::string luid;
    ASSERT_TRUE(store->AddMessage(inboxLuid, mime("late from phone", "z"), {}, &luid).ok());
    // The engine is stopped when its fourth message (its first changes) is on its way.
    EXPECT_EQ(runSession([](CKeelson12& engine, int n) {
                  // With n counted from 0, n == 3 is the fourth delivery. Returning true still
                  // lets that message through.
                  if (n == 3) {
                      engine.StopCommunication();
                  }
                  return true;
              }),
              0);
    // An aborted session writes no anchors, so both stay as they were.
    EXPECT_EQ(client->result().outcome, SessionOutcome::kAborted);
    EXPECT_EQ(store->Anchors(kPhoneFolder).phoneLast, before.phoneLast);
    EXPECT_EQ(store->Anchors(kPhoneFolder).pcLast, before.pcLast);

    // Reopening loads the store from disk, as a fresh process would after the stop.
    reopen();
    ASSERT_EQ(runSession(), 1) << client->result().error;
    // The stopped session left the two sides' anchors out of step, so the phone asks for a slow
    // sync.
    EXPECT_EQ(inbox().alert, 201) << "anchors no longer match: slow";
    // Both new messages are on both sides, once.
    EXPECT_FALSE(pcGuid("late from phone").empty());
    EXPECT_FALSE(phoneLuid("late from pc").empty());
    std::multiset<std::string> subjects;
    for (const std::string& line : phoneTree()) {
        subjects.insert(line);
    }
    // Eight entries: two folders, the four fillPc messages and one late message from each side.
    EXPECT_EQ(phoneTree().size(), 8u);
    int pcMessages = 0;
    std::function<void(const std::string&)> count = [&](const std::string& parent) {
        for (const std::string& child : source.ChildrenOf(parent)) {
            if (source.ContentOf(child).find("<Folder>") == 0) {
                count(child);
            } else {
                ++pcMessages;
            }
        }
    };
    count("ROOT");
    // Six messages: fillPc's four plus the two late ones, so the slow sync duplicated nothing.
    EXPECT_EQ(pcMessages, 6);
}

TEST_F(PhoneSession, HandEditsBetweenSessionsAreChanges) {
    fillPc();
    ASSERT_EQ(runSession(), 1) << client->result().error;
    // A user drops a file in and deletes another by hand.
    { std::ofstream(phoneDir / "Inbox/Work/dropped.eml") << mime("dropped in", "by hand"); }
    // Messages are stored as "<luid>.eml", so this removes "top" (the PC's m1) behind the store's
    // back.
    fs::remove(phoneDir / "Inbox" / (phoneLuid("top") + ".eml"));
    reopen();
    ASSERT_EQ(runSession(), 1) << client->result().error;
    EXPECT_EQ(inbox().toPc.added, 1);
    EXPECT_EQ(inbox().toPc.deleted, 1);
    // Deleting "top" on the phone removed m1 on the PC.
    EXPECT_FALSE(source.Has("m1"));
    EXPECT_EQ(source.ParentOf(pcGuid("dropped in")), "Work");
}

TEST_F(PhoneSession, OneWayFromThePhoneSendsButTakesNothing) {
    fillPc();
    ASSERT_EQ(runSession(), 1) << client->result().error;
    source.AddMessage("ROOT", "pc2", pcMessage("stays on pc"));
    std::string luid;
    ASSERT_TRUE(store->AddMessage(inboxLuid, mime("goes to pc", "1"), {}, &luid).ok());
    // Sync types are keyed by phone folder and read when the next client is built.
    options.syncTypes[kPhoneFolder] = SYNC_ONE_WAY_FROM_CLIENT;
    ASSERT_EQ(runSession(), 1) << client->result().error;
    EXPECT_EQ(client->result().outcome, SessionOutcome::kCompleted);
    // 202 is one-way from the client: the phone's message goes to the PC, and the PC's "stays on
    // pc" never reaches the phone.
    EXPECT_EQ(inbox().alert, 202);
    EXPECT_EQ(inbox().toPc.added, 1);
    EXPECT_EQ(inbox().fromPc.total(), 0);
    EXPECT_TRUE(phoneLuid("stays on pc").empty());
}

TEST_F(PhoneSession, RefreshAndOneWayFromThePcRunAsAsked) {
    struct Case {
        SYNC_SYNC_TYPE type;
        int alert;
        bool phoneKeepsItsOwn;  // the message only the phone had survives on the phone
        bool pcGetsPhoneItem;   // ... and reaches the PC
        bool phoneGetsPcItem;   // the message only the PC had reaches the phone
    };
    // 203 is refresh from the client, 204 one-way from the server and 205 refresh from the server;
    // only 205 drops the phone's own message.
    const std::vector<Case> cases = {
        {SYNC_REFRESH_FROM_CLIENT, 203, true, true, false},
        {SYNC_ONE_WAY_FROM_SERVER, 204, true, false, true},
        {SYNC_REFRESH_FROM_SERVER, 205, false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.alert);
        // Assigning in place keeps the source's address, which each session's coupler receives.
        source = MemoryDbAction{"ROOT"};
        fillPc();
        // The store is closed before its directory is removed, then rebuilt empty with a fresh
        // Inbox.
        store.reset();
        fs::remove_all(phoneDir);
        reopen();
        ASSERT_TRUE(store->EnsureFolderPath(kPhoneFolder, &inboxLuid).ok());
        // Clearing the sync types lets the setup session run with the default sync type before the
        // case's own type is applied.
        options.syncTypes.clear();
        ASSERT_EQ(runSession(), 1) << client->result().error;

        source.AddMessage("ROOT", "pcOnly", pcMessage("only on pc"));
        std::string luid;
        ASSERT_TRUE(store->AddMessage(inboxLuid, mime("only on phone", "p"), {}, &luid).ok());
        options.syncTypes[kPhoneFolder] = c.type;
        ASSERT_EQ(runSession(), 1) << client->result().error;
        EXPECT_EQ(client->result().outcome, SessionOutcome::kCompleted);
        EXPECT_EQ(inbox().alert, c.alert);
        EXPECT_EQ(!phoneLuid("only on phone").empty(), c.phoneKeepsItsOwn);
        EXPECT_EQ(!pcGuid("only on phone").empty(), c.pcGetsPhoneItem);
        EXPECT_EQ(!phoneLuid("only on pc").empty(), c.phoneGetsPcItem);
        // Whatever was on both sides before is there once, on both sides.
        EXPECT_FALSE(phoneLuid("deep two").empty());
        EXPECT_FALSE(pcGuid("deep two").empty());
        // Counting in a set yields only 0 or 1, so this checks that "deep" is present.
        EXPECT_EQ(phoneTree().count("Inbox/Work/Deep=deep"), 1u);
    }
}

TEST_F(PhoneSession, PcInputNeverLeavesTheStoreFolder) {
    // Folder names are the data source's GUIDs here: each one tries to escape or to hide.
    const std::vector<std::string> bad = {"..", "../escaped", "a/b", ".phonesim", std::string(300, 'n'), "back\\slash"};
    for (const std::string& name : bad) {
        source.AddFolder("ROOT", name);
    }
    source.AddFolder("ROOT", "Fine");
    ASSERT_EQ(runSession(), 1) << client->result().error;
    // Every bad name counts as one failure, and only Fine is created.
    EXPECT_EQ(inbox().failedFromPc, static_cast<int>(bad.size()));
    EXPECT_EQ(phoneTree(), (std::set<std::string>{"Inbox/Fine/"}));
    EXPECT_FALSE(fs::exists(phoneDir / "escaped"));
    EXPECT_FALSE(fs::exists(phoneDir.parent_path() / "escaped"));
    // The store's own index file is still a regular file, so the ".phonesim" folder name did not
    // replace or hide it.
    EXPECT_TRUE(fs::is_regular_file(phoneDir / ".phonesim/index"));
}

TEST_F(PhoneSession, ADatastoreOutsideTheStoreIsRefused) {
    PhoneClient phone(*store, options);
    phonesim::InProcessTransport pipe(phone);
    CDeviceProfile profile;
    profile.m_bWBXML = 0;
    CDbCoupler coupler;
    coupler.SetDeviceProfile(&profile, "Mail");
    coupler.SetDbAction(&source);
    CKeelson12 engine;
    engine.SetDeviceProfile(&profile);
    engine.RegisterCommunicaton(&pipe);
    // The remote URI climbs out of the store, so the client must refuse the datastore: the session
    // fails and nothing appears beside the phone directory.
    engine.RegisterSyncItem(&coupler, nullptr, kPcUri, "../outside");
    EXPECT_EQ(engine.SyncProcess(), 0);
    EXPECT_EQ(phone.result().outcome, SessionOutcome::kFailed);
    EXPECT_FALSE(fs::exists(phoneDir.parent_path() / "outside"));
}

}  // namespace
