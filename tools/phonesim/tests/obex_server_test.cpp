// The phone's OBEX server front against libopenobex's client (the peer), against clients that
// send what no OBEX client should, and against our own client over a pseudo-terminal.
#include "tools/phonesim/obex_server.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <openobex/obex.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/obex/fd_obex_transport.h"
#include "platform/obex/obex_session.h"
#include "platform/win/testing/scoped_root.h"
#include "tools/phonesim/phone_store.h"

// libopenobex keeps a small allocation per file-descriptor transport that OBEX_Cleanup does not
// free; it is the peer's, not ours, so LeakSanitizer is told to look past it.
extern "C" const char* __lsan_default_suppressions() {
    // LeakSanitizer reads this suppression list. The pattern matches leaks whose stack passes
    // through the library.
    return "leak:libopenobex.so\n";
}

namespace phonesim {
namespace {

using namespace platform::obex;

// Answers every SyncML message with the message itself, and has one named object.
class EchoBackend : public IObexServerBackend {
public:
    // Counts and keeps every message, refused ones included. "refuse" yields kError and leaves
    // `reply` untouched; anything else is echoed back.
    ProcessOutcome ProcessSyncMessage(std::string_view message, std::string* reply) override {
        ++messages;
        lastMessage = std::string(message);
        if (message == "refuse")
            return ProcessOutcome::kError;
        *reply = std::string(message);
        return ProcessOutcome::kReply;
    }
    // Tests expect exactly one EndSync per served link, whether or not any message arrived.
    void EndSync() override { ++ends; }
    // Only kFolderInfoName is known. Any other name returns false, which the hostile "unknown
    // name" case expects to see answered as not found.
    bool GetNamedObject(std::string_view name, std::string* body) override {
        if (name != kFolderInfoName)
            return false;
        *body = folderInfo;
        return true;
    }
    std::string folderInfo = "<Folder><Name>/</Name><Folder><Name>Inbox</Name><Received/></Folder></Folder>";
    std::string lastMessage;
    int messages = 0;
    int ends = 0;
};

// The server serving one end of a socket pair on a thread of its own.
class ServedLink {
public:
    // m_serverSide is set before the thread starts, because the thread's lambda dereferences it.
    // clientFd is the other end of the pair, for the client to own.
    ServedLink(IObexServerBackend& backend, ObexServerOptions options) : m_server(backend, options) {
        int fds[2];
        EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
        clientFd = fds[0];
        m_serverSide = std::make_unique<FdObexTransport>(fds[1]);
        m_thread = std::thread([this] { end = m_server.Serve(*m_serverSide); });
    }
    // Joining here keeps the serving thread from outliving m_server and m_serverSide, which it
    // uses.
    ~ServedLink() { join(); }
    // Tests call this to wait for Serve to return before reading `end`.
    void join() {
        if (m_thread.joinable())
            m_thread.join();
    }
    int clientFd = -1;  // handed to the client, which closes it
    // Written by the serving thread. It is read only after join().
    ServeEnd end = ServeEnd::kLinkClosed;
    const ObexServer& server() const { return m_server; }

private:
    ObexServer m_server;
    std::unique_ptr<FdObexTransport> m_serverSide;
    std::thread m_thread;
};

// libopenobex's client, driven one request at a time.
class OpenObexClient {
public:
    // The same descriptor serves for reading and writing. The user data lets the static callback
    // find this object, and the MTU is set in both directions.
    OpenObexClient(int fd, uint16_t mtu) {
        m_handle = OBEX_Init(OBEX_TRANS_FD, &OpenObexClient::onEvent, 0);
        OBEX_SetUserData(m_handle, this);
        OBEX_SetTransportMTU(m_handle, mtu, mtu);
        FdOBEX_TransportSetup(m_handle, fd, fd, 0);
    }
    ~OpenObexClient() { OBEX_Cleanup(m_handle); }  // closes the descriptor

    int Connect(const std::string& target) {
        obex_object_t* object = OBEX_ObjectNew(m_handle, OBEX_CMD_CONNECT);
        addBytes(object, OBEX_HDR_TARGET, target);
        return run(object);
    }
    // The Type header carries a trailing NUL. The Length header announces the whole body up front,
    // and the library splits the Body across packets of the set MTU.
    int Put(const std::string& type, const std::string& body) {
        obex_object_t* object = OBEX_ObjectNew(m_handle, OBEX_CMD_PUT);
        addConnection(object);
        addBytes(object, OBEX_HDR_TYPE, type + '\0');
        obex_headerdata_t length;
        length.bq4 = static_cast<uint32_t>(body.size());
        OBEX_ObjectAddHeader(m_handle, object, OBEX_HDR_LENGTH, length, 4, 0);
        addBytes(object, OBEX_HDR_BODY, body);
        return run(object);
    }
    // The name goes out as big-endian UTF-16 by putting a zero before each byte, which fits ASCII
    // names only; "ab" becomes 00 61 00 62 00 00. An empty name or type leaves its header out
    // entirely.
    int Get(const std::string& name, const std::string& type) {
        obex_object_t* object = OBEX_ObjectNew(m_handle, OBEX_CMD_GET);
        addConnection(object);
        if (!name.empty()) {
            std::vector<uint8_t> unicode;
            for (char c : name) {
                unicode.push_back(0);
                unicode.push_back(static_cast<uint8_t>(c));
            }
            unicode.push_back(0);
            unicode.push_back(0);
            obex_headerdata_t value;
            value.bs = unicode.data();
            OBEX_ObjectAddHeader(m_handle, object, OBEX_HDR_NAME, value, static_cast<uint32_t>(unicode.size()), 0);
        }
        if (!type.empty())
            addBytes(object, OBEX_HDR_TYPE, type + '\0');
        return run(object);
    }
    int Disconnect() {
        obex_object_t* object = OBEX_ObjectNew(m_handle, OBEX_CMD_DISCONNECT);
        addConnection(object);
        return run(object);
    }

    // `who`, `body` and the connection id come from the answer to the last request. The id, once
    // set by Connect's answer, is added to every later request.
    std::string who;
    uint32_t connectionId = 0;
    bool hasConnectionId = false;
    std::string body;
    bool aborted = false;
    int cancelAtProgress = -1;  // cancels the request (Abort) at this progress event

private:
    // The size excludes any terminator; callers that need a NUL append it themselves.
    void addBytes(obex_object_t* object, uint8_t id, const std::string& bytes) {
        obex_headerdata_t value;
        value.bs = reinterpret_cast<const uint8_t*>(bytes.data());
        OBEX_ObjectAddHeader(m_handle, object, id, value, static_cast<uint32_t>(bytes.size()), 0);
    }
    // Nothing is sent before a Connect answer has supplied an id. The flag asks the library to
    // keep the header within one packet.
    void addConnection(obex_object_t* object) {
        if (!hasConnectionId)
            return;
        obex_headerdata_t value;
        value.bq4 = connectionId;
        OBEX_ObjectAddHeader(m_handle, object, OBEX_HDR_CONNECTION, value, 4, OBEX_FL_FIT_ONE_PACKET);
    }
    // Resets the per-request state, then pumps input with a 30-second wait until the callback
    // marks the request done. A failed send or an empty or failed wait gives -1. Otherwise the
    // response code is returned, which stays -1 after an abort, link error or parse error.
    int run(obex_object_t* object) {
        m_done = false;
        m_rsp = -1;
        m_progress = 0;
        aborted = false;
        body.clear();
        if (OBEX_Request(m_handle, object) < 0)
            return -1;
        while (!m_done) {
            if (OBEX_HandleInput(m_handle, 30) <= 0)
                return -1;
        }
        return m_rsp;
    }
    // A progress event counts toward cancelAtProgress. REQDONE records the response code and picks
    // Who, Connection and Body from the answer. Abort and errors end the wait with no code.
    static void onEvent(obex_t* handle, obex_object_t* object, int /*mode*/, int event, int /*cmd*/, int rsp) {
        auto* self = static_cast<OpenObexClient*>(OBEX_GetUserData(handle));
        switch (event) {
            case OBEX_EV_PROGRESS:
                // The counter starts from 0 and is incremented first, so cancelAtProgress 10
                // cancels on the tenth event, and -1 never matches.
                if (++self->m_progress == self->cancelAtProgress)
                    OBEX_CancelRequest(handle, 1);
                break;
            case OBEX_EV_REQDONE: {
                self->m_done = true;
                self->m_rsp = rsp;
                uint8_t id = 0;
                obex_headerdata_t value;
                uint32_t size = 0;
                while (OBEX_ObjectGetNextHeader(handle, object, &id, &value, &size)) {
                    if (id == OBEX_HDR_WHO)
                        self->who.assign(reinterpret_cast<const char*>(value.bs), size);
                    else if (id == OBEX_HDR_CONNECTION) {
                        self->connectionId = value.bq4;
                        self->hasConnectionId = true;
                    } else if (id == OBEX_HDR_BODY)
                        self->body.assign(reinterpret_cast<const char*>(value.bs), size);
                }
                break;
            }
            case OBEX_EV_ABORT:
                self->aborted = true;
                self->m_done = true;
                break;
            case OBEX_EV_LINKERR:
            case OBEX_EV_PARSEERR:
                self->m_done = true;
                self->m_rsp = -1;
                break;
            default:
                break;
        }
    }

    obex_t* m_handle = nullptr;
    bool m_done = false;
    int m_rsp = -1;
    int m_progress = 0;
};

// Builds deterministic pseudo-random bytes from the seed, so a sent body and its echo can be
// compared. The char cast keeps bits 16 to 23 of each state.
std::string pattern(size_t size, unsigned seed) {
    std::string s(size, '\0');
    for (size_t i = 0; i < size; ++i) {
        seed = seed * 1103515245u + 12345u;
        s[i] = static_cast<char>(seed >> 16);
    }
    return s;
}

// Runs every body size against every packet size on a fresh link. The server allows 2 MiB objects,
// so even the 1 MiB body is accepted. Each link sees five Puts, hence five messages and one
// EndSync.
TEST(ObexServerTest, OpenObexClientPutsAndGetsAcrossPacketSizes) {
    const size_t bodySizes[] = {1, 254, 4093, 65536, 1024 * 1024};
    const uint16_t packetSizes[] = {255, 4096, 65535};
    for (uint16_t packetSize : packetSizes) {
        SCOPED_TRACE("packet size " + std::to_string(packetSize));
        EchoBackend backend;
        ServedLink link(backend, ObexServerOptions{packetSize, 2u * 1024u * 1024u});
        OpenObexClient client(link.clientFd, packetSize);
        // The server must echo the SyncML target as Who and hand out a connection id for later
        // requests to carry.
        ASSERT_EQ(client.Connect(kSyncMLTarget), OBEX_RSP_SUCCESS);
        EXPECT_EQ(client.who, kSyncMLTarget);
        EXPECT_TRUE(client.hasConnectionId);
        for (size_t bodySize : bodySizes) {
            SCOPED_TRACE("body " + std::to_string(bodySize));
            const std::string message = pattern(bodySize, static_cast<unsigned>(bodySize));
            ASSERT_EQ(client.Put(kSyncMLWbxmlType, message), OBEX_RSP_SUCCESS);
            ASSERT_EQ(client.Get("", kSyncMLWbxmlType), OBEX_RSP_SUCCESS);
            // EXPECT_TRUE(==) keeps a mismatching megabyte out of the failure message; only the
            // size received is printed.
            EXPECT_TRUE(client.body == message) << "got " << client.body.size() << " bytes";
        }
        // A Get by name alone, with no type, returns the backend's folder description.
        ASSERT_EQ(client.Get(kFolderInfoName, ""), OBEX_RSP_SUCCESS);
        EXPECT_EQ(client.body, backend.folderInfo);
        EXPECT_EQ(client.Disconnect(), OBEX_RSP_SUCCESS);
        link.join();
        EXPECT_EQ(link.end, ServeEnd::kDisconnected);
        EXPECT_EQ(backend.messages, 5);
        EXPECT_EQ(backend.ends, 1);
    }
}

// With 1024-byte packets, a 200 KiB Put spans many packets, so cancelling at the tenth progress
// event interrupts it midway.
TEST(ObexServerTest, OpenObexClientAbortsAPutMidway) {
    EchoBackend backend;
    ServedLink link(backend, ObexServerOptions{1024, 2u * 1024u * 1024u});
    OpenObexClient client(link.clientFd, 1024);
    ASSERT_EQ(client.Connect(kSyncMLTarget), OBEX_RSP_SUCCESS);
    client.cancelAtProgress = 10;
    // The result is ignored; only `aborted` matters here.
    client.Put(kSyncMLWbxmlType, pattern(200 * 1024, 7));
    EXPECT_TRUE(client.aborted);
    client.cancelAtProgress = -1;
    // libopenobex reports the abort before the server's answer to it has arrived, so the
    // answers that follow are not matched to our requests here; what the server did is read
    // once it has ended.
    (void)client.Put(kSyncMLXmlType, "<SyncML/>");
    (void)client.Disconnect();
    link.join();
    // The half-sent message never reached the phone; the next one went through whole.
    EXPECT_EQ(backend.messages, 1);
    EXPECT_EQ(backend.lastMessage, "<SyncML/>");
    EXPECT_EQ(link.end, ServeEnd::kDisconnected);
}

// A client writing raw bytes: after Connect, each case sends its request and expects the
// server's answer code (0 = no answer) and how Serve ends.
struct HostileClient {
    const char* what;
    bool connectFirst;
    std::vector<uint8_t> request;
    uint8_t answer;
    ServeEnd end;
};

std::vector<uint8_t> encoded(ObexPacket packet) {
    return packet.Encode();
}

// A final Put whose Length header declares `length` while its only body is one byte in
// End-of-Body. This lets a case announce an object beyond the limit, or stand for a Put sent
// before any Connect.
ObexPacket putWithLength(uint32_t length) {
    ObexPacket put(kOpPut | kFinalBit);
    put.AddBytes(kHdrType, std::string(kSyncMLWbxmlType) + '\0');
    put.AddQuad(kHdrLength, length);
    put.AddBytes(kHdrEndOfBody, "x");
    return put;
}

ObexPacket named(uint8_t code, std::string_view name) {
    ObexPacket p(code);
    p.AddText(kHdrName, name);
    return p;
}

// Uses the Connect layout and offers 1024-byte packets, matching the 1024 limit used to read
// answers below.
ObexPacket connectTo(std::string_view target) {
    ObexPacket p(kOpConnect, PacketLayout::kConnect);
    p.maxPacketSize = 1024;
    p.AddBytes(kHdrTarget, target);
    return p;
}

// Each case gets a fresh server with a 64 KiB object limit, optionally connects first, then writes
// raw bytes and reads the answer when one is expected. The backend must never see a message, and
// EndSync must still run once.
TEST(ObexServerTest, AnswersHostileRequestsWithoutFollowingThem) {
    const HostileClient cases[] = {
        {"packet longer than announced", true, {0x82, 0xFF, 0xFF, 0x49}, kRspBadRequest, ServeEnd::kProtocolError},
        {"packet length below its prefix", true, {0x82, 0x00, 0x00}, kRspBadRequest, ServeEnd::kProtocolError},
        {"closes mid-packet", true, {0x82, 0x01, 0x00, 0x49, 0x00, 0xFD, 'a', 'b'}, 0, ServeEnd::kLinkClosed},
        {"header overruns its packet", true, {0x82, 0x00, 0x06, 0x49, 0x7F, 0xFF}, kRspBadRequest,
         ServeEnd::kLinkClosed},
        {"declared object beyond the limit", true, encoded(putWithLength(0xFFFFFFFF)), kRspEntityTooLarge,
         ServeEnd::kLinkClosed},
        {"Put before Connect", false, encoded(putWithLength(1)), kRspForbidden, ServeEnd::kLinkClosed},
        {"Get of an unknown name", true, encoded(named(kOpGet | kFinalBit, "telecom/pb.vcf")), kRspNotFound,
         ServeEnd::kLinkClosed},
        {"Connect to another service", false, encoded(connectTo("F9EC7BC4-953C-11D2-984E-525400DC9E09")),
         kRspServiceUnavailable, ServeEnd::kLinkClosed},
        {"Connect announcing packets below 255", false, {0x80, 0x00, 0x07, 0x10, 0x00, 0x00, 0x10},
         kRspBadRequest, ServeEnd::kLinkClosed},
        {"SetPath", true, {0x85, 0x00, 0x05, 0x02, 0x00}, kRspNotImplemented, ServeEnd::kLinkClosed},
    };
    for (const HostileClient& c : cases) {
        SCOPED_TRACE(c.what);
        EchoBackend backend;
        ServedLink link(backend, ObexServerOptions{1024, 64 * 1024});
        FdObexTransport client(link.clientFd);
        if (c.connectFirst) {
            const std::vector<uint8_t> connect = connectTo(kSyncMLTarget).Encode();
            ASSERT_EQ(client.Write(connect.data(), static_cast<uint32_t>(connect.size())), 1);
            std::vector<uint8_t> answer;
            ASSERT_TRUE(ObexPacket::Read(client, 1024, &answer).ok());
            // The hostile request must reach a server that accepted Connect, so that its rejection
            // comes from the request itself.
            ASSERT_EQ(answer[0], kRspSuccess);
        }
        ASSERT_EQ(client.Write(c.request.data(), static_cast<uint32_t>(c.request.size())), 1);
        if (c.answer != 0) {
            std::vector<uint8_t> answer;
            ASSERT_TRUE(ObexPacket::Read(client, 1024, &answer).ok());
            EXPECT_EQ(answer[0], c.answer);
        }
        // Shutdown lets a server still waiting for the next request see the link close. This is
        // why most cases end with kLinkClosed, while the two length cases end Serve on their own.
        client.Shutdown();
        link.join();
        EXPECT_EQ(link.end, c.end);
        EXPECT_EQ(backend.messages, 0);
        EXPECT_EQ(backend.ends, 1);
    }
}

// Serves the master side of a pseudo-terminal while our client opens the slave as a serial line.
// The client offers 4096 and the server 512, so the agreed size is the smaller, 512.
TEST(ObexServerTest, ServesOurClientOverAPseudoTerminal) {
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(master, 0);
    ASSERT_EQ(::grantpt(master), 0);
    ASSERT_EQ(::unlockpt(master), 0);
    // ptsname returns a static buffer, so its text is copied at once.
    const std::string slavePath = ::ptsname(master);
    std::unique_ptr<FdObexTransport> line;
    ASSERT_TRUE(FdObexTransport::OpenSerial(slavePath, &line).ok());

    EchoBackend backend;
    backend.folderInfo = pattern(100 * 1024, 9);  // every byte value, through a raw line
    ObexServer server(backend, ObexServerOptions{512, 1024 * 1024});
    FdObexTransport phoneSide(master);
    // Serve's result is ignored; this test checks only what the client gets.
    std::thread serving([&] { (void)server.Serve(phoneSide); });

    ObexSession session;
    session.SetTransport(line.get());
    session.SetMaxPacketSize(4096);
    ASSERT_TRUE(session.Connect("").ok());
    EXPECT_EQ(session.AgreedPacketSize(), 512);
    std::string info;
    ASSERT_TRUE(GetFolderInfo(session, &info).ok());
    EXPECT_TRUE(info == backend.folderInfo);
    EXPECT_TRUE(session.Disconnect().ok());
    serving.join();
}

// `phonesim serve` as a process, on each kind of line, answering our client once.
TEST(ObexServerTest, ServeCommandAnswersOnASocketAndOnAPseudoTerminal) {
    // The store is set up and closed before the child process opens the same folder. Its own
    // FolderDescription is the text the child must serve.
    platform::testing::ScopedZelRoot root;
    const std::string dir = (root.path() / "phone").string();
    std::string expected;
    {
        std::unique_ptr<PhoneStore> store;
        ASSERT_TRUE(PhoneStore::Open(dir, &store).ok());
        ASSERT_TRUE(store->EnsureFolderPath("Inbox/Work", nullptr).ok());
        expected = store->FolderDescription();
    }
    const std::string socketPath = (root.path() / "phone.sock").string();
    const std::vector<std::vector<std::string>> lines = {{"--socket", socketPath}, {"--pty"}};
    for (const std::vector<std::string>& line : lines) {
        SCOPED_TRACE(line[0]);
        // --once makes the process exit after one connection, so waitpid below returns.
        std::vector<std::string> args = {PHONESIM_EXE, "serve", dir};
        args.insert(args.end(), line.begin(), line.end());
        args.push_back("--once");
        std::vector<char*> argv;
        for (std::string& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        // The child's stdout goes to the pipe. The parent closes its write end so that reads see
        // end of file once the child exits.
        int out[2];
        ASSERT_EQ(::pipe(out), 0);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        pid_t pid = 0;
        ASSERT_EQ(::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ), 0);
        posix_spawn_file_actions_destroy(&actions);
        ::close(out[1]);
        FILE* output = ::fdopen(out[0], "r");
        char first[256] = {};
        ASSERT_NE(std::fgets(first, sizeof first, output), nullptr);  // "serving on LINE"
        std::string where(first);
        where = where.substr(where.find(" on ") + 4);
        where.pop_back();

        // The line's name is the text after " on " with the newline dropped. A pty is opened as a
        // serial line, and a socket is connected as a Unix socket.
        std::unique_ptr<FdObexTransport> link;
        ASSERT_TRUE((line[0] == "--pty" ? FdObexTransport::OpenSerial(where, &link)
                                         : FdObexTransport::ConnectUnix(where, &link))
                        .ok());
        ObexSession session;
        session.SetTransport(link.get());
        // 255 is the smallest packet size the server accepts; the hostile cases refuse a Connect
        // that offers less.
        session.SetMaxPacketSize(255);
        ASSERT_TRUE(session.Connect(kSyncMLTarget).ok());
        std::string info;
        ASSERT_TRUE(GetFolderInfo(session, &info).ok());
        EXPECT_EQ(info, expected);
        EXPECT_TRUE(session.Disconnect().ok());
        link.reset();

        char rest[512] = {};
        ASSERT_NE(std::fgets(rest, sizeof rest, output), nullptr);
        // The child's next output line must report that the connection ended through Disconnect.
        EXPECT_NE(std::string(rest).find("connection ended (disconnect)"), std::string::npos) << rest;
        std::fclose(output);
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        // With --once, the child must exit by itself with status 0.
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
}

}  // namespace
}  // namespace phonesim
