// CmAdaptor against a scripted connection manager: what it asks of the port, in which order,
// and how each failure reaches the OBEX layer as 0.
#include "platform/suite/cm_adaptor.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

namespace {

using namespace platform::suite;

// What the port was asked, and what it answers next.
struct Script {
    // The shared log every scripted object appends to, the destructors' "release" entries
    // included. Tests compare it to prove the exact order of calls.
    std::vector<std::string> calls;
    // Returned by every Acquire. A test sets it to make acquiring fail.
    SuiteResult acquire = kSuiteOk;
    // Returned by every Write. A test can change it mid-run so that a later write fails.
    SuiteResult write = kSuiteOk;
    std::deque<std::vector<uint8_t>> chunks;  // Read answers these, then kSuiteTimedOut
    // Collects the bytes of every Write, whatever that write returns.
    std::vector<uint8_t> written;
    // Counts every GetPort call, including calls for unknown connection ids.
    int bindCalls = 0;
};

// Each call logs its name with the length and timeout it received. The destructor logs "release
// port", which shows when the adaptor drops its port.
class ScriptedPort : public ICmPort {
public:
    explicit ScriptedPort(Script& s) : m_s(s) {}
    ~ScriptedPort() override { m_s.calls.push_back("release port"); }
    SuiteResult Write(const uint8_t* data, uint32_t length, uint32_t timeoutMs) override {
        m_s.calls.push_back("write " + std::to_string(length) + " " + std::to_string(timeoutMs));
        m_s.written.insert(m_s.written.end(), data, data + length);
        return m_s.write;
    }
    // Hands out whole chunks whatever length was asked, so an over-long chunk reaches the adaptor
    // unchanged. An empty queue answers kSuiteTimedOut, standing for a phone gone quiet.
    SuiteResult Read(std::vector<uint8_t>* chunk, uint32_t length, uint32_t) override {
        m_s.calls.push_back("read " + std::to_string(length));
        if (m_s.chunks.empty())
            return kSuiteTimedOut;
        *chunk = m_s.chunks.front();
        m_s.chunks.pop_front();
        return kSuiteOk;
    }
    SuiteResult Acquire(uint32_t timeoutMs) override {
        m_s.calls.push_back("acquire " + std::to_string(timeoutMs));
        return m_s.acquire;
    }
    SuiteResult Unacquire() override {
        m_s.calls.push_back("unacquire");
        return kSuiteOk;
    }
    // Answers "4096" whatever property is asked for.
    SuiteResult GetProperty(const std::string& name, std::string* value) override {
        m_s.calls.push_back("property " + name);
        *value = "4096";
        return kSuiteOk;
    }

private:
    Script& m_s;
};

// Knows only connection 7. Its destructor's log entry shows when the adaptor lets its client go.
class ScriptedClient : public ICmClient {
public:
    explicit ScriptedClient(Script& s) : m_s(s) {}
    ~ScriptedClient() override { m_s.calls.push_back("release client"); }
    SuiteResult GetConnectionIds(std::vector<int32_t>* ids) override {
        *ids = {7};
        return kSuiteOk;
    }
    // Every call is counted before the id is checked, so a failed bind still shows in bindCalls.
    SuiteResult GetPort(int32_t connectionId, uint32_t, std::unique_ptr<ICmPort>* port) override {
        ++m_s.bindCalls;
        if (connectionId != 7)
            return kSuiteNoConnection;
        *port = std::make_unique<ScriptedPort>(m_s);
        return kSuiteOk;
    }
    SuiteResult GetIdentity(int32_t, std::string* identity) override {
        *identity = "SyncML";
        return kSuiteOk;
    }

private:
    Script& m_s;
};

// Each CreateClient gives a fresh ScriptedClient, and all of them log into the same Script.
class ScriptedManager : public IConnectionManager {
public:
    explicit ScriptedManager(Script& s) : m_s(s) {}
    SuiteResult CreateClient(uint32_t, std::unique_ptr<ICmClient>* client) override {
        *client = std::make_unique<ScriptedClient>(m_s);
        return kSuiteOk;
    }

private:
    Script& m_s;
};

// Before Bind, the adaptor returns 0 and nothing is logged or asked for a port. GetPort is never
// called, acquiring is not even attempted.
TEST(CmAdaptorTest, BeforeBindNothingReachesTheManager) {
    Script s;
    ScriptedManager manager(s);
    CmAdaptor adaptor(&manager);
    uint8_t byte = 0;
    EXPECT_EQ(adaptor.Write(&byte, 1), 0);
    EXPECT_EQ(adaptor.Read(&byte, 1), 0);
    std::string value;
    EXPECT_EQ(adaptor.GetProperty("TXMTU", &value), 0);
    EXPECT_TRUE(s.calls.empty());
    EXPECT_EQ(s.bindCalls, 0);
}

// The cast selects the constructor taking a manager pointer. Without a manager, usable() is false
// and every call, Bind included, returns 0.
TEST(CmAdaptorTest, WithoutAManagerEveryCallFails) {
    CmAdaptor adaptor(static_cast<IConnectionManager*>(nullptr));
    EXPECT_FALSE(adaptor.usable());
    EXPECT_EQ(adaptor.Bind(7), 0);
    uint8_t byte = 0;
    EXPECT_EQ(adaptor.Write(&byte, 1), 0);
    EXPECT_EQ(adaptor.Read(&byte, 1), 0);
    std::vector<int32_t> ids;
    EXPECT_EQ(adaptor.GetConnectionIds(&ids), 0);
}

TEST(CmAdaptorTest, WriteTakesThePortWritesAndGivesItBack) {
    Script s;
    ScriptedManager manager(s);
    {
        CmAdaptor adaptor(&manager);
        ASSERT_EQ(adaptor.Bind(7), 1);
        const uint8_t bytes[] = {0x80, 0x00, 0x07, 0x10, 0x00, 0xff, 0xfe};
        EXPECT_EQ(adaptor.Write(bytes, sizeof bytes), 1);
        EXPECT_EQ(s.written, std::vector<uint8_t>(bytes, bytes + sizeof bytes));
        // From here on every write fails, yet the expected log still shows unacquire.
        s.write = kSuiteLineFailed;
        EXPECT_EQ(adaptor.Write(bytes, 1), 0);
    }
    // Each Write is acquire, write, unacquire with the default 5000 ms. The port is given back
    // even when the write failed.
    const std::vector<std::string> expected = {"acquire 5000", "write 7 5000", "unacquire",    "acquire 5000",
                                               "write 1 5000", "unacquire",    "release port", "release client"};
    EXPECT_EQ(s.calls, expected);
}

TEST(CmAdaptorTest, APortNotAcquiredInTimeFailsWithoutTouchingThePhone) {
    Script s;
    s.acquire = kSuiteTimedOut;
    s.chunks = {{1, 2, 3}};
    ScriptedManager manager(s);
    // Option fields are set with a designated initializer, and the 20 ms shows up in the log.
    CmAdaptor adaptor(&manager, CmAdaptorOptions{.acquireTimeoutMs = 20});
    ASSERT_EQ(adaptor.Bind(7), 1);
    uint8_t buffer[3] = {};
    EXPECT_EQ(adaptor.Write(buffer, 3), 0);
    EXPECT_EQ(adaptor.Read(buffer, 3), 0);
    const std::vector<std::string> expected = {"acquire 20", "acquire 20"};
    // A failed acquire returns 0 before touching the port, and nothing needs unacquiring.
    EXPECT_EQ(s.calls, expected);  // no write, no read, nothing to give back
}

// Chunks, what the adaptor asks for each time, and whether the read succeeds.
TEST(CmAdaptorTest, ReadDeliversExactlyTheLengthAskedFor) {
    // reads lists the expected "read N" entries in order.
    struct Case {
        const char* name;
        std::deque<std::vector<uint8_t>> chunks;
        int result;
        std::vector<std::string> reads;
    };
    // Each follow-up read asks for what is still missing: 5, then 3 after 2 bytes, then 2 after
    // one more. An empty chunk repeats the same request. Any overshoot fails, and so does a
    // timeout before 5 bytes arrive.
    const Case cases[] = {
        {"one chunk", {{1, 2, 3, 4, 5}}, 1, {"read 5"}},
        {"three chunks", {{1, 2}, {3}, {4, 5}}, 1, {"read 5", "read 3", "read 2"}},
        {"an empty chunk on the way", {{1, 2}, {}, {3, 4, 5}}, 1, {"read 5", "read 3", "read 3"}},
        {"chunks adding up to more", {{1, 2, 3}, {4, 5, 6}}, 0, {"read 5", "read 2"}},
        {"one chunk longer than asked", {{1, 2, 3, 4, 5, 6}}, 0, {"read 5"}},
        {"the phone goes quiet", {{1, 2}}, 0, {"read 5", "read 3"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Script s;
        s.chunks = c.chunks;
        ScriptedManager manager(s);
        CmAdaptor adaptor(&manager);
        ASSERT_EQ(adaptor.Bind(7), 1);
        // Index 5 is a sentinel that catches any byte written past the requested 5, including from
        // an over-long chunk.
        uint8_t buffer[6] = {0, 0, 0, 0, 0, 0xAA};
        EXPECT_EQ(adaptor.Read(buffer, 5), c.result);
        EXPECT_EQ(buffer[5], 0xAA);  // nothing past the length
        if (c.result == 1) {
            EXPECT_EQ(std::vector<uint8_t>(buffer, buffer + 5), (std::vector<uint8_t>{1, 2, 3, 4, 5}));
        }
        std::vector<std::string> reads;
        // rfind with position 0 is a starts-with test, picking out the read entries.
        for (const std::string& call : s.calls) {
            if (call.rfind("read", 0) == 0)
                reads.push_back(call);
        }
        EXPECT_EQ(reads, c.reads);
        EXPECT_EQ(s.calls.front(), "acquire 5000");
        // The last entry is unacquire on success and failure alike, so the port is never left
        // held.
        EXPECT_EQ(s.calls.back(), "unacquire");  // given back on success and failure alike
    }
}

TEST(CmAdaptorTest, BindAgainGivesUpThePreviousPort) {
    Script s;
    ScriptedManager manager(s);
    CmAdaptor adaptor(&manager);
    ASSERT_EQ(adaptor.Bind(7), 1);
    // Connection 8 is unknown to the client, so this bind fails.
    EXPECT_EQ(adaptor.Bind(8), 0);  // no such connection
    EXPECT_FALSE(adaptor.bound());
    // The only entry is "release port": neither bind logged anything, the old port was dropped,
    // and the client was kept.
    ASSERT_EQ(s.calls.size(), 1u);
    EXPECT_EQ(s.calls[0], "release port");
    std::string value;
    // After a failed rebind, binding to a known connection works again.
    ASSERT_EQ(adaptor.Bind(7), 1);
    EXPECT_EQ(adaptor.GetProperty("TXMTU", &value), 1);
    EXPECT_EQ(value, "4096");
}

}  // namespace
