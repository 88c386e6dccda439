// A Maildir that cannot be read is a failure, never an empty folder: hierarchy and contents
// tables, message look-ups and folder ids each fail with the reason in words.
#include <gtest/gtest.h>

#include <cerrno>

#include "platform/mapi/tests/store_fixture.h"
#include "platform/win/atomic_file.h"

namespace mapi {
namespace {

using platform::testing::FaultRule;
using platform::testing::FsCall;
using testing::StoreFixture;

class MapiListingFailure : public StoreFixture {
protected:
    void SetUp() override {
        StoreFixture::SetUp();
        drop("", "1.M1P1.host:2,S", "Subject: in the inbox\r\n\r\nx");
        drop(".Work", "2.M2P1.host:2,S", "Subject: at work\r\n\r\ny");
        std::filesystem::create_directories(m_maildir / ".Work" / "new");
        m_message = contents(*openPath("Inbox\\Work")).at(0);
    }

    std::string m_message;  // the entry id of the message in Work
};

TEST_F(MapiListingFailure, EveryUnreadablePartFailsWithItsReason) {
    struct Case {
        const char* name;
        FaultRule fault;
        const char* inReason;  // a part of the path the reason must name
    };
    const Case cases[] = {
        {"the Maildir's folder list", FaultRule::Fail(FsCall::kListFolder, EIO, "/Maildir", 0), "Maildir"},
        {"a folder's cur/", FaultRule::Fail(FsCall::kListFolder, EACCES, ".Work/cur", 0), ".Work/cur"},
        {"a folder's new/", FaultRule::Fail(FsCall::kListFolder, EIO, ".Work/new", 0), ".Work/new"},
        {"a folder's id", FaultRule::Fail(FsCall::kReadFile, EIO, ".Work/zelwork-folder-id", 0), "zelwork-folder-id"},
        {"a folder's cur/ looked at", FaultRule::Fail(FsCall::kStat, EACCES, ".Work/cur", 0), ".Work/cur"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        relogOn();  // nothing remembered from the last case
        std::unique_ptr<Folder> inbox;
        std::unique_ptr<Folder> work;
        ASSERT_EQ(m_store->OpenFolder(findPath("Inbox"), 0, inbox), S_OK);
        ASSERT_EQ(m_store->OpenFolder(findPath("Inbox\\Work"), 0, work), S_OK);
        // The id file rewritten (same id, another file): the store reads it again.
        const std::filesystem::path idFile = m_maildir / ".Work" / "zelwork-folder-id";
        std::string id;
        ASSERT_TRUE(platform::ReadWholeFile(idFile, id).ok());
        ASSERT_TRUE(platform::WriteFileAtomically(idFile, id).ok());
        m_files.addFault(c.fault);
        std::unique_ptr<Table> hierarchy;
        std::unique_ptr<Table> contents;
        const HRESULT listed = inbox->GetHierarchyTable(0, hierarchy);
        const HRESULT read = work->GetContentsTable(0, contents);
        EXPECT_TRUE(FAILED(listed) || FAILED(read)) << "an empty table reads as everything deleted";
        const HRESULT failed = FAILED(listed) ? listed : read;
        Folder& failedFolder = FAILED(listed) ? *inbox : *work;
        EXPECT_NE(failed, MAPI_E_NOT_FOUND);
        MAPIERROR error;
        ASSERT_EQ(failedFolder.GetLastError(failed, 0, error), S_OK);
        EXPECT_NE(error.lpszError.find(c.inReason), std::string::npos) << error.lpszError;
        m_files.clearFaults();
    }
}

TEST_F(MapiListingFailure, AMessageThatCannotBeLookedAtIsNotAMissingOne) {
    relogOn();
    m_files.addFault(FaultRule::Fail(FsCall::kStatAt, EACCES, ".Work/cur/2.M2P1", 0));
    m_files.addFault(FaultRule::Fail(FsCall::kStat, EACCES, ".Work/cur/2.M2P1", 0));
    std::unique_ptr<Message> message;
    const HRESULT opened = m_store->OpenMessage(m_message, 0, message);
    EXPECT_TRUE(FAILED(opened));
    EXPECT_NE(opened, MAPI_E_NOT_FOUND);
    m_files.clearFaults();

    std::filesystem::remove(m_maildir / ".Work" / "cur" / "2.M2P1.host:2,S");
    EXPECT_EQ(m_store->OpenMessage(m_message, 0, message), MAPI_E_NOT_FOUND) << "gone is gone";
}

}  // namespace
}  // namespace mapi
