// Our client session against an OBEX server written with libopenobex (the peer), over one end
// of a socket pair each: Connect with the sync target, Put and Get of bodies from 1 byte to
// 1 MB across packet sizes, Abort midway.
#include <gtest/gtest.h>
#include <openobex/obex.h>
#include <sys/socket.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <string>
#include <thread>

#include "platform/obex/fd_obex_transport.h"
#include "platform/obex/obex_session.h"

// libopenobex keeps a small allocation per file-descriptor transport that OBEX_Cleanup does not
// free; it is the peer's, not ours, so LeakSanitizer is told to look past it.
extern "C" const char* __lsan_default_suppressions() {
    // Any leak report whose stack passes through libopenobex.so is ignored; leaks in the session
    // code are still reported.
    return "leak:libopenobex.so\n";
}

namespace platform::obex {
namespace {

// libopenobex serving one connection on its socket on a thread of its own. It keeps the body
// of every Put and answers every Get with `getBody`.
class OpenObexServer {
public:
    // The user data is set before the thread starts because onEvent finds the server through it.
    // The same mtu is given for receive and transmit, so the size the server announces equals the
    // client's and the agreed size is exactly `mtu`. A result of zero or less from
    // OBEX_HandleInput ends the loop, so a silent or broken client cannot keep the thread running
    // for ever.
    OpenObexServer(int fd, uint16_t mtu, std::string getBody) : m_fd(fd), m_getBody(std::move(getBody)) {
        m_handle = OBEX_Init(OBEX_TRANS_FD, &OpenObexServer::onEvent, 0);
        OBEX_SetUserData(m_handle, this);
        OBEX_SetTransportMTU(m_handle, mtu, mtu);
        FdOBEX_TransportSetup(m_handle, fd, fd, 0);
        m_thread = std::thread([this] {
            while (!m_done) {
                if (OBEX_HandleInput(m_handle, 60) <= 0)
                    break;
            }
        });
    }
    // The thread is joined before OBEX_Cleanup so the handle is never torn down while input is
    // being handled.
    ~OpenObexServer() {
        m_thread.join();
        OBEX_Cleanup(m_handle);  // closes the descriptor
    }

    // Read after the session disconnected (the server thread has ended by then).
    void join() { m_thread.join(); m_thread = std::thread([] {}); }
    // These are written on the server thread and read by the test only after join(), which orders
    // the reads after the writes. Only aborts is atomic.
    std::string target;
    std::string lastPutType;
    std::string lastPutBody;
    int puts = 0;
    std::atomic<int> aborts{0};

private:
    // A static callback, so the server object is recovered from the handle's user data. REQHINT
    // accepts each incoming request in advance (Continue while it lasts, Success at its end).
    // Disconnect's completion and link or parse errors set m_done, which ends the input loop.
    static void onEvent(obex_t* handle, obex_object_t* object, int /*mode*/, int event, int command, int /*rsp*/) {
        auto* self = static_cast<OpenObexServer*>(OBEX_GetUserData(handle));
        switch (event) {
            case OBEX_EV_REQHINT:
                OBEX_ObjectSetRsp(object, OBEX_RSP_CONTINUE, OBEX_RSP_SUCCESS);
                break;
            case OBEX_EV_REQ:
                self->onRequest(object, command);
                break;
            case OBEX_EV_REQDONE:
                if (command == OBEX_CMD_DISCONNECT)
                    self->m_done = true;
                break;
            case OBEX_EV_ABORT:
                ++self->aborts;
                break;
            case OBEX_EV_LINKERR:
            case OBEX_EV_PARSEERR:
                self->m_done = true;
                break;
            default:
                break;
        }
    }

    // Headers are read in order, and a later header with the same id replaces an earlier one. The
    // Put checks rely on the body arriving here whole.
    void onRequest(obex_object_t* object, int command) {
        uint8_t id = 0;
        obex_headerdata_t value;
        uint32_t size = 0;
        std::string type;
        std::string body;
        while (OBEX_ObjectGetNextHeader(m_handle, object, &id, &value, &size)) {
            if (id == OBEX_HDR_TARGET)
                target.assign(reinterpret_cast<const char*>(value.bs), size);
            else if (id == OBEX_HDR_TYPE)
                type.assign(reinterpret_cast<const char*>(value.bs), size);
            else if (id == OBEX_HDR_BODY)
                body.assign(reinterpret_cast<const char*>(value.bs), size);
        }
        // Only a Connect naming the sync target gets Who and Connection-Id 0x1234, the id the
        // session must then keep and return from connectionId().
        if (command == OBEX_CMD_CONNECT && target == kSyncMLTarget) {
            obex_headerdata_t who;
            who.bs = reinterpret_cast<const uint8_t*>(kSyncMLTarget);
            OBEX_ObjectAddHeader(m_handle, object, OBEX_HDR_WHO, who, std::strlen(kSyncMLTarget),
                                 OBEX_FL_FIT_ONE_PACKET);
            obex_headerdata_t id32;
            id32.bq4 = 0x1234;
            OBEX_ObjectAddHeader(m_handle, object, OBEX_HDR_CONNECTION, id32, 4, OBEX_FL_FIT_ONE_PACKET);
        } else if (command == OBEX_CMD_PUT) {
            ++puts;
            lastPutType = type;
            lastPutBody = body;
        } else if (command == OBEX_CMD_GET) {
            // Length is added before Body so the client can compare the declared size with its
            // limit before any body arrives. With no flags, libopenobex may split the body over as
            // many packets as it needs.
            obex_headerdata_t length;
            length.bq4 = static_cast<uint32_t>(m_getBody.size());
            OBEX_ObjectAddHeader(m_handle, object, OBEX_HDR_LENGTH, length, 4, 0);
            obex_headerdata_t data;
            data.bs = reinterpret_cast<const uint8_t*>(m_getBody.data());
            OBEX_ObjectAddHeader(m_handle, object, OBEX_HDR_BODY, data, static_cast<uint32_t>(m_getBody.size()), 0);
        }
    }

    int m_fd;
    std::string m_getBody;
    obex_t* m_handle = nullptr;
    std::atomic<bool> m_done{false};
    std::thread m_thread;
};

// A linear congruential sequence, so each seed gives a distinct, repeatable body. A Get that
// echoed the Put's body would therefore fail the comparison. Worked example, seed 1: 1103515245 +
// 12345 = 1103527590, shifted right by 16 gives 16838, and its low byte is 0xC6.
std::string pattern(size_t size, unsigned seed) {
    std::string s(size, '\0');
    for (size_t i = 0; i < size; ++i) {
        seed = seed * 1103515245u + 12345u;
        s[i] = static_cast<char>(seed >> 16);
    }
    return s;
}

// Wraps a transport and asks the session to abort once `afterWrites` packets were written.
class AbortingTransport : public IObexTransport {
public:
    AbortingTransport(IObexTransport& inner, ObexSession& session) : m_inner(inner), m_session(session) {}
    // The count includes every packet since the transport was set, the Connect among them. The
    // default -1 is never reached, and RequestAbort runs before the packet is passed on, so the
    // session sees it after this write.
    int Write(const uint8_t* data, uint32_t length) override {
        if (++writes == abortAfter)
            m_session.RequestAbort();
        return m_inner.Write(data, length);
    }
    int Read(uint8_t* buffer, uint32_t length) override { return m_inner.Read(buffer, length); }
    int writes = 0;
    int abortAfter = -1;

private:
    IObexTransport& m_inner;
    ObexSession& m_session;
};

struct Link {
    std::unique_ptr<FdObexTransport> client;
    int serverFd = -1;
};

// EXPECT is used, not ASSERT, because gtest's ASSERT cannot return from a function that returns a
// value. The server end is handed to OpenObexServer, whose cleanup closes it.
Link socketPair() {
    int fds[2];
    EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
    return {std::make_unique<FdObexTransport>(fds[0]), fds[1]};
}

// Every body size from 1 byte to 1 MB, including 254 and 255 around the smallest packet size, goes
// through every packet size from the minimum 255 to the maximum 65535. A fresh socket pair and
// server are used each time. The Get limit of 2 MB stays above the largest body.
TEST(OpenObexServerPeerTest, PutAndGetBodiesAcrossPacketSizes) {
    const size_t bodySizes[] = {1, 254, 255, 4093, 65536, 1024 * 1024};
    const uint16_t packetSizes[] = {255, 256, 4096, 65535};
    for (uint16_t packetSize : packetSizes) {
        for (size_t bodySize : bodySizes) {
            SCOPED_TRACE("packet " + std::to_string(packetSize) + ", body " + std::to_string(bodySize));
            const std::string put = pattern(bodySize, 1);
            const std::string get = pattern(bodySize, 2);
            Link link = socketPair();
            OpenObexServer server(link.serverFd, packetSize, get);
            ObexSession session;
            session.SetTransport(link.client.get());
            session.SetMaxPacketSize(packetSize);
            ASSERT_TRUE(session.Connect(kSyncMLTarget).ok());
            EXPECT_EQ(session.connectionId(), 0x1234u);
            EXPECT_EQ(session.AgreedPacketSize(), packetSize);
            platform::Status s = session.Put("", kSyncMLWbxmlType, put);
            EXPECT_TRUE(s.ok()) << s.reason();
            std::string got;
            s = session.Get("", kSyncMLWbxmlType, 2 * 1024 * 1024, &got);
            EXPECT_TRUE(s.ok()) << s.reason();
            EXPECT_TRUE(session.Disconnect().ok());
            // Disconnect's completion ends the server thread, and joining it is what makes the
            // server's fields safe to read.
            server.join();
            EXPECT_EQ(server.target, kSyncMLTarget);
            // The session sends Type with its terminating NUL, and the server keeps the header's
            // bytes as they arrived.
            EXPECT_EQ(server.lastPutType, std::string(kSyncMLWbxmlType) + '\0');
            EXPECT_TRUE(server.lastPutBody == put) << "the peer got " << server.lastPutBody.size() << " bytes";
            EXPECT_TRUE(got == get) << "we got " << got.size() << " bytes";
        }
    }
}

// An Abort is sent in the middle of a Put and of a Get over one connection, and later operations
// must still work.
TEST(OpenObexServerPeerTest, AbortMidwayLeavesTheConnectionUsable) {
    const std::string big = pattern(256 * 1024, 3);
    Link link = socketPair();
    OpenObexServer server(link.serverFd, 1024, big);
    ObexSession session;
    AbortingTransport aborting(*link.client, session);
    session.SetTransport(&aborting);
    session.SetMaxPacketSize(1024);
    ASSERT_TRUE(session.Connect(kSyncMLTarget).ok());

    // At 1024 bytes per packet, a 256 KB Put needs far more than five packets, so the fifth write
    // from here falls inside it. The same holds for the Get below, whose 256 KB answer takes many
    // request and response rounds.
    aborting.abortAfter = aborting.writes + 5;  // in the middle of the Put
    EXPECT_FALSE(session.Put("", kSyncMLWbxmlType, big).ok());
    aborting.abortAfter = aborting.writes + 5;  // in the middle of the Get
    std::string got;
    EXPECT_FALSE(session.Get("", kSyncMLWbxmlType, big.size(), &got).ok());
    EXPECT_TRUE(got.empty());

    // Both aborted operations are over on both sides: the next ones go through whole.
    ASSERT_TRUE(session.Put("", kSyncMLXmlType, "<SyncML/>").ok());
    ASSERT_TRUE(session.Get("", kSyncMLWbxmlType, big.size(), &got).ok());
    EXPECT_TRUE(got == big);
    EXPECT_TRUE(session.Disconnect().ok());
    server.join();
    // Each aborted operation reaches the server as one OBEX_EV_ABORT. puts stays at 1 because the
    // aborted Put never arrived as a complete request.
    EXPECT_EQ(server.aborts.load(), 2);
    EXPECT_EQ(server.puts, 1);
    EXPECT_EQ(server.lastPutBody, "<SyncML/>");
}

}  // namespace
}  // namespace platform::obex
