// The phone's modem port reading whatever a PC sends: AT command lines between OBEX packets,
// answered by the AT front, the packets passed on to the OBEX server front.
#include <cstdint>

#include "fuzz/obex/echo_backend.h"
#include "fuzz/obex/replay_transport.h"
#include "tools/phonesim/at_command_front.h"
#include "tools/phonesim/obex_server.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ReplayTransport line(data, size);
    phonesim::AtCommandFront front(line, {});
    EchoBackend backend(2000, 0);
    phonesim::ObexServer server(backend, phonesim::ObexServerOptions{1024, 64 * 1024});
    (void)server.Serve(front);
    return 0;
}
