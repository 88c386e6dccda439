// OBEX Put and Get throughput of 1 MB objects over a Unix socket pair: our client against the
// phone's server front, and libopenobex's client against a libopenobex server doing the same
// work on the same kind of socket, at the largest and a middling packet size.
// Run: build/h17rel/bin/bench_obex_throughput
#include <openobex/obex.h>
#include <sys/socket.h>

#include <memory>
#include <string>
#include <thread>

#include "bench/ratio_main.h"
#include "platform/obex/fd_obex_transport.h"
#include "platform/obex/obex_session.h"
#include "tools/phonesim/obex_server.h"

namespace {

using namespace platform::obex;

// One object of 1,048,576 bytes: every Put sends it, every Get returns it, and the byte count
// reported to the benchmark is iterations times this size.
constexpr size_t kObjectSize = 1024 * 1024;

// Builds the object on the first call and hands back the same buffer afterwards, so neither side
// pays for building it inside the timed loop; each byte comes from its index, e.g. index 1 gives
// 1*131+7 = 138 before the narrowing to char.
const std::string& object() {
    static const std::string data = [] {
        std::string s(kObjectSize, '\0');
        for (size_t i = 0; i < s.size(); ++i)
            s[i] = static_cast<char>(i * 131 + 7);
        return s;
    }();
    return data;
}

// The phone's front with a backend that takes every message and serves the object by any name.
class SinkBackend : public phonesim::IObexServerBackend {
public:
    // Accepts each sync message and answers nothing, so a Put costs only the transfer and no
    // processing.
    phonesim::ProcessOutcome ProcessSyncMessage(std::string_view, std::string*) override {
        return phonesim::ProcessOutcome::kNoReply;
    }
    void EndSync() override {}
    // Ignores the requested name and copies the whole object into the body, so any Get succeeds.
    bool GetNamedObject(std::string_view, std::string* body) override {
        *body = object();
        return true;
    }
};

// Runs one benchmark on our stack. A socket pair joins our ObexSession on fds[0] to the phonesim
// ObexServer on fds[1], which is served on its own thread, and each iteration is one complete Put
// or Get of the object at the given packet size.
void ourRound(benchmark::State& state, bool put, uint16_t packet) {
    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) {
        state.SkipWithError("socketpair");
        return;
    }
    SinkBackend backend;
    phonesim::ObexServer server(backend, phonesim::ObexServerOptions{packet, 2 * kObjectSize});
    FdObexTransport phoneEnd(fds[1]);
    // The join after Disconnect relies on Serve returning once the session ends; its result is
    // dropped.
    std::thread serving([&] { (void)server.Serve(phoneEnd); });
    FdObexTransport pcEnd(fds[0]);
    ObexSession session;
    session.SetTransport(&pcEnd);
    session.SetMaxPacketSize(packet);
    // A skipped state runs no loop iterations, so a failed connect still falls through to the
    // teardown below.
    if (!session.Connect(kSyncMLTarget).ok())
        state.SkipWithError("connect");
    std::string got;
    for (auto _ : state) {
        // Put sends with an empty name; Get asks for "object" with twice the object size as the
        // limit and reuses the same output string each time.
        const bool ok = put ? session.Put("", kSyncMLWbxmlType, object()).ok()
                            : session.Get("object", "", 2 * kObjectSize, &got).ok();
        if (!ok) {
            state.SkipWithError("transfer");
            break;
        }
    }
    (void)session.Disconnect();
    // The thread captures server, backend and phoneEnd by reference, so it must be joined before
    // these locals go out of scope.
    serving.join();
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kObjectSize));
}

void BM_OurPut(benchmark::State& state, uint16_t packet) {
    ourRound(state, true, packet);
}
void BM_OurGet(benchmark::State& state, uint16_t packet) {
    ourRound(state, false, packet);
}

// libopenobex on both ends: a server thread and a client, one request at a time.
struct Peer {
    // handle is this end's libopenobex instance, done is set by peerEvent to end a wait, and
    // server picks which half of peerEvent handles the events.
    obex_t* handle = nullptr;
    bool done = false;
    bool server = false;
};

// One callback serves both ends and finds its Peer through the handle's user data. The server
// accepts each request on its hint, answers a Get with the whole object as one body header, drains
// a Put's headers, and stops its loop on a finished Disconnect or a link error. The client treats
// completion, link error, parse error or abort as the end of the current request.
void peerEvent(obex_t* handle, obex_object_t* object, int /*mode*/, int event, int command, int /*rsp*/) {
    auto* peer = static_cast<Peer*>(OBEX_GetUserData(handle));
    if (peer->server) {
        if (event == OBEX_EV_REQHINT) {
            // Accepts each request as soon as it starts, before its headers arrive.
            OBEX_ObjectSetRsp(object, OBEX_RSP_CONTINUE, OBEX_RSP_SUCCESS);
        } else if (event == OBEX_EV_REQ && command == OBEX_CMD_GET) {
            obex_headerdata_t data;
            data.bs = reinterpret_cast<const uint8_t*>(::object().data());
            OBEX_ObjectAddHeader(handle, object, OBEX_HDR_BODY, data, static_cast<uint32_t>(kObjectSize), 0);
        } else if (event == OBEX_EV_REQ && command == OBEX_CMD_PUT) {
            uint8_t id = 0;
            obex_headerdata_t value;
            uint32_t size = 0;
            // Reads every header until none is left and drops the values, so the Put body is taken
            // in and discarded.
            while (OBEX_ObjectGetNextHeader(handle, object, &id, &value, &size)) {
            }  // the body is taken as ours is: whole, then dropped
        } else if ((event == OBEX_EV_REQDONE && command == OBEX_CMD_DISCONNECT) || event == OBEX_EV_LINKERR) {
            peer->done = true;
        }
        return;
    }
    if (event == OBEX_EV_REQDONE || event == OBEX_EV_LINKERR || event == OBEX_EV_PARSEERR || event == OBEX_EV_ABORT)
        peer->done = true;
}

// Sends one request and pumps input until the callback sets done. done is cleared first so the
// previous request's completion does not end this wait; a failed start, or a HandleInput result of
// 0 or less within 30 seconds, returns false.
bool peerRequest(Peer& client, obex_object_t* object) {
    client.done = false;
    if (OBEX_Request(client.handle, object) < 0)
        return false;
    while (!client.done) {
        if (OBEX_HandleInput(client.handle, 30) <= 0)
            return false;
    }
    return true;
}

void peerRound(benchmark::State& state, bool put, uint16_t packet) {
    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) {
        state.SkipWithError("socketpair");
        return;
    }
    Peer server;
    server.server = true;
    server.handle = OBEX_Init(OBEX_TRANS_FD, peerEvent, 0);
    OBEX_SetUserData(server.handle, &server);
    // Both ends use packet as receive and transmit MTU, so the libopenobex pair splits objects
    // into packets as our pair does.
    OBEX_SetTransportMTU(server.handle, packet, packet);
    FdOBEX_TransportSetup(server.handle, fds[1], fds[1], 0);
    std::thread serving([&] {
        // The server thread stops after a Disconnect completes or the link fails, or when
        // HandleInput reports a timeout or error.
        while (!server.done && OBEX_HandleInput(server.handle, 30) > 0) {
        }
    });
    Peer client;
    client.handle = OBEX_Init(OBEX_TRANS_FD, peerEvent, 0);
    OBEX_SetUserData(client.handle, &client);
    OBEX_SetTransportMTU(client.handle, packet, packet);
    FdOBEX_TransportSetup(client.handle, fds[0], fds[0], 0);
    obex_object_t* connect = OBEX_ObjectNew(client.handle, OBEX_CMD_CONNECT);
    obex_headerdata_t target;
    target.bs = reinterpret_cast<const uint8_t*>(kSyncMLTarget);
    OBEX_ObjectAddHeader(client.handle, connect, OBEX_HDR_TARGET, target, 11, OBEX_FL_FIT_ONE_PACKET);
    if (!peerRequest(client, connect))
        state.SkipWithError("connect");
    for (auto _ : state) {
        obex_object_t* request = OBEX_ObjectNew(client.handle, put ? OBEX_CMD_PUT : OBEX_CMD_GET);
        if (put) {
            obex_headerdata_t type;
            type.bs = reinterpret_cast<const uint8_t*>(kSyncMLWbxmlType);
            OBEX_ObjectAddHeader(client.handle, request, OBEX_HDR_TYPE, type, 29, 0);
            obex_headerdata_t body;
            body.bs = reinterpret_cast<const uint8_t*>(object().data());
            OBEX_ObjectAddHeader(client.handle, request, OBEX_HDR_BODY, body, static_cast<uint32_t>(kObjectSize), 0);
        } else {
            // The Name is big-endian UTF-16 with a terminating zero pair; the server's Get branch
            // never reads it.
            const uint8_t name[] = {0, 'o', 0, 'b', 0, 'j', 0, 0};
            obex_headerdata_t value;
            value.bs = name;
            OBEX_ObjectAddHeader(client.handle, request, OBEX_HDR_NAME, value, sizeof name, 0);
        }
        if (!peerRequest(client, request)) {
            state.SkipWithError("transfer");
            break;
        }
    }
    (void)peerRequest(client, OBEX_ObjectNew(client.handle, OBEX_CMD_DISCONNECT));
    serving.join();
    // Cleanup comes after the join so the server thread no longer touches its handle.
    OBEX_Cleanup(client.handle);
    OBEX_Cleanup(server.handle);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kObjectSize));
}

void BM_PeerPut(benchmark::State& state, uint16_t packet) {
    peerRound(state, true, packet);
}
void BM_PeerGet(benchmark::State& state, uint16_t packet) {
    peerRound(state, false, packet);
}

}  // namespace

// Each pair under its own name, so the ratios compare like with like.
BENCHMARK_CAPTURE(BM_OurPut, p65535, uint16_t{65535})->UseRealTime();
BENCHMARK_CAPTURE(BM_PeerPut, p65535, uint16_t{65535})->UseRealTime();
BENCHMARK_CAPTURE(BM_OurGet, p65535, uint16_t{65535})->UseRealTime();
BENCHMARK_CAPTURE(BM_PeerGet, p65535, uint16_t{65535})->UseRealTime();
BENCHMARK_CAPTURE(BM_OurPut, p4096, uint16_t{4096})->UseRealTime();
BENCHMARK_CAPTURE(BM_PeerPut, p4096, uint16_t{4096})->UseRealTime();
BENCHMARK_CAPTURE(BM_OurGet, p4096, uint16_t{4096})->UseRealTime();
BENCHMARK_CAPTURE(BM_PeerGet, p4096, uint16_t{4096})->UseRealTime();

// Each pair names two BENCHMARK_CAPTURE runs as function/capture; a name that matches no run
// prints n/a.
ZEL_BENCH_RATIO("OBEX Put 1 MB, 65535-byte packets", "BM_OurPut/p65535", "BM_PeerPut/p65535");
ZEL_BENCH_RATIO("OBEX Get 1 MB, 65535-byte packets", "BM_OurGet/p65535", "BM_PeerGet/p65535");
ZEL_BENCH_RATIO("OBEX Put 1 MB, 4096-byte packets", "BM_OurPut/p4096", "BM_PeerPut/p4096");
ZEL_BENCH_RATIO("OBEX Get 1 MB, 4096-byte packets", "BM_OurGet/p4096", "BM_PeerGet/p4096");
ZEL_BENCH_RATIO_MAIN();
