// The phone's OBEX server front reading whatever a PC sends, with a backend that echoes
// SyncML messages and has the folder description.
#include <cstdint>

#include "fuzz/obex/echo_backend.h"
#include "fuzz/obex/replay_transport.h"
#include "tools/phonesim/obex_server.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ReplayTransport link(data, size);
    EchoBackend backend(5000, 3000);
    phonesim::ObexServer server(backend, phonesim::ObexServerOptions{1024, 64 * 1024});
    (void)server.Serve(link);
    return 0;
}
