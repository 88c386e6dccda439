/*
 * Drives the toolkit instance API in both the WBXML and XML encodings. The tests build outgoing
 * messages command by command and read them from the workspace, or feed encoded messages in and
 * check which callbacks run. Every callback records its name in the Recorder registered as user
 * data, frees the element it receives, and can return a chosen error to test aborts. The fixture
 * starts the engine and one instance before each test and ends both afterwards, and a separate
 * lifecycle test checks nesting of init and terminate and the workspace budget.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/smllib/sml_toolkit.h"
#include "platform/smllib/testing/sample_messages.h"

namespace {

// Records the callbacks in the order they run; the elements are released as the callback
// owner must.
struct Recorder {
    std::vector<std::string> calls;
    Ret_t failOn = SML_ERR_OK;  // returned by the callback named in failAt
    std::string failAt;

    // The element is freed before the result is chosen, so it is released even on the call that
    // returns failOn; end callbacks pass nullptr.
    Ret_t record(const std::string& name, void* element) {
        calls.push_back(name);
        smlFreeProtoElement(element);
        // Only the callback whose name equals failAt returns failOn; an empty failAt matches none
        // of the recorded names.
        return name == failAt ? failOn : SML_ERR_OK;
    }
};

// Recovers the Recorder that SetUp registered with smlSetUserData.
Recorder* rec(VoidPtr_t user) {
    return static_cast<Recorder*>(user);
}

SmlCallbacks_t recordingCallbacks() {
    // Value-initialised so that every callback not assigned below stays null.
    SmlCallbacks_t cb{};
    cb.startMessageFunc = [](InstanceID_t, VoidPtr_t u, SmlSyncHdrPtr_t h) { return rec(u)->record("start", h); };
    cb.endMessageFunc = [](InstanceID_t, VoidPtr_t u, Boolean_t final) {
        // The final flag picks the recorded name, so tests can tell the end of a final message
        // apart.
        return rec(u)->record(final ? "end final" : "end", nullptr);
    };
    cb.startSyncFunc = [](InstanceID_t, VoidPtr_t u, SmlSyncPtr_t e) { return rec(u)->record("Sync", e); };
    cb.endSyncFunc = [](InstanceID_t, VoidPtr_t u) { return rec(u)->record("/Sync", nullptr); };
    cb.startSequenceFunc = [](InstanceID_t, VoidPtr_t u, SmlSequencePtr_t e) { return rec(u)->record("Sequence", e); };
    cb.endSequenceFunc = [](InstanceID_t, VoidPtr_t u) { return rec(u)->record("/Sequence", nullptr); };
    cb.addCmdFunc = [](InstanceID_t, VoidPtr_t u, SmlAddPtr_t e) { return rec(u)->record("Add", e); };
    cb.alertCmdFunc = [](InstanceID_t, VoidPtr_t u, SmlAlertPtr_t e) { return rec(u)->record("Alert", e); };
    cb.deleteCmdFunc = [](InstanceID_t, VoidPtr_t u, SmlDeletePtr_t e) { return rec(u)->record("Delete", e); };
    cb.getCmdFunc = [](InstanceID_t, VoidPtr_t u, SmlGetPtr_t e) { return rec(u)->record("Get", e); };
    cb.putCmdFunc = [](InstanceID_t, VoidPtr_t u, SmlPutPtr_t e) { return rec(u)->record("Put", e); };
    cb.mapCmdFunc = [](InstanceID_t, VoidPtr_t u, SmlMapPtr_t e) { return rec(u)->record("Map", e); };
    cb.resultsCmdFunc = [](InstanceID_t, VoidPtr_t u, SmlResultsPtr_t e) { return rec(u)->record("Results", e); };
    cb.statusCmdFunc = [](InstanceID_t, VoidPtr_t u, SmlStatusPtr_t e) { return rec(u)->record("Status", e); };
    cb.replaceCmdFunc = [](InstanceID_t, VoidPtr_t u, SmlReplacePtr_t e) { return rec(u)->record("Replace", e); };
    cb.moveCmdFunc = [](InstanceID_t, VoidPtr_t u, SmlMovePtr_t e) { return rec(u)->record("Move", e); };
    // Copy, Exec, Search and Atomic stay unset, as the engine leaves them.
    return cb;
}

class ToolkitTest : public ::testing::TestWithParam<SmlEncoding_t> {
protected:
    // The instance workspace size; SetUp gives the engine 4096 bytes more than this.
    static constexpr MemSize_t kWorkspace = 64 * 1024;

    void SetUp() override {
        // The engine budget is larger than the instance workspace, since an instance that asks for
        // more than the budget is refused, as WorkspaceBudgetAndNesting shows.
        SmlOptions_t options{nullptr, kWorkspace + 4096};
        ASSERT_EQ(smlInit(&options), SML_ERR_OK);
        SmlCallbacks_t callbacks = recordingCallbacks();
        // The encoding comes from the test parameter; const_cast lets the string literal fill a
        // non-const char pointer field.
        SmlInstanceOptions_t instanceOptions{GetParam(), kWorkspace, const_cast<char*>("Workspace")};
        ASSERT_EQ(smlInitInstance(&callbacks, &instanceOptions, nullptr, &m_id), SML_ERR_OK);
        // This must follow smlInitInstance, which sets m_id.
        ASSERT_EQ(smlSetUserData(m_id, &m_recorder), SML_ERR_OK);
    }

    void TearDown() override {
        EXPECT_EQ(smlTerminateInstance(m_id), SML_ERR_OK);
        EXPECT_EQ(smlTerminate(), SML_ERR_OK);
        smlLibDeleteAllMemoryNode();
    }

    // Builds a message with the command calls, the way the engine does.
    void buildReply(int adds, size_t addSize) {
        // In the sample, body[0] is the Status and body[1] the Sync with its Add children; the
        // calls below follow that order between start and end.
        SmlMessage sample = smllib::testing::syncWithAdds(adds, addSize);
        ASSERT_EQ(smlStartMessageExt(m_id, sample.header, SML_VERS_1_2), SML_ERR_OK);
        ASSERT_EQ(smlStatusCmd(m_id, sample.body[0].as<SmlStatus_t>()), SML_ERR_OK);
        ASSERT_EQ(smlStartSync(m_id, sample.body[1].as<SmlSync_t>()), SML_ERR_OK);
        for (SmlCommand& add : sample.body[1].children) {
            ASSERT_EQ(smlAddCmd(m_id, add.as<SmlAdd_t>()), SML_ERR_OK);
        }
        ASSERT_EQ(smlEndSync(m_id), SML_ERR_OK);
        // The 1 marks the message as final.
        ASSERT_EQ(smlEndMessage(m_id, 1), SML_ERR_OK);
    }

    std::string readOutgoing() {
        MemPtr_t position = nullptr;
        MemSize_t used = 0;
        // The lock returns the start of the encoded bytes and their count; unlocking with the full
        // count marks everything as read.
        EXPECT_EQ(smlLockReadBuffer(m_id, &position, &used), SML_ERR_OK);
        std::string bytes(reinterpret_cast<char*>(position), static_cast<size_t>(used));
        EXPECT_EQ(smlUnlockReadBuffer(m_id, used), SML_ERR_OK);
        return bytes;
    }

    void feed(const std::string& bytes) {
        MemPtr_t position = nullptr;
        MemSize_t room = 0;
        ASSERT_EQ(smlLockWriteBuffer(m_id, &position, &room), SML_ERR_OK);
        // Fails the test instead of overrunning when the message is larger than the room the lock
        // reports.
        ASSERT_LE(static_cast<MemSize_t>(bytes.size()), room);
        std::memcpy(position, bytes.data(), bytes.size());
        ASSERT_EQ(smlUnlockWriteBuffer(m_id, static_cast<MemSize_t>(bytes.size())), SML_ERR_OK);
    }

    // Stays kSmlNoInstance until smlInitInstance sets it.
    InstanceID_t m_id = kSmlNoInstance;
    Recorder m_recorder;
};

TEST_P(ToolkitTest, OutgoingMessageDecodesToWhatWasBuilt) {
    buildReply(3, 500);
    const std::string bytes = readOutgoing();
    SmlMessage decoded;
    ASSERT_EQ(smlDecodeMessage(bytes, decoded), SML_ERR_OK);
    std::string expected;
    ASSERT_EQ(smlEncodeMessage(smllib::testing::syncWithAdds(3, 500), GetParam(), expected), SML_ERR_OK);
    // Equal bytes show that the command-by-command calls and the whole-message encoder produce
    // identical output for the same sample.
    EXPECT_EQ(bytes, expected);
    // Starting at -1 means the check below passes only if the call writes the size.
    MemSize_t size = -1;
    ASSERT_EQ(smlGetOutgoingMessageSize(m_id, &size), SML_ERR_OK);
    EXPECT_EQ(size, 0);  // read in full: the workspace is free again
}

TEST_P(ToolkitTest, CallbacksRunOncePerCommandInMessageOrder) {
    std::string bytes;
    ASSERT_EQ(smlEncodeMessage(smllib::testing::kitchenSink(), GetParam(), bytes), SML_ERR_OK);
    feed(bytes);
    ASSERT_EQ(smlProcessData(m_id, SML_ALL_COMMANDS), SML_ERR_OK);
    // The order follows the kitchenSink body. The Add inside Atomic is still reported because its
    // own callback is set, while the Atomic start and end leave no entry.
    const std::vector<std::string> expected = {
        "start",    "Status", "Results",
        "Alert",    "Sync",   "Replace",
        "Delete",   "Move",   "Add" /* inside Atomic, whose own callbacks are unset */,
        "Sequence", "Delete", "/Sequence",
        "/Sync",    "Get",    "end"};
    EXPECT_EQ(m_recorder.calls, expected);
    EXPECT_EQ(smlProcessData(m_id, SML_ALL_COMMANDS), SML_ERR_NO_DATA);  // consumed
}

TEST_P(ToolkitTest, NonzeroCallbackResultAbortsAndIsReturned) {
    std::string bytes;
    ASSERT_EQ(smlEncodeMessage(smllib::testing::clientInit(), GetParam(), bytes), SML_ERR_OK);
    feed(bytes);
    m_recorder.failAt = "Alert";
    // Any nonzero result from a callback should come back unchanged from smlProcessData.
    m_recorder.failOn = 0x4001;
    EXPECT_EQ(smlProcessData(m_id, SML_ALL_COMMANDS), 0x4001);
    // Processing stops right after Alert: Put came before it, and nothing after it is recorded,
    // not even the end callback.
    EXPECT_EQ(m_recorder.calls, (std::vector<std::string>{"start", "Put", "Alert"}));
    // The next message starts clean.
    m_recorder.calls.clear();
    m_recorder.failAt.clear();
    feed(bytes);
    EXPECT_EQ(smlProcessData(m_id, SML_ALL_COMMANDS), SML_ERR_OK);
    // "end final" as the last entry shows that the second pass reached the end of the message.
    EXPECT_EQ(m_recorder.calls.back(), "end final");
}

TEST_P(ToolkitTest, OneCommandPerCallInStepMode) {
    std::string bytes;
    ASSERT_EQ(smlEncodeMessage(smllib::testing::serverAlert(), GetParam(), bytes), SML_ERR_OK);
    feed(bytes);
    // SML_FIRST_COMMAND runs the header callback and only the first command; SML_NEXT_COMMAND then
    // reaches the end of the message.
    ASSERT_EQ(smlProcessData(m_id, SML_FIRST_COMMAND), SML_ERR_OK);
    EXPECT_EQ(m_recorder.calls, (std::vector<std::string>{"start", "Alert"}));
    ASSERT_EQ(smlProcessData(m_id, SML_NEXT_COMMAND), SML_ERR_OK);
    EXPECT_EQ(m_recorder.calls.back(), "end final");
}

TEST_P(ToolkitTest, CommandThatDoesNotFitIsRefusedAndMessageStaysIntact) {
    // 30 Adds of 5 KiB each come to about 150 KiB, far more than the 64 KiB workspace, so the loop
    // must reach the limit.
    SmlMessage sample = smllib::testing::syncWithAdds(30, 5 * 1024);
    ASSERT_EQ(smlStartMessageExt(m_id, sample.header, SML_VERS_1_2), SML_ERR_OK);
    ASSERT_EQ(smlStartSync(m_id, sample.body[1].as<SmlSync_t>()), SML_ERR_OK);
    int written = 0;
    Ret_t result = SML_ERR_OK;
    MemSize_t before = 0;
    for (SmlCommand& add : sample.body[1].children) {
        // The size is read before each Add, so after the refused one, before holds the size just
        // before that attempt.
        ASSERT_EQ(smlGetOutgoingMessageSize(m_id, &before), SML_ERR_OK);
        result = smlAddCmd(m_id, add.as<SmlAdd_t>());
        if (result != SML_ERR_OK)
            break;
        ++written;
    }
    EXPECT_EQ(result, SML_ERR_WORKSPACE_FULL);
    // Several Adds must fit before the limit, since six of 5 KiB are well under 64 KiB.
    EXPECT_GT(written, 5);
    MemSize_t after = 0;
    ASSERT_EQ(smlGetOutgoingMessageSize(m_id, &after), SML_ERR_OK);
    // Equal sizes show that the refused command left no partial bytes behind.
    EXPECT_EQ(after, before);
    ASSERT_EQ(smlEndSync(m_id), SML_ERR_OK);
    ASSERT_EQ(smlEndMessage(m_id, 1), SML_ERR_OK);
    const std::string bytes = readOutgoing();
    EXPECT_LE(static_cast<MemSize_t>(bytes.size()), kWorkspace);
    SmlMessage decoded;
    ASSERT_EQ(smlDecodeMessage(bytes, decoded), SML_ERR_OK);
    // No Status was written, so body[0] is the Sync, and its children are exactly the Adds that
    // were accepted.
    EXPECT_EQ(decoded.body[0].children.size(), static_cast<size_t>(written));
}

// A command whose data this encoding cannot carry (XML: control bytes, bytes that are not
// UTF-8) is refused alone: the message stays intact and later commands are written.
TEST_P(ToolkitTest, CommandTheEncodingCannotCarryIsRefusedAlone) {
    SmlMessage sample = smllib::testing::syncWithAdds(3, 200);
    auto* bad = sample.body[1].children[1].as<SmlAdd_t>();
    smlFreePcdata(bad->itemList->item->data);
    // This data holds a byte that is not valid UTF-8 and a control byte; the XML encoding refuses
    // it while WBXML accepts it.
    const std::string latin1 = "N:M\xfcller;;\x01";
    bad->itemList->item->data = smlBytes2Pcdata(SML_PCDATA_CDATA, latin1.data(), static_cast<long>(latin1.size()));
    ASSERT_EQ(smlStartMessageExt(m_id, sample.header, SML_VERS_1_2), SML_ERR_OK);
    ASSERT_EQ(smlStartSync(m_id, sample.body[1].as<SmlSync_t>()), SML_ERR_OK);
    std::vector<Ret_t> results;
    for (SmlCommand& add : sample.body[1].children)
        results.push_back(smlAddCmd(m_id, add.as<SmlAdd_t>()));
    ASSERT_EQ(smlEndSync(m_id), SML_ERR_OK);
    ASSERT_EQ(smlEndMessage(m_id, 1), SML_ERR_OK);
    const bool xml = GetParam() == SML_XML;
    // Only the second Add fails, and only under XML; the third still succeeds after it.
    EXPECT_EQ(results, (std::vector<Ret_t>{SML_ERR_OK, xml ? SML_ERR_ENCODE : SML_ERR_OK, SML_ERR_OK}));
    SmlMessage decoded;
    ASSERT_EQ(smlDecodeMessage(readOutgoing(), decoded), SML_ERR_OK);
    EXPECT_EQ(decoded.body[0].children.size(), xml ? 2u : 3u);
}

TEST_P(ToolkitTest, CallsOutOfOrderAreRefused) {
    SmlMessage sample = smllib::testing::serverAlert();
    auto* alert = sample.body[0].as<SmlAlert_t>();
    EXPECT_EQ(smlAlertCmd(m_id, alert), SML_ERR_INVALID_STATE);  // no message started
    EXPECT_EQ(smlEndMessage(m_id, 1), SML_ERR_INVALID_STATE);
    ASSERT_EQ(smlStartMessageExt(m_id, sample.header, SML_VERS_1_2), SML_ERR_OK);
    // A second start while a message is open is refused, and so is ending a Sync that was never
    // started.
    EXPECT_EQ(smlStartMessageExt(m_id, sample.header, SML_VERS_1_2), SML_ERR_INVALID_STATE);
    EXPECT_EQ(smlEndSync(m_id), SML_ERR_INVALID_STATE);
    ASSERT_EQ(smlAlertCmd(m_id, alert), SML_ERR_OK);
    ASSERT_EQ(smlEndMessage(m_id, 1), SML_ERR_OK);
    MemPtr_t position = nullptr;
    MemSize_t used = 0;
    ASSERT_EQ(smlLockReadBuffer(m_id, &position, &used), SML_ERR_OK);
    // A second read lock while one is already held is refused.
    EXPECT_EQ(smlLockReadBuffer(m_id, &position, &used), SML_ERR_BUFFER_LOCKED);
    // Unlocking more bytes than the lock reported is a parameter error.
    EXPECT_EQ(smlUnlockReadBuffer(m_id, used + 1), SML_ERR_WRONG_PARAM);
    // kSmlNoInstance as the instance is reported as wrong usage.
    EXPECT_EQ(smlProcessData(kSmlNoInstance, SML_ALL_COMMANDS), SML_ERR_WRONG_USAGE);
}

TEST_P(ToolkitTest, UndecodableInputFailsProcessing) {
    // A truncated document fails with SML_ERR_DECODE before any callback runs, including the
    // header callback.
    feed("<SyncML><SyncHdr>");
    EXPECT_EQ(smlProcessData(m_id, SML_ALL_COMMANDS), SML_ERR_DECODE);
    EXPECT_TRUE(m_recorder.calls.empty());
}

INSTANTIATE_TEST_SUITE_P(Encodings, ToolkitTest, ::testing::Values(SML_WBXML, SML_XML),
                         [](const auto& info) { return std::string(info.param == SML_WBXML ? "Wbxml" : "Xml"); });

TEST(ToolkitLifecycleTest, WorkspaceBudgetAndNesting) {
    SmlCallbacks_t callbacks{};
    // This requests 10000 bytes, more than the 8000-byte engine budget given below.
    SmlInstanceOptions_t big{SML_WBXML, 10000, nullptr};
    InstanceID_t id = 0;
    // Before smlInit, any instance request fails.
    EXPECT_EQ(smlInitInstance(&callbacks, &big, nullptr, &id), SML_ERR_NOT_INITIALIZED);
    SmlOptions_t options{nullptr, 8000};
    ASSERT_EQ(smlInit(&options), SML_ERR_OK);
    EXPECT_EQ(smlInitInstance(&callbacks, &big, nullptr, &id), SML_ERR_NOT_ENOUGH_SPACE);
    // A refused request leaves id set to kSmlNoInstance.
    EXPECT_EQ(id, kSmlNoInstance);
    ASSERT_EQ(smlInit(&options), SML_ERR_OK);  // a second engine
    // After the second smlInit, the same 10000-byte request succeeds.
    ASSERT_EQ(smlInitInstance(&callbacks, &big, nullptr, &id), SML_ERR_OK);
    EXPECT_EQ(smlTerminate(), SML_ERR_OK);
    // The first terminate is accepted, but this one is refused while the instance lives. Once the
    // instance is gone, terminate succeeds again, and a further call reports that the engine is
    // not initialized.
    EXPECT_EQ(smlTerminate(), SML_ERR_WRONG_USAGE);  // an instance still lives
    EXPECT_EQ(smlTerminateInstance(id), SML_ERR_OK);
    EXPECT_EQ(smlTerminate(), SML_ERR_OK);
    EXPECT_EQ(smlTerminate(), SML_ERR_NOT_INITIALIZED);
}

}  // namespace
